// Output back ends of the desktop audio library, chosen by the desktop program
// before the module starts. The four channels are added together with
// saturation, as the handheld's hardware adds them.
#pragma once

extern "C" {
// Plays through the sound device; false when none opens (then nothing is heard).
bool HostAudioUseDevice(void);
// Discards the output, paced by the clock.
void HostAudioUseNull(void);
// Writes the mixed output to a 16-bit stereo 44100 Hz WAV file; in headless
// mode paced by the virtual clock so that a replay gives the same capture.
bool HostAudioUseCapture(const char* wavPath);
}
