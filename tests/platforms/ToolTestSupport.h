// Support of the tests that run the developer tool (pxtool) as a program: a temporary folder for its files.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

// A folder of this process under the system's temporary folder, removed with everything in it.
class TTempFolder {
public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pxtool.XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("no temporary folder");
    FPath = pattern;
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TTempFolder(const TTempFolder &) = delete;
  TTempFolder &operator=(const TTempFolder &) = delete;

  std::string Path(const std::string &AName) const { return (FPath / AName).string(); }
  // The extensions of the files named ABase + "." + extension, previews left out, sorted.
  std::vector<std::string> Extensions(const std::string &ABase) const {
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(FPath)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(ABase + ".", 0) == 0 && name.find(".preview") == std::string::npos)
        found.push_back(name.substr(ABase.size() + 1));
    }
    std::sort(found.begin(), found.end());
    return found;
  }

private:
  std::filesystem::path FPath;
};
