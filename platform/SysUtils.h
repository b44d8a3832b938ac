// Run-time basics shared by every layer: the exception hierarchy, rounding and string helpers.
// Thread-safe: nothing here keeps state.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

// Root of every error the program raises.  The message is UTF-8 and shown as is.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const char *what() const noexcept override { return FMessage.c_str(); }
  const std::string &Message() const noexcept { return FMessage; }

private:
  std::string FMessage;
};

// A silent cancellation: callers unwind and show nothing.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
};

// An operating-system style failure with a Windows error code.  Bad input data raises it with
// ERROR_INVALID_PARAMETER (87), ERROR_INVALID_PASSWORD (86) or ERROR_INVALID_DATA (13).
class EOSError : public Exception {
public:
  explicit EOSError(uint32_t errorCode);
  EOSError(uint32_t errorCode, std::string message) : Exception(std::move(message)), FErrorCode(errorCode) {}
  uint32_t ErrorCode() const noexcept { return FErrorCode; }

private:
  uint32_t FErrorCode;
};

// Stream failures (short read, failed write, bad seek).
class EStreamError : public Exception {
public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
public:
  EReadError() : EStreamError("Stream read error") {}
};
class EWriteError : public EStreamError {
public:
  EWriteError() : EStreamError("Stream write error") {}
  // A failed write to a file: the message names the file and the system's reason.
  explicit EWriteError(std::string message) : EStreamError(std::move(message)) {}
};

// A file stream that could not be set up (a bad open mode, a file that cannot be opened).
class EFileStreamError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
// A file that could not be opened or created; the message names the file and the reason.
class EFOpenError : public EFileStreamError {
public:
  using EFileStreamError::EFileStreamError;
};

// An index outside an owned list ("List index out of bounds (5)").
class EListError : public Exception {
public:
  using Exception::Exception;
};

// Memory and argument failures of the run-time.
class EHeapException : public Exception {
public:
  using Exception::Exception;
};
class EOutOfMemory : public EHeapException {
public:
  using EHeapException::EHeapException;
};
class EInvalidPointer : public EHeapException {
public:
  using EHeapException::EHeapException;
};
class EArgumentException : public Exception {
public:
  using Exception::Exception;
};

// Raises EListError naming the index.
[[noreturn]] void RaiseListIndexError(int64_t index);

// A failed system resource request (a graphics object, an icon, a window); the message is the system's
// text of the failure, or "OutOfResources".
class EOutOfResources : public EOutOfMemory {
public:
  using EOutOfMemory::EOutOfMemory;
};

inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint32_t ERROR_INVALID_DATA = 13;
inline constexpr uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr uint32_t ERROR_FILE_EXISTS = 80;
inline constexpr uint32_t ERROR_INVALID_PASSWORD = 86;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_DISK_FULL = 112;
inline constexpr uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr uint32_t ERROR_MOD_NOT_FOUND = 126;
inline constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr uint32_t ERROR_CANCELLED = 1223;
inline constexpr uint32_t ERROR_REQUEST_ABORTED = 1235;

// Our own English description of a Windows error code ("" for codes we do not know).
std::string SysErrorMessage(uint32_t errorCode);

// Raises EOSError with the code's own description.
[[noreturn]] void RaiseLastOSError(uint32_t errorCode);

// Nearest integer, ties to even (banker's rounding), as every double-to-integer conversion wants.
// The value must lie within the range of int64_t.
int64_t Round(double value) noexcept;

// (a * b) / c computed in 64 bits, rounded half away from zero; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) noexcept;

// Strips leading and trailing bytes 0..32.
std::string Trim(std::string_view s);

// Code page 932 (Shift JIS with the Windows extensions), the character set of Japanese file formats,
// through the C library's "CP932" converter one character at a time: a character without a mapping in the
// other set, and a byte sequence that is no character, become "?".  Bytes below 0x80 pass unchanged.
std::string Utf8ToCodePage932(std::string_view AText);
std::string CodePage932ToUtf8(std::string_view AText);
// Code page 1252 (Windows Western European) as UTF-8, from our own table so that the text does not depend
// on the machine's converters: 0x80..0x9F as Windows maps them (the five bytes it leaves undefined become
// the C1 controls U+0081, U+008D, U+008F, U+0090 and U+009D, as Windows' own conversion gives them), every
// other byte as the character of the same number.
std::string CodePage1252ToUtf8(std::string_view AText);
// The same with the five undefined bytes as "?" (text of picture files that only use defined characters).
std::string CodePage1252ToUtf8Defined(std::string_view AText);

// ASCII case-insensitive comparison (file names, extensions, keys).
bool SameText(std::string_view a, std::string_view b) noexcept;
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
