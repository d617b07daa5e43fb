#include "host/ini_text.h"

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
                 const std::function<void(int, const std::string&)>& problem) {
  std::string section;
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']' || line.size() < 3) {
        problem(number, "a section needs a name in brackets, like [keyboard]");
        continue;
      }
      section = Trim(line.substr(1, line.size() - 2));
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) {
      problem(number, "expected 'name = value'");
      continue;
    }
    entry(section, Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)), number);
  }
}
