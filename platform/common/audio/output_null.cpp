// The null sink: the channels run at the clock's pace and their mix is dropped.
#include "platform/common/audio/audio_output.h"

namespace {
void Start() { AudioPacerStart(nullptr); }
void Stop() { AudioPacerStop(); }
void Close() {}
}  // namespace

const AudioBackEnd AUDIO_NULL_BACK_END = {Start, Stop, Close};
