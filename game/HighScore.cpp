#include "game/HighScore.h"

#include <cstdio>
#include <fstream>
#include <string>

int ReadHighScore() { return ReadHighScoreFrom(HIGH_SCORE_FILE); }

void WriteHighScore(int score) { WriteHighScoreTo(HIGH_SCORE_FILE, score); }

int ReadHighScoreFrom(const char* path) {
  std::ifstream in(path);
  if (!in.is_open()) return 0;
  int score = 0;
  // Skips leading white space, reads a sign and digits, ignores the rest.
  if (!(in >> score)) return 0;
  return score;
}

bool WriteHighScoreTo(const char* path, int score) {
  const std::string temporary = std::string(path) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::out | std::ios::trunc);
    if (!out.is_open()) return false;
    out << score;
    out.close();
    if (out.fail()) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
