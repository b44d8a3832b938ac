// The filter text of the open and save dialogs, built from masks ("*.pal" or several joined by ";")
// and descriptions.  Texts are UTF-8.
#pragma once

#include <string>
#include <vector>

class TzorvShellFilterArray {
public:
  // Appends a mask whose description is the desktop's type name of its first extension (or that
  // extension in upper case and " File"), followed by " (", the mask and ")".  Returns the new index.
  int AddExtension(const std::string &extension);
  // Appends a mask with the description unchanged; returns the new index.
  int Add(const std::string &extension, const std::string &description);
  int Count() const { return static_cast<int>(FExtensions.size()); }

  // Indices outside 0..Count-1 raise EListError.
  const std::string &GetExtension(int index) const;
  // Replaces the mask and builds its description anew.
  void SetExtension(int index, const std::string &extension);
  const std::string &GetDescription(int index) const;
  void SetDescription(int index, const std::string &description);

  // Descriptions and masks alternating, separated by single "|" (none at either end); "" when empty.
  std::string BuildFilter() const;
  // The same entries as Qt's file dialogs want them: "description (*.a *.b)" joined by ";;"; a
  // description that already ends with its mask in brackets keeps it once.
  std::string BuildQtFilter() const;

private:
  void CheckIndex(int index) const;

  std::vector<std::string> FExtensions;
  std::vector<std::string> FDescriptions;
};

// The desktop's name of the file type of an extension without its dot ("" when it knows none).
std::string GetFileTypeName(const std::string &extension);
