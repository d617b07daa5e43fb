// The best score ever reached, kept as decimal text ("123", no line end) in
// the file "score.bin" in the working directory, which is the program's folder.
#pragma once

constexpr const char* HIGH_SCORE_FILE = "score.bin";

// The stored best score; 0 when the file cannot be opened or does not start
// (after white space) with a number that fits an int.
int ReadHighScore();
// Replaces the stored best score. The new text goes to a temporary file
// beside the old one, which is renamed over it once completely written, so the
// file never holds a partial number, even when the program stops mid-write.
// A failure keeps the old file and is not reported.
void WriteHighScore(int score);

// The same for a file of any name.
int ReadHighScoreFrom(const char* path);
// Whether the score was written.
bool WriteHighScoreTo(const char* path, int score);
