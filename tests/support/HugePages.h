// Whether memory was asked to be backed by transparent huge pages, read from the process's own mappings
// (the "hg" flag of /proc/self/smaps, which madvise MADV_HUGEPAGE sets whatever pages the system then
// gives).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

// True where the system has transparent huge pages that a program can ask for (Linux).
inline bool SystemHasHugePages() {
#if defined(__linux__)
  return std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good();
#else
  return false;
#endif
}

// True when the mappings that hold the first, middle and last byte of [ABlock, ABlock + ABytes) are all
// advised for huge pages.
inline bool AdvisedForHugePages(const void *ABlock, size_t ABytes) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(ABlock);
  const uintptr_t points[] = {first, first + ABytes / 2, first + ABytes - 1};
  bool advised[3] = {false, false, false};
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  uintptr_t start = 0, end = 0;
  while (std::getline(maps, line)) {
    unsigned long s = 0, e = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &s, &e) == 2) { // a mapping's first line
      start = s;
      end = e;
    } else if (line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos)
      for (int i = 0; i < 3; ++i)
        advised[i] = advised[i] || (start <= points[i] && points[i] < end);
  }
  return ABytes > 0 && advised[0] && advised[1] && advised[2];
}
