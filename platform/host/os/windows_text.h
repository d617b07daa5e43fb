// UTF-8 inside, UTF-16 at the Windows calls.
#pragma once

#include <string>

namespace host {
namespace os {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const wchar_t* wide);
// A path the system gave, in the host's form: '\' turned into '/'.
std::string PathFromSystem(const wchar_t* wide);
// The system's text for an error code (GetLastError), in UTF-8, one line.
std::string SystemReason(unsigned long error);

}  // namespace os
}  // namespace host
