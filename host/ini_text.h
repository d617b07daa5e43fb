// The small INI dialect of the program's settings files: "[section]" lines,
// "name = value" lines, '#' or ';' comments on lines of their own, blank
// lines. Names and sections are compared without regard to case by callers;
// surrounding spaces are dropped.
#pragma once

#include <functional>
#include <string>

// Calls entry for each "name = value" with its section (empty before the
// first) and line number, and problem for each line that is neither.
void ReadIniText(const std::string& text,
                 const std::function<void(const std::string& section, const std::string& name,
                                          const std::string& value, int line)>& entry,
                 const std::function<void(int line, const std::string& why)>& problem);
