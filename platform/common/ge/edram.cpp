// Video memory: 2 MiB of static storage, 64-byte aligned, standing in for the
// handheld's own. Frame buffers, the depth buffer and textures placed in
// video memory all live here, addressed as offsets from its start.
#include "platform/ge.h"
#include "platform/common/ge/processor.h"

namespace {
alignas(64) uint8_t gVram[ge::VRAM_BYTES];
ge::State gState;
}  // namespace

namespace ge {
State& Processor() { return gState; }
uint8_t* Vram() { return gVram; }
}  // namespace ge

extern "C" {
void* sceGeEdramGetAddr(void) { return gVram; }
unsigned int sceGeEdramGetSize(void) { return ge::VRAM_BYTES; }
}
