/*
 * Reads and writes the five settings straight through the store it is given, keeping no copy, and
 * supplies size, enlargement and folder helpers. Both fitting functions share one routine that
 * differs only in which side it tests, and ZoomNearest hands its work to ScaleNearest except at
 * factor 1. The folder helpers use the file system's error codes rather than its exceptions, so an
 * unreadable place gives a shorter or empty result.
 */
#include "PxSettings.h"

#include "PxSettingsStore.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

// The key texts here and in the pairs below are what the store is searched by, so a getter and its
// setter must spell them alike, and renaming one loses the value already stored.
std::string GetPalettePath(IPxSettingsStore &AStore) {
  return AStore.ReadString("PalettePath");
}
void SetPalettePath(IPxSettingsStore &AStore, const std::string &AValue) {
  AStore.WriteString("PalettePath", AValue);
}
std::string GetPath(IPxSettingsStore &AStore) {
  return AStore.ReadString("Path");
}
void SetPath(IPxSettingsStore &AStore, const std::string &AValue) {
  AStore.WriteString("Path", AValue);
}
std::string GetBatchPath(IPxSettingsStore &AStore) {
  return AStore.ReadString("BatchPath");
}
void SetBatchPath(IPxSettingsStore &AStore, const std::string &AValue) {
  AStore.WriteString("BatchPath", AValue);
}
std::string GetLastPlatform(IPxSettingsStore &AStore) {
  return AStore.ReadString("LastPlatform");
}
void SetLastPlatform(IPxSettingsStore &AStore, const std::string &AValue) {
  AStore.WriteString("LastPlatform", AValue);
}
std::string GetLastMode(IPxSettingsStore &AStore) {
  return AStore.ReadString("LastMode");
}
void SetLastMode(IPxSettingsStore &AStore, const std::string &AValue) {
  AStore.WriteString("LastMode", AValue);
}

namespace {

// Round for sizes: the box sides are at most 32768, so the ratios stay far inside int32_t.
int32_t RoundSize(double AValue) {
  return static_cast<int32_t>(Round(AValue));
}

TPxFitSize Fit(double AWidth, double AHeight, int32_t ABoxWidth, int32_t ABoxHeight, bool ACover) {
  if (AWidth == 0 || AHeight == 0)
    return {};
  // The height at full box width decides which side limits. For 320 x 200 in a 160 x 160 box it is
  // 100: inside keeps 160 x 100, while cover finds 100 < 160 and takes the full height instead,
  // giving 256 x 160.
  const int32_t h = RoundSize(ABoxWidth * AHeight / AWidth);
  TPxFitSize result;
  if (ACover ? h < ABoxHeight : ABoxHeight < h)
    result = {RoundSize(ABoxHeight * AWidth / AHeight), ABoxHeight};
  else
    result = {ABoxWidth, h};
  // A very flat or narrow picture can round to 0: 1000 x 1 in a 100 x 100 box gives height 0,
  // raised to 1 here.
  if (result.Width == 0)
    result.Width = 1;
  if (result.Height == 0)
    result.Height = 1;
  return result;
}

} // namespace

TPxFitSize FitInside(double AWidth, double AHeight, int32_t ABoxWidth, int32_t ABoxHeight) {
  return Fit(AWidth, AHeight, ABoxWidth, ABoxHeight, false);
}

TPxFitSize FitCover(double AWidth, double AHeight, int32_t ABoxWidth, int32_t ABoxHeight) {
  return Fit(AWidth, AHeight, ABoxWidth, ABoxHeight, true);
}

void ScaleNearest(int32_t AWidth, int32_t AHeight, TBitmap32 &ADest, const TBitmap32 &ASource, int32_t AFactor) {
  const int32_t w = AFactor * AWidth, h = AFactor * AHeight;
  // ADest is resized before ASource is read, so the two must be different bitmaps.
  ADest.SetSize(w, h);
  if (ASource.Empty() || w <= 0 || h <= 0)
    return;
  const int64_t sw = ASource.Width(), sh = ASource.Height();
  for (int32_t y = 0; y < h; ++y) {
    // The source pixel whose centre is nearest the target pixel's centre.
    const int32_t sy = static_cast<int32_t>((2 * int64_t{y} + 1) * sh / (2 * int64_t{h}));
    const TColor32 *src = ASource.ScanLine(sy);
    TColor32 *dst = ADest.ScanLine(y);
    for (int32_t x = 0; x < w; ++x)
      dst[x] = src[(2 * int64_t{x} + 1) * sw / (2 * int64_t{w})];
  }
}

void ZoomNearest(TBitmap32 &ADest, const TBitmap32 &ASource, int32_t AFactor) {
  if (AFactor == 1) {
    ADest = ASource;
    return;
  }
  ScaleNearest(ASource.Width(), ASource.Height(), ADest, ASource, AFactor);
}

bool IsImageFileName(const std::string &AFileName) {
  const size_t slash = AFileName.find_last_of('/');
  const size_t dot = AFileName.find_last_of('.');
  // A dot before the last slash belongs to a folder, so "a.png/readme" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return false;
  const std::string ext = UpperCase(AFileName.substr(dot));
  return ext == ".JPG" || ext == ".JPEG" || ext == ".BMP" || ext == ".PNG" || ext == ".GIF";
}

void ListImageFiles(const std::string &AFolder, std::vector<std::string> &AList, bool ANamesOnly) {
  std::error_code ec;
  std::string folder = AFolder;
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  // An error on opening or advancing ends the loop, and names already appended stay in AList.
  for (fs::directory_iterator it(AFolder.empty() ? fs::path(".") : fs::path(AFolder), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code typeError;
    if (it->is_directory(typeError))
      continue;
    const std::string name = it->path().filename().string();
    if (name == "." || name == ".." || !IsImageFileName(name))
      continue;
    AList.push_back(ANamesOnly ? name : folder + name);
  }
}

std::string ExistingFolder(const std::string &APath) {
  std::string path = APath;
  // Without this, the parent of "a/b/" would be "a/b" again, the same folder.
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  std::error_code ec;
  while (!path.empty()) {
    if (fs::is_directory(path, ec))
      return path;
    std::string parent = fs::path(path).parent_path().string();
    // The root is its own parent, so the climb must stop here or never end; a relative path ends
    // by becoming empty.
    if (parent == path)
      break;
    path = parent;
  }
  return {};
}
