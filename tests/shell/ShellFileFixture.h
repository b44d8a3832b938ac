// A fresh temporary folder per test for the file stream and file list tests, removed afterwards.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Classes.h"
#include "TempFolder.h"

class FileFixture : public ::testing::Test {
protected:
  std::string Write(const std::string &name, const std::string &text) const { return Folder.Write(name, text); }
  std::string ReadAll(TStream &stream) const {
    std::string text(static_cast<size_t>(stream.GetSize()), '\0');
    stream.SetPosition(0);
    text.resize(static_cast<size_t>(stream.Read(text.data(), static_cast<int64_t>(text.size()))));
    return text;
  }
  TTempFolder Folder{"pxshell-files-"};
  const std::filesystem::path Dir = Folder.Root();
};
