/*
 * Turns failure codes into texts and exceptions into HRESULTs, and raises the library's common
 * errors. An OLE exception built without a message takes its text from the system or from the
 * table here, and a caught exception is matched class by class to a code. The resource checks
 * share one raising path, which ends in a fixed message when the system has no text to offer.
 */
#include "zorvShellBaseExtensionErrors.h"

#include <cstdio>

namespace {

struct THResultText {
  int32_t Code;
  const char *Text;
};

// HRESULTs outside FACILITY_WIN32 that the library raises or meets, worded after the system's own texts.
constexpr THResultText HResultTexts[] = {
    {E_NOTIMPL, "Not implemented"},         {E_POINTER, "Invalid pointer"},
    {E_ABORT, "Operation aborted"},         {E_FAIL, "Unspecified error"},
    {E_UNEXPECTED, "Catastrophic failure"}, {STG_E_ACCESSDENIED, "Access Denied."},
    {OLE_E_BLANK, "Uninitialized object"},  {DV_E_FORMATETC, "Invalid FORMATETC structure"},
};

std::string DefaultOleMessage(int32_t errorCode) {
  std::string text = OleSysErrorText(errorCode);
  if (!text.empty())
    return text;
  char buffer[32];
  // The code is cast to unsigned because %x expects it; 0x80040155, which has no entry in the
  // table, reads "OLE error 80040155".
  std::snprintf(buffer, sizeof buffer, "OLE error %.8x", static_cast<uint32_t>(errorCode));
  return buffer;
}

template <class T> const T *As(const std::exception &e) {
  return dynamic_cast<const T *>(&e);
}

} // namespace

std::string OleSysErrorText(int32_t errorCode) {
  uint32_t code = static_cast<uint32_t>(errorCode);
  // A failure such as 0x80070005 carries a Windows error in its low 16 bits, here 5, so it takes
  // that error's text and does not reach the table.
  if ((code & 0xFFFF0000u) == 0x80070000u)
    return SysErrorMessage(code & 0xFFFFu);
  for (const THResultText &t : HResultTexts)
    if (t.Code == errorCode)
      return t.Text;
  return {};
}

EOleSysError::EOleSysError(const std::string &message, int32_t errorCode, int32_t helpContext)
    : EOleError(message.empty() ? DefaultOleMessage(errorCode) : message), FErrorCode(errorCode),
      FHelpContext(helpContext) {}

int32_t ExceptionToHResult(const std::exception &e) noexcept {
  if (As<EAbort>(e))
    return HResultFromWin32(ERROR_CANCELLED);
  // EAccessDenied derives from EOleSysError, so it must be tested first; otherwise it would yield
  // the E_ACCESSDENIED it carries instead of STG_E_ACCESSDENIED.
  if (As<EAccessDenied>(e))
    return STG_E_ACCESSDENIED;
  if (auto ole = As<EOleSysError>(e))
    return ole->ErrorCode();
  if (As<EOutOfMemory>(e))
    return E_OUTOFMEMORY;
  // Code 0 is singled out because HResultFromWin32(0) would give 0x80070000, which reads as a
  // failure.
  if (auto os = As<EOSError>(e))
    return os->ErrorCode() == 0 ? S_OK : HResultFromWin32(os->ErrorCode());
  if (As<EArgumentException>(e))
    return E_INVALIDARG;
  if (As<EInvalidPointer>(e))
    return E_POINTER;
  if (As<EUninitializedObject>(e))
    return OLE_E_BLANK;
  return E_UNEXPECTED;
}

bool IsCancellationException(const std::exception &e) noexcept {
  if (As<EAbort>(e))
    return true;
  if (auto ole = As<EOleSysError>(e)) {
    // An OLE error holds its code as an HRESULT, so the Windows codes are converted before
    // comparing; EOSError below holds them raw.
    int32_t code = ole->ErrorCode();
    return code == HResultFromWin32(ERROR_CANCELLED) || code == HResultFromWin32(ERROR_REQUEST_ABORTED) ||
           code == E_ABORT;
  }
  if (auto os = As<EOSError>(e))
    return os->ErrorCode() == ERROR_CANCELLED || os->ErrorCode() == ERROR_REQUEST_ABORTED;
  return false;
}

void RaiseOutOfResources() {
  throw EOutOfResources("OutOfResources");
}

void RaiseLastErrorAsOutOfResources(uint32_t lastError) {
  // Code 0 and a code without text both fall through to the fixed message, so the function never
  // returns.
  if (lastError != 0) {
    std::string text = SysErrorMessage(lastError);
    if (!text.empty())
      throw EOutOfResources(text);
  }
  RaiseOutOfResources();
}

void *ResourceCheck(void *handle, uint32_t lastError) {
  if (!handle)
    RaiseLastErrorAsOutOfResources(lastError);
  return handle;
}

bool ResourceCheckBool(bool flag, uint32_t lastError) {
  if (!flag)
    RaiseLastErrorAsOutOfResources(lastError);
  return flag;
}

void RaiseInvalidMedium() {
  throw EOleSysError("Invalid medium", E_INVALIDARG, 0);
}

void CheckPointer(const void *p) {
  if (!p)
    throw EInvalidPointer("");
}

void CheckArgument(bool condition) {
  if (!condition)
    throw EArgumentException("");
}
