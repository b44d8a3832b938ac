// Helpers shared by the workbench suites.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// A fresh folder under the system's temporary folder, named after the running test and the process (other
// checkouts may run the same test at the same time); removed afterwards.
class TTempFolder {
public:
  explicit TTempFolder(const std::string &APrefix = "pxwb_") {
    FPath = std::filesystem::temp_directory_path() /
            (APrefix + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(FPath);
    std::filesystem::create_directories(FPath);
  }
  ~TTempFolder() { std::filesystem::remove_all(FPath); }
  TTempFolder(const TTempFolder &) = delete;
  TTempFolder &operator=(const TTempFolder &) = delete;

  // The folder + "/" + AName (the folder with a trailing '/' for an empty name).
  std::string Path(const std::string &AName = {}) const { return (FPath / AName).string(); }
  // Writes AText as the file AName; returns its path.
  std::string Write(const std::string &AName, const std::string &AText) const {
    std::ofstream(FPath / AName, std::ios::binary) << AText;
    return Path(AName);
  }

private:
  std::filesystem::path FPath;
};
