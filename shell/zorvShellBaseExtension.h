// Windowing library basics: the window DPI helpers and the folder picker (pxshell, on Qt), with the
// library's exceptions of zorvShellBaseExtensionErrors.h (Qt-free).
#pragma once

#include <cstdint>
#include <string>

#include "zorvShellBaseExtensionErrors.h"

class QWidget;

// Vertical logical DPI of the screen the window is on; the system DPI without a window; 96 without a
// screen.
uint32_t GetWindowDpi(const QWidget *window);

// System metric indices the program asks for.
inline constexpr int32_t SM_CXVSCROLL = 2;
inline constexpr int32_t SM_CYHSCROLL = 3;
inline constexpr int32_t SM_CXICON = 11;
inline constexpr int32_t SM_CYICON = 12;
inline constexpr int32_t SM_CXSMICON = 49;
inline constexpr int32_t SM_CYSMICON = 50;
// The style's value of a metric scaled from the system DPI to dpi; 0 for an index it does not know or
// without an application style.
int32_t GetSystemMetricForDpi(int32_t index, uint32_t dpi);

// This build always takes the paths of the newer systems (task-dialog wording, shell error formats).
constexpr bool IsWindowsVistaOrLater() {
  return true;
}

// Shows the platform's folder picker; returns the chosen folder (UTF-8), "" when the user cancels.
// allowNewFolders false: the picker offers no way to create a folder (choosing an input folder).
std::string BrowseForFolder(QWidget *parent, const std::string &title, const std::string &startFolder,
                            bool allowNewFolders = true);
