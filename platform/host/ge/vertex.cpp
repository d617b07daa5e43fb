/*
 * Draw returns at once, reading none of its arguments.
 */
#include "platform/host/ge/processor.h"
namespace ge {
void Draw(const State&, int, int, int, const void*) {}
}
