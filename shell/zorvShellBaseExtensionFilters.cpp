/*
 * Keeps dialog filters as two parallel vectors, masks and descriptions, and joins them into the
 * text a file dialog takes. A description is either given by the caller or derived from the
 * desktop's type name for the first extension of the mask. The two build methods read the same
 * entries and differ in separators and in how the mask is shown.
 */
#include "zorvShellBaseExtensionFilters.h"

#include <QMimeDatabase>
#include <QMimeType>

#include <algorithm>

#include "SysUtils.h"

std::string GetFileTypeName(const std::string &extension) {
  // Matched by name only, as for a file "1.<extension>" that is never opened.
  QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("1.") + QString::fromStdString(extension),
                                                   QMimeDatabase::MatchExtension);
  // The default type is what the database answers when no pattern matches, so it counts as
  // unknown.
  if (!type.isValid() || type.isDefault())
    return {};
  return type.comment().toStdString();
}

void TzorvShellFilterArray::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    RaiseListIndexError(index);
}

int TzorvShellFilterArray::AddExtension(const std::string &extension) {
  FExtensions.push_back(extension);
  // Both vectors must have grown before SetExtension runs, since it checks the index and writes to
  // both.
  FDescriptions.emplace_back();
  int index = Count() - 1;
  SetExtension(index, extension);
  return index;
}

int TzorvShellFilterArray::Add(const std::string &extension, const std::string &description) {
  FExtensions.push_back(extension);
  FDescriptions.push_back(description);
  return Count() - 1;
}

const std::string &TzorvShellFilterArray::GetExtension(int index) const {
  CheckIndex(index);
  return FExtensions[index];
}

const std::string &TzorvShellFilterArray::GetDescription(int index) const {
  CheckIndex(index);
  return FDescriptions[index];
}

void TzorvShellFilterArray::SetDescription(int index, const std::string &description) {
  CheckIndex(index);
  FDescriptions[index] = description;
}

void TzorvShellFilterArray::SetExtension(int index, const std::string &extension) {
  CheckIndex(index);
  FExtensions[index] = extension;
  // For "*.pal;*.act" the first mask is "*.pal" and the extension "pal"; without a known type name
  // the description becomes "PAL File (*.pal;*.act)".
  std::string first = extension.substr(0, extension.find(';'));
  size_t dot = first.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : first.substr(dot + 1);
  std::string typeName = GetFileTypeName(ext);
  if (typeName.empty())
    typeName = UpperCase(ext) + " File";
  FDescriptions[index] = typeName + " (" + extension + ")";
}

std::string TzorvShellFilterArray::BuildFilter() const {
  std::string filter;
  for (size_t i = 0; i < FExtensions.size(); ++i) {
    if (i > 0)
      filter += '|';
    filter += FDescriptions[i];
    filter += '|';
    filter += FExtensions[i];
  }
  return filter;
}

std::string TzorvShellFilterArray::BuildQtFilter() const {
  std::string filter;
  for (size_t i = 0; i < FExtensions.size(); ++i) {
    if (i > 0)
      filter += ";;";
    std::string description = FDescriptions[i];
    // SetExtension ends a description with exactly this text, semicolons included, and Add may be
    // given one that does. With the mask "*.pal;*.act", "Palette (*.pal;*.act)" is cut to
    // "Palette" and comes out as "Palette (*.pal *.act)".
    const std::string tail = " (" + FExtensions[i] + ")";
    if (description.size() >= tail.size() &&
        description.compare(description.size() - tail.size(), tail.size(), tail) == 0)
      description.resize(description.size() - tail.size());
    std::string masks = FExtensions[i];
    // Qt separates the masks within one filter by spaces.
    std::replace(masks.begin(), masks.end(), ';', ' ');
    filter += description + " (" + masks + ")";
  }
  return filter;
}
