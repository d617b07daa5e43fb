// The master volume and mute of the window's sound, turned by the controls'
// volume keys, kept in the user's config folder (volume.ini, written by the
// program) and shown for a moment on screen by the window, never in the
// game's frame or its screenshots.
#pragma once

#include <cstdint>
#include <string>


class Volume {
 public:
  // Reads the kept setting (from file when not empty); a file that cannot
  // be used says so once and leaves full volume.
  void Load(const char* program, const std::string& file);
  // Applies a volume command (COMMAND_VOLUME_DOWN, _UP, COMMAND_MUTE), the
  // sound device follows, the setting is kept. True when it was one.
  bool Command(uint32_t commands, uint32_t nowMs);
  // Sets the sound device to the setting.
  void Apply() const;
  // Draws the indicator into the window's 480 x 272 RGBA copy of the frame
  // while it is due (1.5 s after a change; a null frame only asks); false
  // when it is not.
  bool Draw(uint32_t* frame, uint32_t nowMs) const;

  int Percent() const { return mPercent; }
  bool Muted() const { return mMuted; }
  std::string Text() const;  // "Volume 70%" or "Sound off"

 private:
  void Save();

  const char* mProgram = "";
  std::string mFile;
  int mPercent = 100;
  bool mMuted = false;
  bool mSaveFailed = false;
  uint32_t mShowUntilMs = 0;
};
