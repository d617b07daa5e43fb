// Files, folders and the user's folders on Windows, through the wide
// functions (the narrow ones would read paths in the ANSI code page).
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <psapi.h>
#include <shlobj.h>
#include <sys/stat.h>

#include <cerrno>
#include <cwchar>
#include <new>

#include "platform/host/os/os.h"
#include "platform/host/os/windows_text.h"

namespace host {
namespace os {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  // The first call, with no buffer, counts UTF-16 units; a count of 0 means failure and yields an
  // empty string.
  const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
  if (count > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], count);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  if (!wide || !*wide) return std::string();
  // With length -1 the count includes the terminating NUL, so 1 or less means there is no text to
  // convert.
  const int count = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (count <= 1) return std::string();
  std::string utf8(static_cast<std::size_t>(count), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, &utf8[0], count, nullptr, nullptr);
  utf8.pop_back();  // the terminating NUL
  return utf8;
}

std::string PathFromSystem(const wchar_t* wide) {
  std::string path = Utf8(wide);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

std::string SystemReason(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason = length ? Utf8(text) : std::string();
  if (text) LocalFree(text);
  // System texts end with a period and a line break: "Access is denied.\r\n" becomes "Access is
  // denied".
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
    reason.pop_back();
  // With no text, error 5 reads "system error 5".
  return reason.empty() ? "system error " + std::to_string(error) : reason;
}

// The mode "rb" becomes L"rbN".
std::FILE* OpenStream(const std::string& path, const char* mode) {
  // 'N': not inherited by programs started later.
  return _wfopen(Wide(path).c_str(), (Wide(mode) + L"N").c_str());
}

int OpenDescriptor(const char* path, int flags, int mode) {
  // Wide can throw bad_alloc; it is turned into -1 with ENOMEM, as a failed open reports.
  try {
    // O_BINARY stops newline translation, O_NOINHERIT keeps started programs from the descriptor,
    // and the mode keeps only the read and write bits _wopen takes.
    return _wopen(Wide(path).c_str(), flags | O_BINARY | O_NOINHERIT, mode & (_S_IREAD | _S_IWRITE));
  } catch (const std::bad_alloc&) {  // the wide copy of the path
    errno = ENOMEM;
    return -1;
  }
}

int OpenForReading(const char* path) { return OpenDescriptor(path, O_RDONLY, 0); }

PathKind KindOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // errno is set so a caller reading it after MISSING finds ENOENT, whatever the real cause.
    errno = ENOENT;
    return PathKind::MISSING;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::FOLDER;
  // Anything neither a folder nor a device counts as a file.
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::OTHER;
  return PathKind::FILE;
}

long long FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return static_cast<long long>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool MakeFolder(const std::string& folder, bool) {
  // A folder under the user's profile is the user's own by its inherited rights.
  if (!CreateDirectoryW(Wide(folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return false;
  // ERROR_ALREADY_EXISTS also arises when a file has that name, so KindOf decides.
  return KindOf(folder) == PathKind::FOLDER;
}

// The rights of a folder on Windows are not readable as simply as a mode:
// the one sure answer is to make a file there and remove it again.
bool CanWriteIn(const std::string& folder) {
  // The process id keeps two running copies apart, and CREATE_NEW never opens a probe that is
  // already there.
  const std::wstring probe = Wide(folder) + L"/.write-test-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // FILE_FLAG_DELETE_ON_CLOSE removes the probe as it is closed.
  CloseHandle(file);
  return true;
}

std::uint64_t FileStamp(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  const std::uint64_t time = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                             data.ftLastWriteTime.dwLowDateTime;
  // The last-write FILETIME is XORed with the low bits of the size shifted 40; the forced low bit
  // leaves 0 to a failed lookup alone.
  return (time ^ (static_cast<std::uint64_t>(data.nFileSizeLow) << 40)) | 1;  // never 0 for a file
}

bool IsAbsolute(const std::string& path) {
  // A leading slash or backslash counts, so "\\server\share" is absolute; otherwise only a drive
  // with a separator, "C:/x", while "C:x" is not.
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  return path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

std::string CurrentFolder() {
  // Asked with 0, the call returns the length including the NUL; the second call then fills size-1
  // characters and the NUL.
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return std::string();
  std::wstring buffer(size, L'\0');
  if (GetCurrentDirectoryW(size, &buffer[0]) == 0) return std::string();
  std::string folder = PathFromSystem(buffer.c_str());
  while (folder.size() > 3 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool ChangeFolder(const char* folder) {
  try {
    return SetCurrentDirectoryW(Wide(folder).c_str()) != 0;
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
    return false;
  }
}

std::string ProgramPath(const char* argv0, const std::string&) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // A full buffer means the name was cut, so the size doubles and the call repeats: 260, then
    // 520, then 1040.
    const DWORD length = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
    if (length == 0) return argv0;
    if (length < buffer.size()) {
      buffer.resize(length);
      return PathFromSystem(buffer.c_str());
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string UserDataFolder() {
  wchar_t* folder = nullptr;
  std::string path;
  // KF_FLAG_CREATE makes the folder when it is missing; CoTaskMemFree takes null, so it runs on
  // either outcome.
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &folder) == S_OK)
    path = PathFromSystem(folder);
  CoTaskMemFree(folder);
  if (path.empty()) {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData) path = PathFromSystem(appData);
  }
  while (path.size() > 3 && path.back() == '/') path.pop_back();
  return path;
}

// The settings go with the data, in the same roaming folder.
std::string UserConfigFolder() { return UserDataFolder(); }

std::size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

std::size_t PeakResidentBytes() {
  PROCESS_MEMORY_COUNTERS counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  // Counted in bytes already, so there is no scaling as on POSIX.
  return counters.PeakWorkingSetSize;
}

}  // namespace os
}  // namespace host
