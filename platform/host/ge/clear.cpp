/*
 * Clear takes a processor state and an int and leaves both untouched.
 */
#include "platform/host/ge/processor.h"
namespace ge {
void Clear(const State&, int) {}
}
