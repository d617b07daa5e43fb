// The desktop's stand-in for the firmware's audio-visual modules.
#pragma once

extern "C" {
// Whether the modules and the MP3 decoder are present (they are unless this
// is called with false): without them sceUtilityLoadAvModule and the decoder's
// set-up calls fail, as on a system that lacks them.
void HostCodecSetAvailable(bool available);
}
