// The windowing library's exceptions and their HRESULTs.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "ExpectRaises.h"
#include "zorvShellBaseExtensionErrors.h"

namespace {

// ---- exceptions and HRESULTs ----

struct THResultCase {
  const char *Name;
  // Must throw something derived from std::exception; returning normally is counted as a failure.
  std::function<void()> Raise;
  // Unsigned, because failure codes have the top bit set and their literals do not fit a signed
  // 32-bit integer.
  uint32_t HResult;
  bool Cancellation;
};

TEST(ExceptionToHResult, MapsEachClassAndTellsCancellations) {
  // An OS error keeps its low 16 bits under 0x80070000: 5 gives 0x80070005, 1223 is 0x4C7 and
  // gives 0x800704C7, and 0x80041234 gives 0x80071234. Code 0 stays 0. An OLE error passes its
  // code through unchanged, and classes without a mapping of their own end as 0x8000FFFF.
  // Cancellation follows from the resulting code, so the same three codes count whichever class
  // carried them.
  const THResultCase cases[] = {
      {"abort", [] { throw EAbort(); }, 0x800704C7, true},
      {"access denied", [] { throw EAccessDenied(); }, 0x80030005, false},
      {"OLE 0x80070005", [] { throw EOleSysError("x", E_ACCESSDENIED); }, 0x80070005, false},
      {"OLE ex keeps its code", [] { throw EOleSysErrorEx("x", E_FAIL, std::make_shared<int>(1)); }, 0x80004005, false},
      {"OLE cancelled", [] { throw EOleSysError("", static_cast<int32_t>(0x800704C7)); }, 0x800704C7, true},
      {"OLE request aborted", [] { throw EOleSysError("", static_cast<int32_t>(0x800704D3)); }, 0x800704D3, true},
      {"OLE E_ABORT", [] { throw EOleSysError("", E_ABORT); }, 0x80004004, true},
      {"out of resources", [] { RaiseOutOfResources(); }, 0x8007000E, false},
      {"out of memory", [] { throw EOutOfMemory("x"); }, 0x8007000E, false},
      {"OS error 0", [] { throw EOSError(0); }, 0, false},
      {"OS error 5", [] { throw EOSError(5); }, 0x80070005, false},
      {"OS error 1223", [] { throw EOSError(1223); }, 0x800704C7, true},
      {"OS error 1235", [] { throw EOSError(1235); }, 0x800704D3, true},
      {"OS error already an HRESULT", [] { throw EOSError(0x80041234); }, 0x80071234, false},
      {"argument", [] { CheckArgument(false); }, 0x80070057, false},
      {"pointer", [] { CheckPointer(nullptr); }, 0x80004003, false},
      {"uninitialised", [] { throw EUninitializedObject("x"); }, 0x80040007, false},
      {"warning", [] { throw EWarning("Too many colors"); }, 0x8000FFFF, false},
      {"foreign", [] { throw std::runtime_error("x"); }, 0x8000FFFF, false},
  };
  for (const THResultCase &c : cases) {
    // The failure recorded here does not end the test, so one silent case leaves the others
    // running.
    try {
      c.Raise();
      ADD_FAILURE() << c.Name << ": nothing raised";
    } catch (const std::exception &e) {
      // Both functions get only a reference to the base class and have to find the real class
      // themselves.
      EXPECT_EQ(static_cast<uint32_t>(ExceptionToHResult(e)), c.HResult) << c.Name;
      EXPECT_EQ(IsCancellationException(e), c.Cancellation) << c.Name;
    }
  }
}

TEST(LibraryExceptions, MessagesAndCodes) {
  EAccessDenied denied;
  // The exception's own code differs from the 0x80030005 that ExceptionToHResult gives for it, so
  // the two are not interchangeable.
  EXPECT_EQ(static_cast<uint32_t>(denied.ErrorCode()), 0x80070005u);
  EXPECT_STREQ(denied.what(), "Access is denied.");
  // With an empty message the text is built from the code, as eight lower-case hexadecimal digits.
  EXPECT_STREQ(EOleSysError("", static_cast<int32_t>(0x8004ABCD)).what(), "OLE error 8004abcd");

  // The result is empty when the expected exception did not come; that failure is already
  // reported, and the test skips the help context instead of reading through null.
  if (const auto e = ExpectOSError<EOleSysError>([] { RaiseInvalidMedium(); }, E_INVALIDARG, "Invalid medium")) {
    EXPECT_EQ(e->HelpContext(), 0);
  }
  ExpectRaises<EInvalidPointer>([] { CheckPointer(nullptr); }, "");
  // Any address other than null passes; what it points to does not matter.
  EXPECT_NO_THROW(CheckPointer(&denied));
  EXPECT_NO_THROW(CheckArgument(true));
}

TEST(LibraryExceptions, OutOfResourcesTakesTheSystemTextOrItsOwn) {
  // Code 0 means no system error and 99999 has no system text, so both fall back to the library's
  // own message, while 8 takes the system's.
  struct TCase {
    uint32_t LastError;
    const char *Message;
  } cases[] = {{0, "OutOfResources"},
               {8, "Not enough memory resources are available to process this command."},
               {99999, "OutOfResources"}};
  for (const TCase &c : cases)
    ExpectRaises<EOutOfResources>([&] { RaiseLastErrorAsOutOfResources(c.LastError); }, c.Message,
                                  std::to_string(c.LastError));
  // The checks hand their argument back, so a call that creates a resource can be wrapped in one.
  // The variable only lends its address.
  int handle = 0;
  EXPECT_EQ(ResourceCheck(&handle), &handle);
  EXPECT_TRUE(ResourceCheckBool(true));
  EXPECT_THROW(ResourceCheck(nullptr, 0), EOutOfResources);
  EXPECT_THROW(ResourceCheckBool(false, 8), EOutOfResources);
}

} // namespace
