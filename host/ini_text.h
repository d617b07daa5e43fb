// The small INI dialect of the program's settings files: "[section]" lines,
// "name = value" lines, '#' or ';' comments on lines of their own, blank
// lines. Names and sections are compared without regard to case by callers;
// surrounding spaces are dropped. A UTF-8 byte-order mark at the start (as
// some editors write) is skipped.
#pragma once

#include <functional>
#include <string>

// Calls entry for each "name = value" with its section (empty before the
// first) and line number, problem for each line that is neither, and
// section (when given) for each section line.
void ReadIniText(const std::string& text,
                 const std::function<void(const std::string& section, const std::string& name,
                                          const std::string& value, int line)>& entry,
                 const std::function<void(int line, const std::string& why)>& problem,
                 const std::function<void(const std::string& section, int line)>& section = nullptr);

// Text from a settings file made fit to quote in a message: bytes that are
// not printable ASCII as \xNN, and at most `limit` characters of it ("..."
// after them), so a file of junk cannot write escape sequences or walls of
// text on a terminal.
std::string PrintableText(const std::string& text, std::size_t limit = 40);
