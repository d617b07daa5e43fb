// Output back ends of the desktop audio library, chosen by the desktop program
// before the module starts. The four channels are added together with
// saturation, as the handheld's hardware adds them.
#pragma once

#include <cstdint>

extern "C" {
// Plays through the sound device; false when none opens: then it says "no
// audio device: running silent" on standard error (the audio library's own
// complaints are kept quiet), nothing is heard and the output is paced by
// the clock, as with HostAudioUseNull.
bool HostAudioUseDevice(void);
// Discards the output, paced by the clock.
void HostAudioUseNull(void);
// Writes the mixed output to a 16-bit stereo 44100 Hz WAV file; in headless
// mode paced by the virtual clock so that a replay gives the same capture.
// The file is written beside the target and replaces it when the back end is
// closed (another back end is chosen, or the program ends); a capture that
// could not be written completely says why and leaves the previous file.
// False (and the null sink), after saying why, when the file cannot be made.
bool HostAudioUseCapture(const char* wavPath);
// For tests: the capture stops at this many bytes of sound instead of the
// WAV format's own limit (0 or more than it: that limit).
void HostAudioSetCaptureLimit(uint64_t dataBytes);

// With threads (the default), each of the four channels fills its buffers on
// a thread of its own, "audiot<n>", as on the handheld. Without, the thread
// that mixes a period calls the channels' callbacks itself, in channel order:
// the same samples without waking four threads each period, for hosts where a
// wake-up costs more than the fill. Chosen before pspAudioInit; false (and
// nothing changed) while the channels run.
bool HostAudioSetChannelThreads(bool threads);

// The output is produced only by HostAudioPump: for tests and tools that step
// the channels themselves.
void HostAudioUseManual(void);
// With the manual back end and the library running: asks the channels for
// `periods` buffers one after another and writes their mix to out (periods
// times 1024 stereo frames). Returns the number of periods mixed: 0 unless
// the manual back end is in use and the library runs.
int HostAudioPump(int16_t* out, int periods);

// The sound device's master volume, 0 (silent) to 100 (as mixed, the
// default). Captures and the null sink are not affected.
void HostAudioSetVolume(int percent);

// Frames of output the sound device buffers after a period is mixed (0 when
// no device is open): with one period of waiting for the channels, the
// longest time from PlaySample to the speaker is
// (1024 + HostAudioDeviceBufferFrames()) / 44100 s plus the system's own
// output latency.
int HostAudioDeviceBufferFrames(void);
}
