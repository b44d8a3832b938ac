// The tests' words for errors.  ExpectRaises<E>(action, message): the test fails unless the action raises E
// (or a class derived from it), so a check written as try/catch can no longer pass when nothing is raised.
// ExpectOSError(action, code): the same for the errors that carry a code (EOSError by default, any class
// with ErrorCode()).  RaisedMessage and OSErrorCodeOf give what an action raised as a value, for tables
// whose cases expect an error or none.
#pragma once

#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <typeinfo>

// The caller's file and line, taken where a default argument is evaluated (std::source_location needs a
// newer clang than some distributions ship).
struct TCallerLine {
  const char *File;
  int Line;
  static constexpr TCallerLine Current(const char *AFile = __builtin_FILE(), int ALine = __builtin_LINE()) {
    return {AFile, ALine};
  }
};

// Runs AAction.  Fails the test (at the caller's line) when it raises nothing, raises something other than
// E, or, with AMessage given, raises E with another what().  ACase names the case in the failure (for
// tables).  Returns a copy of the exception for further checks (error codes), nothing after a failure.
template <class E, class TAction>
std::optional<E> ExpectRaises(TAction &&AAction, const char *AMessage = nullptr, const std::string &ACase = {},
                              const TCallerLine ALocation = TCallerLine::Current()) {
  const std::string where = ACase.empty() ? std::string() : ACase + ": ";
  try {
    AAction();
  } catch (const E &e) {
    if (AMessage && std::string(e.what()) != AMessage) {
      ADD_FAILURE_AT(ALocation.File, ALocation.Line)
          << where << "raised \"" << e.what() << "\", expected \"" << AMessage << "\"";
      return std::nullopt;
    }
    return e;
  } catch (const std::exception &e) {
    ADD_FAILURE_AT(ALocation.File, ALocation.Line)
        << where << "raised " << typeid(e).name() << " \"" << e.what() << "\", expected " << typeid(E).name();
    return std::nullopt;
  } catch (...) {
    ADD_FAILURE_AT(ALocation.File, ALocation.Line) << where << "raised something that is no std::exception";
    return std::nullopt;
  }
  ADD_FAILURE_AT(ALocation.File, ALocation.Line) << where << "nothing raised, expected " << typeid(E).name()
                                                 << (AMessage ? std::string(" \"") + AMessage + "\"" : "");
  return std::nullopt;
}

template <class E, class TAction>
std::optional<E> ExpectRaises(TAction &&AAction, const std::string &AMessage, const std::string &ACase = {},
                              const TCallerLine ALocation = TCallerLine::Current()) {
  return ExpectRaises<E>(std::forward<TAction>(AAction), AMessage.c_str(), ACase, ALocation);
}

// Runs AAction.  Fails the test (at the caller's line) unless it raises E (EOSError when not given) whose
// ErrorCode() is ACode and, with AMessage given, whose what() is AMessage.  Returns a copy of the exception,
// nothing after a failure.
template <class E = EOSError, class TAction, class TCode>
std::optional<E> ExpectOSError(TAction &&AAction, TCode ACode, const char *AMessage = nullptr,
                               const std::string &ACase = {}, const TCallerLine ALocation = TCallerLine::Current()) {
  std::optional<E> e = ExpectRaises<E>(std::forward<TAction>(AAction), AMessage, ACase, ALocation);
  if (e && e->ErrorCode() != static_cast<decltype(e->ErrorCode())>(ACode)) {
    ADD_FAILURE_AT(ALocation.File, ALocation.Line)
        << (ACase.empty() ? std::string() : ACase + ": ") << "raised \"" << e->what() << "\" with code "
        << e->ErrorCode() << ", expected code " << static_cast<decltype(e->ErrorCode())>(ACode);
    return std::nullopt;
  }
  return e;
}

template <class E = EOSError, class TAction, class TCode>
std::optional<E> ExpectOSError(TAction &&AAction, TCode ACode, const std::string &AMessage,
                               const std::string &ACase = {}, const TCallerLine ALocation = TCallerLine::Current()) {
  return ExpectOSError<E>(std::forward<TAction>(AAction), ACode, AMessage.c_str(), ACase, ALocation);
}

// The what() of the E that AAction raises; empty when it raises nothing.  Another error passes on.
template <class E = Exception, class TAction> std::string RaisedMessage(TAction &&AAction) {
  try {
    AAction();
  } catch (const E &e) {
    return e.what();
  }
  return {};
}

// The code of the EOSError AAction raises: 0 when it raises nothing, 0xFFFFFFFF for another error.
template <class TAction> uint32_t OSErrorCodeOf(TAction &&AAction) {
  try {
    AAction();
  } catch (const EOSError &e) {
    return e.ErrorCode();
  } catch (...) {
    return 0xFFFFFFFFu;
  }
  return 0;
}
