// Names for the cases of parameterised suites.  GoogleTest accepts letters, digits and '_' only, and
// ctest lists the names, so they should say what the case is: "ZX_Spectrum_256x192x4".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// AText as a test name: letters and digits stay, every run of other ASCII characters becomes one '_',
// bytes beyond ASCII (UTF-8 letters) become "x" and two hexadecimal digits, so that different names stay
// different; leading and trailing '_' are dropped; an empty result is "empty".
inline std::string PxTestName(std::string_view AText) {
  static const char Digits[] = "0123456789ABCDEF";
  std::string name;
  bool gap = false;
  for (const char c : AText) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) {
      if (gap && !name.empty())
        name += '_';
      gap = false;
      name += c;
    } else if (u >= 0x80) {
      if (gap && !name.empty())
        name += '_';
      gap = false;
      name += 'x';
      name += Digits[u >> 4];
      name += Digits[u & 15];
    } else
      gap = true;
  }
  return name.empty() ? "empty" : name;
}

// The name generator of suites whose parameter has a Name (or name) field that names the case:
// INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::Values(...), TNameField()).
struct TNameField {
  template <class T> std::string operator()(const ::testing::TestParamInfo<T> &AInfo) const {
    if constexpr (requires { AInfo.param.Name; })
      return PxTestName(AInfo.param.Name);
    else
      return PxTestName(AInfo.param.name);
  }
};
