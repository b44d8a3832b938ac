// The workbench's persistent settings (five texts in the settings store) and its small shared helpers:
// the size arithmetic of the fitting position modes, nearest-neighbour enlargement for the views, and the
// listing of a folder's picture files.
//
// Main thread for the settings; the other helpers keep no state and run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IPxSettingsStore;
class TBitmap32;

// Values of the program's settings key; a missing value reads as "".  Setters raise the store's error
// when the value cannot be written.
std::string GetPalettePath(IPxSettingsStore &AStore);
void SetPalettePath(IPxSettingsStore &AStore, const std::string &AValue);
std::string GetPath(IPxSettingsStore &AStore);
void SetPath(IPxSettingsStore &AStore, const std::string &AValue);
std::string GetBatchPath(IPxSettingsStore &AStore);
void SetBatchPath(IPxSettingsStore &AStore, const std::string &AValue);
std::string GetLastPlatform(IPxSettingsStore &AStore);
void SetLastPlatform(IPxSettingsStore &AStore, const std::string &AValue);
std::string GetLastMode(IPxSettingsStore &AStore);
void SetLastMode(IPxSettingsStore &AStore, const std::string &AValue);

struct TPxFitSize {
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const TPxFitSize &, const TPxFitSize &) = default;
};

// The largest rectangle of aspect AWidth : AHeight inside the box ("Fit source in result"), and the
// smallest that covers it ("Fit result in source").  (0, 0) when either side is 0; otherwise each side is
// at least 1.  Rounding to nearest, halves to even.
TPxFitSize FitInside(double AWidth, double AHeight, int32_t ABoxWidth, int32_t ABoxHeight);
TPxFitSize FitCover(double AWidth, double AHeight, int32_t ABoxWidth, int32_t ABoxHeight);

// ADest := the whole of ASource stretched to (AFactor * AWidth) x (AFactor * AHeight) by nearest
// neighbour (the result view's enlargement by pixel aspect and zoom).
void ScaleNearest(int32_t AWidth, int32_t AHeight, TBitmap32 &ADest, const TBitmap32 &ASource, int32_t AFactor);
// ADest := ASource enlarged AFactor times by nearest neighbour (a copy for factor 1).
void ZoomNearest(TBitmap32 &ADest, const TBitmap32 &ASource, int32_t AFactor);

// True for the extensions .jpg, .jpeg, .bmp, .png, .gif in any case.
bool IsImageFileName(const std::string &AFileName);
// Appends the folder's picture files (not folders), bare names or folder + "/" + name, in the order the
// file system lists them.  A missing folder adds nothing.
void ListImageFiles(const std::string &AFolder, std::vector<std::string> &AList, bool ANamesOnly);
// The nearest existing folder at or above APath (a trailing '/' removed unless APath is the root); ""
// when there is none.
std::string ExistingFolder(const std::string &APath);
