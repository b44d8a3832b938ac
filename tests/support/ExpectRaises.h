// ExpectRaises<E>(action, message): the test fails unless the action raises E (or a class derived from
// it), so a check written as try/catch can no longer pass when nothing is raised.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <optional>
#include <source_location>
#include <string>
#include <typeinfo>

// Runs AAction.  Fails the test (at the caller's line) when it raises nothing, raises something other than
// E, or, with AMessage given, raises E with another what().  ACase names the case in the failure (for
// tables).  Returns a copy of the exception for further checks (error codes), nothing after a failure.
template <class E, class TAction>
std::optional<E> ExpectRaises(TAction &&AAction, const char *AMessage = nullptr, const std::string &ACase = {},
                              const std::source_location ALocation = std::source_location::current()) {
  const std::string where = ACase.empty() ? std::string() : ACase + ": ";
  try {
    AAction();
  } catch (const E &e) {
    if (AMessage && std::string(e.what()) != AMessage) {
      ADD_FAILURE_AT(ALocation.file_name(), ALocation.line())
          << where << "raised \"" << e.what() << "\", expected \"" << AMessage << "\"";
      return std::nullopt;
    }
    return e;
  } catch (const std::exception &e) {
    ADD_FAILURE_AT(ALocation.file_name(), ALocation.line())
        << where << "raised " << typeid(e).name() << " \"" << e.what() << "\", expected " << typeid(E).name();
    return std::nullopt;
  } catch (...) {
    ADD_FAILURE_AT(ALocation.file_name(), ALocation.line()) << where << "raised something that is no std::exception";
    return std::nullopt;
  }
  ADD_FAILURE_AT(ALocation.file_name(), ALocation.line()) << where << "nothing raised, expected " << typeid(E).name()
                                                          << (AMessage ? std::string(" \"") + AMessage + "\"" : "");
  return std::nullopt;
}

template <class E, class TAction>
std::optional<E> ExpectRaises(TAction &&AAction, const std::string &AMessage, const std::string &ACase = {},
                              const std::source_location ALocation = std::source_location::current()) {
  return ExpectRaises<E>(std::forward<TAction>(AAction), AMessage.c_str(), ACase, ALocation);
}
