// The launcher of the start-up tests: its application writes down, in order,
// what happens to it and what it sees of the start-up, and follows a
// scenario (when to quit, when the system asks to exit or suspends).
#pragma once

#include <string>

struct Scenario {
  unsigned startFlags = 0;
  int quitAtFrame = 3;         // the application quits in this frame (0: never)
  int exitRequestAtFrame = 0;  // the system asks to exit in this frame
  int suspendAtFrame = 0;      // the system suspends in this frame, then resumes
  bool suspendBeforeEngine = false;
  std::string programFolder;   // where the program should run
};

extern Scenario gScenario;

void Log(const std::string& event);
std::string LogText();
// Waits until the callback thread has registered its callbacks.
void WaitForCallbackThread();
