// The music channel (audio channel 3): the MP3 decoder, the current music,
// and the buffers that the played stream decodes with.
//
// One lock serialises the music channel's fill with everything the main
// thread does to the current music (play, pause, resume, release), so a
// stream is never filled while it is being started or freed.
//
// Music that stops while it sounds (another music played, the same one
// started again, the current one released) fades out over FADE_FRAMES; the
// channel plays that fade before the next music's first sample, so the new
// music starts clean and the old one ends without a click.
#pragma once

struct MusicStream;

// Loads the AV modules and opens the hardware decoder (the sound system's
// start). When any step fails, MP3 music stays unavailable.
void InitMp3Decoder();
// Returns the decoder's work memory and forgets the current music (the sound
// system's stop, before the audio library ends).
void ReleaseMp3Decoder();
bool MusicDecoderReady();

// Makes the stream the current music and starts it from the beginning.
void PlayMusicStream(MusicStream* stream, bool loop);
void PauseMusicStream();
void ResumeMusicStream();
// Before a stream is freed: if it is the current music, stops it (with its
// fade) and leaves the music channel silent after it. When it returns, the
// channel no longer reads the stream.
void DetachMusicStream(MusicStream* stream);
// Whether the stream is the current music and playing (and then whether it loops).
bool IsMusicStreamPlaying(const MusicStream* stream, bool* loop);

// The fill callback of audio channel 3.
void MusicChannelFill(void* buffer, unsigned frames, void* userdata);
