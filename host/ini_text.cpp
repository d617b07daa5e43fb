/*
 * Splits settings text into lines and passes each to the caller's callbacks. The current section
 * carries over to each entry that follows it.
 */
#include "host/ini_text.h"

#include <cstdio>

namespace {

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

void ReadIniText(const std::string& text,
                 const std::function<void(const std::string&, const std::string&,
                                          const std::string&, int)>& entry,
                 const std::function<void(int, const std::string&)>& problem,
                 const std::function<void(const std::string&, int)>& sectionLine) {
  std::string section;
  int number = 0;
  // On text shorter than three bytes, compare returns nonzero, so nothing is skipped.
  std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    // Line numbers count every line, blank and comment lines included, so they match an editor's.
    // A final '\n' ends the loop without an extra empty line. Trim drops '\r', so CRLF files read
    // the same.
    start = end + 1;
    ++number;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      // The size check rejects "[]". "[ ]" passes it and sets an empty section name.
      if (line.back() != ']' || line.size() < 3) {
        problem(number, "a section needs a name in brackets, like [keyboard]");
        continue;
      }
      section = Trim(line.substr(1, line.size() - 2));
      if (sectionLine) sectionLine(section, number);
      continue;
    }
    const std::size_t equals = line.find('=');
    // equals == 0 rejects a line with no name, such as "= x". An empty value, as in "x =", is
    // passed on.
    if (equals == std::string::npos || equals == 0) {
      problem(number, "expected 'name = value'");
      continue;
    }
    entry(section, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), number);
  }
}

std::string PrintableText(const std::string& text, std::size_t limit) {
  std::string out;
  std::size_t shown = 0;
  for (const char c : text) {
    // limit counts source bytes, not output characters: a byte shown as \xNN counts once. "..." is
    // added only when bytes remain, so a text of exactly limit bytes has none.
    if (shown == limit) return out + "...";
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    }
    ++shown;
  }
  return out;
}
