// The best score ever reached, kept as decimal text ("123", no line end) in
// the file "score.bin" in the folder where the program keeps its saves
// (beside the program, or the user's data folder when the program's folder
// cannot be written).
#pragma once

#include <string>

constexpr const char* HIGH_SCORE_FILE = "score.bin";

// The stored best score; 0 when the file cannot be read, is not a regular
// file, or does not start (after white space) with a number that fits an
// int. Only the first bytes are read, however large the file is.
int ReadHighScore();
// Replaces the stored best score. The new text goes to a temporary file
// beside the old one, synced to the disk and renamed over it, so the file
// never holds a partial number, even after a power cut; a score.bin that is
// a symbolic link is written through it. A failure keeps the old file and is
// reported once on standard error; the same score is not tried again.
void WriteHighScore(int score);
// Stores score when it beats the stored one, as WriteHighScore does. The
// read, the comparison and the write are one step for every copy of the
// game on the machine (an advisory lock on ".score.bin.lock" beside the
// file), so when two end at once the better score is the one kept.
void SaveHighScoreIfBetter(int score);

// The path of score.bin in the folder for saves.
std::string HighScorePath();

// The same for a file of any name; the write gives the reason it failed.
int ReadHighScoreFrom(const char* path);
bool WriteHighScoreTo(const char* path, int score, std::string* error);
// False, with the reason, when a better score could not be written; a lock
// that cannot be had (a folder that cannot be written) leaves the write to
// say why it fails.
bool SaveHighScoreIfBetterTo(const char* path, int score, std::string* error);
// The lock file guarding path.
std::string HighScoreLockPath(const std::string& path);
