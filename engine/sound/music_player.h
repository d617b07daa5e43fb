// The music channel (audio channel 3): the MP3 decoder, the current music and
// the buffers that every stream uses while it is the one played.
//
// One lock serialises the music channel's fill with everything the main
// thread does to the current music (play, pause, resume, release), so a
// stream is never filled while it is being started or freed.
#pragma once

struct Mp3Stream;

// Loads the AV modules and opens the hardware decoder (the sound system's
// start). When any step fails, music stays unavailable.
void InitMp3Decoder();
// Returns the decoder's work memory and forgets the current music (the sound
// system's stop, before the audio library ends).
void ReleaseMp3Decoder();
bool MusicDecoderReady();

// Makes the stream the current music and starts it from the beginning; does
// nothing when the decoder is not ready.
void PlayMusicStream(Mp3Stream* stream, bool loop);
void PauseMusicStream();
void ResumeMusicStream();
// Before a stream is freed: if it is the current music, stops it and leaves
// the music channel silent. When it returns, the channel no longer reads it.
void DetachMusicStream(Mp3Stream* stream);

// The fill callback of audio channel 3.
void MusicChannelFill(void* buffer, unsigned frames, void* userdata);
