// The program's arguments and files on Windows: the wide (UTF-16) forms,
// turned into UTF-8 and back.
#include "program.h"

#include "socket_calls.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>

namespace wol {
namespace {

// Converts UTF-8 to UTF-16 in two passes. With length -1, the first call counts the characters
// including the terminating null, and the second fills a string of that size. A size of 1 (empty
// input) or 0 (a failed conversion) gives an empty string.
std::wstring utf16(const std::string &text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 1) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  (void)MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
  // This drops the null the second call wrote, so "ab" (size 3) becomes two characters.
  wide.resize(static_cast<std::size_t>(size - 1));
  return wide;
}

// Makes `directory` and every missing one above it. Returns why one could
// not be made, or "".
std::string make_directories(const std::string &directory) {
  // The search starts past the root: from index 3 after a drive's "C:\", else from index 1. That
  // way the first part tried is never empty, even for a path that begins with a separator.
  std::size_t end =
      directory.find_first_of("\\/", directory.size() > 2 && directory[1] == ':' ? 3 : 1);
  // Each pass makes one more leading part: for "C:\a\b" it tries "C:\a", then "C:\a\b". For the
  // last one, substr(0, npos) takes the whole string.
  for (;; end = directory.find_first_of("\\/", end + 1)) {
    const std::string part = directory.substr(0, end);
    if (CreateDirectoryW(utf16(part).c_str(), nullptr) == 0) {
      // The error is saved before GetFileAttributesW, which can overwrite it.
      const DWORD error = GetLastError();
      const DWORD kind = GetFileAttributesW(utf16(part).c_str());
      // An existing part or a denied one may still be a directory already there; any other error
      // ends the walk.
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) {
        return "cannot make " + part + ": " + reason(static_cast<int>(error));
      }
      // A part that cannot be read or is a file fails the whole call, as "C:\a\b" does when "C:\a"
      // is a file.
      if (kind == INVALID_FILE_ATTRIBUTES || (kind & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return part + ": not a directory";
      }
    }
    if (end == std::string::npos) {
      return {};
    }
  }
}

} // namespace

// This is the same two-pass conversion as utf16, the other way round; null and empty input both
// give "".
std::string utf8_of(const wchar_t *wide) {
  if (wide == nullptr) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) {
    return {};
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  (void)WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(size - 1));
  return text;
}

// It starts at 1, leaving out argv[0].
std::vector<std::string> program_arguments(int argc, wchar_t **argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.push_back(utf8_of(argv[i]));
  }
  return args;
}

std::FILE *open_for_reading(const std::string &name) { return _wfopen(utf16(name).c_str(), L"rb"); }

std::FILE *open_regular_file(const std::string &name, std::string &error) {
  // The stream is opened in binary mode, so reads see the file's bytes without line-end
  // translation.
  std::FILE *stream = _wfopen(utf16(name).c_str(), L"rb");
  if (stream == nullptr) {
    error = std::strerror(errno);
    return nullptr;
  }
  // A pipe or a device is no file to read again.
  // The C runtime keeps the file's HANDLE as an integer.
  auto *const handle = reinterpret_cast<HANDLE>( // NOLINT(performance-no-int-to-ptr)
      _get_osfhandle(_fileno(stream)));
  // Only disk files pass; pipes and character devices report other types.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    error = "not a regular file";
    (void)std::fclose(stream);
    return nullptr;
  }
  return stream;
}

namespace {

// "%NAME%\tarnwick-wol", or "" when NAME is not set.
std::string tools_directory_in(const wchar_t *name) {
  const wchar_t *directory = _wgetenv(name);
  if (directory == nullptr || *directory == L'\0') {
    return {};
  }
  return utf8_of(directory) + "\\tarnwick-wol";
}

} // namespace

std::string state_directory() { return tools_directory_in(L"LOCALAPPDATA"); }

std::string system_state_directory() { return tools_directory_in(L"ProgramData"); }

std::string path_in(const std::string &directory, std::string_view file) {
  std::string path = directory;
  // A separator is added unless the directory already ends in either kind, so "C:\x" and "y" give
  // "C:\x\y", and an empty directory gives "\y".
  if (path.empty() || (path.back() != '\\' && path.back() != '/')) {
    path += '\\';
  }
  path.append(file);
  return path;
}

// Writes `text` to a temporary beside `name` and moves it over `name`, so `name` ends up with the
// whole new text or keeps what it had. Returns "" or why it failed.
std::string replace_file(const std::string &name, std::string_view text) {
  const std::size_t separator = name.find_last_of("\\/");
  // Directories are made only for a parent that is not a root: not for "file", "\file" (separator
  // at 0) or "C:\file".
  if (separator != std::string::npos && separator != 0 && name[separator - 1] != ':') {
    if (std::string error = make_directories(name.substr(0, separator)); !error.empty()) {
      return error;
    }
  }
  const std::wstring wide = utf16(name);
  // The process ID suffix (e.g. "state.new.4120") keeps two processes from writing the same
  // temporary.
  const std::wstring temporary = wide + L".new." + std::to_wstring(GetCurrentProcessId());
  // Share mode 0 keeps others out while it is written; CREATE_ALWAYS truncates a temporary left by
  // an earlier run.
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return "cannot write: " + reason(static_cast<int>(GetLastError()));
  }
  bool written = true;
  while (written && !text.empty()) {
    DWORD wrote = 0;
    // Pieces of at most 1 MiB fit WriteFile's DWORD count; the loop advances by what was actually
    // written.
    const auto size = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1U << 20U));
    written = WriteFile(file, text.data(), size, &wrote, nullptr) != 0;
    text.remove_prefix(wrote);
  }
  // The flush puts the content on disk before the move makes it visible.
  written = written && FlushFileBuffers(file) != 0;
  // The error is read before CloseHandle, which can change it.
  const DWORD error = GetLastError();
  (void)CloseHandle(file);
  if (!written) {
    (void)DeleteFileW(temporary.c_str());
    return "cannot write: " + reason(static_cast<int>(error));
  }
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on disk.
  if (MoveFileExW(temporary.c_str(), wide.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    const DWORD move_error = GetLastError();
    (void)DeleteFileW(temporary.c_str());
    return "cannot replace: " + reason(static_cast<int>(move_error));
  }
  return {};
}

int output_pipe() { return -1; }

// This stops the C runtime turning CR LF into LF on standard input.
void read_standard_input_as_bytes() { (void)_setmode(_fileno(stdin), _O_BINARY); }

} // namespace wol
