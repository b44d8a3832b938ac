// The windowing library's exceptions and the mapping of an exception to an HRESULT for callers that must
// not let one out.  Qt-free (pxshellbase): the byte readers of the library raise these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "SysUtils.h"

// HRESULT values the library produces or tests.
inline constexpr int32_t S_OK = 0;
inline constexpr int32_t E_NOTIMPL = static_cast<int32_t>(0x80004001);
inline constexpr int32_t E_POINTER = static_cast<int32_t>(0x80004003);
inline constexpr int32_t E_ABORT = static_cast<int32_t>(0x80004004);
inline constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005);
inline constexpr int32_t E_UNEXPECTED = static_cast<int32_t>(0x8000FFFF);
inline constexpr int32_t E_ACCESSDENIED = static_cast<int32_t>(0x80070005);
inline constexpr int32_t E_OUTOFMEMORY = static_cast<int32_t>(0x8007000E);
inline constexpr int32_t E_INVALIDARG = static_cast<int32_t>(0x80070057);
inline constexpr int32_t STG_E_ACCESSDENIED = static_cast<int32_t>(0x80030005);
inline constexpr int32_t OLE_E_BLANK = static_cast<int32_t>(0x80040007);
inline constexpr int32_t DV_E_FORMATETC = static_cast<int32_t>(0x80040064);
// A Windows error code as an HRESULT: 0x80070000 or the low 16 bits.
constexpr int32_t HResultFromWin32(uint32_t code) {
  return static_cast<int32_t>(0x80070000u | (code & 0xFFFFu));
}

// A failed COM-style call, carrying its HRESULT.
class EOleError : public Exception {
public:
  using Exception::Exception;
};
class EOleSysError : public EOleError {
public:
  // An empty message takes the system's text of the code, or "OLE error" and the code in hexadecimal.
  EOleSysError(const std::string &message, int32_t errorCode, int32_t helpContext = 0);
  int32_t ErrorCode() const noexcept { return FErrorCode; }
  int32_t HelpContext() const noexcept { return FHelpContext; }

private:
  int32_t FErrorCode;
  int32_t FHelpContext;
};

// The system's text of an HRESULT ("" when it has none).
std::string OleSysErrorText(int32_t errorCode);

class EUninitializedObject : public Exception {
public:
  using Exception::Exception;
};
// A read, write or resize that the access mode forbids: E_ACCESSDENIED with the system's text.
class EAccessDenied : public EOleSysError {
public:
  EAccessDenied() : EOleSysError(std::string(), E_ACCESSDENIED, 0) {}
};
// An OLE error that keeps an object alive for as long as the exception lives.
class EOleSysErrorEx : public EOleSysError {
public:
  EOleSysErrorEx(const std::string &message, int32_t errorCode, std::shared_ptr<void> object = {})
      : EOleSysError(message, errorCode), FObject(std::move(object)) {}

private:
  std::shared_ptr<void> FObject;
};
// A condition the user is to be warned about rather than shown an error.
class EWarning : public Exception {
public:
  using Exception::Exception;
};

// The HRESULT of a caught exception (first matching class: cancellation, access denied, OLE error,
// out of memory, operating-system error, argument, pointer, uninitialised object, else E_UNEXPECTED).
// Never raises.
int32_t ExceptionToHResult(const std::exception &e) noexcept;
// True for a user's cancellation (EAbort, the cancelled and aborted codes as HRESULT or Windows
// error, E_ABORT); the exception display stays silent for it.  Never raises.
bool IsCancellationException(const std::exception &e) noexcept;

[[noreturn]] void RaiseOutOfResources();
// EOutOfResources with the system's text of lastError; "OutOfResources" for 0 or a code without text.
[[noreturn]] void RaiseLastErrorAsOutOfResources(uint32_t lastError);
// Return their argument when it is set, else raise as RaiseLastErrorAsOutOfResources(lastError).
void *ResourceCheck(void *handle, uint32_t lastError = 0);
bool ResourceCheckBool(bool flag, uint32_t lastError = 0);
// EOleSysError "Invalid medium" with E_INVALIDARG.
[[noreturn]] void RaiseInvalidMedium();
// EInvalidPointer with an empty message for a null pointer.
void CheckPointer(const void *p);
// EArgumentException with an empty message for a false condition.
void CheckArgument(bool condition);
