// Storage for the program's large buffers (pictures' pixels, the quantiser's colour store, keys and sorts):
// a fresh buffer of megabytes costs one page fault per 4 KiB page when it is first written, which in a
// one-shot conversion is a good share of the run.  Buffers from 1 MiB on are placed on whole 2 MiB
// pages and the system is asked to back those with transparent huge pages where it offers them on
// request, before anything touches them: they then fault in 2 MiB at a time.  A last huge page that a
// buffer uses less than a quarter of is left on small pages.  Only advice: the contents, and so every
// result, are the same whichever pages the system gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// The size of a huge page.
inline constexpr size_t PxHugePageBytes = size_t(2) << 20;

// Asks the system to back the whole huge pages inside [ABlock, ABlock + ABytes) with huge pages (Linux
// madvise MADV_HUGEPAGE; nothing elsewhere).  Call it before the block's pages are first touched: pages
// already mapped stay as they are.
void PxAdviseHugePages(void *ABlock, size_t ABytes) noexcept;

// A block for ABytes: from 1 MiB on whole huge pages, aligned to one and advised (PxAdviseHugePages) but for
// a last one used less than a quarter, below that the ordinary heap.  Contents undefined.  Raises
// std::bad_alloc.
void *PxAllocateLargeBuffer(size_t ABytes);
// Frees a block of PxAllocateLargeBuffer with the same ABytes; nullptr does nothing.  A block of 1 MiB and
// more goes back to the system at once (where the system allows: Linux, not under AddressSanitizer).
void PxFreeLargeBuffer(void *ABlock, size_t ABytes) noexcept;
// Maps the pages of [ABlock, ABlock + ABytes), fresh memory about to be written whole by one thread, before
// it is written (Linux madvise MADV_POPULATE_WRITE, not under AddressSanitizer), in parts of whole huge
// pages on the job pool's processors: the system clears them side by side instead of one fault at a time on
// the writing thread.  Only advice: the contents are not touched.  Below 4 MiB it does nothing.
void PxPopulateLargeBuffer(void *ABlock, size_t ABytes) noexcept;
// The bytes of the blocks of 1 MiB and more that PxAllocateLargeBuffer holds now (whole huge pages each).
size_t PxLargeBufferBytes() noexcept;

// The page helpers the conversion blocks (PxAllocateConversionBlock, PxThreadJob.h) share with the large buffers.
// The bytes of a block of ABytes to advise for huge pages (whole ones, the last one only when it is used a quarter or
// more).
size_t PxHugePagesFor(size_t ABytes) noexcept;
// A fresh zeroed mapping of ASize bytes (whole huge pages) aligned to a huge page, its first AAdvised bytes advised
// for huge pages; nullptr when the system gives none (or cannot advise them: not Linux).
void *PxMapHugePageBlock(size_t ASize, size_t AAdvised) noexcept;
// Maps the pages of a fresh block of 64 KiB up to 4 MiB that is about to be written whole, in one request instead
// of a fault a page (Linux 5.14 on; not under AddressSanitizer); a block whose pages are all mapped already is left
// alone (AFresh: the block was just mapped, so none of its pages can be).  Only advice.
void PxPopulateBlock(void *ABlock, size_t ABytes, bool AFresh) noexcept;

// An allocator for containers of large buffers (PxAllocateLargeBuffer): growth and reserve allocate a
// fresh block, advised before the container writes its first element into it.
template <class T> struct TPxLargeAllocator {
  static_assert(alignof(T) <= alignof(std::max_align_t), "large buffers have the heap's alignment");
  using value_type = T;

  TPxLargeAllocator() = default;
  template <class U> TPxLargeAllocator(const TPxLargeAllocator<U> &) noexcept {}

  T *allocate(size_t ACount) {
    if (ACount > SIZE_MAX / sizeof(T))
      throw std::bad_array_new_length();
    return static_cast<T *>(PxAllocateLargeBuffer(ACount * sizeof(T)));
  }
  void deallocate(T *ABlock, size_t ACount) noexcept { PxFreeLargeBuffer(ABlock, ACount * sizeof(T)); }

  template <class U> bool operator==(const TPxLargeAllocator<U> &) const noexcept { return true; }
};

// A vector whose buffer takes whole huge pages once it is large.
template <class T> using TPxLargeVector = std::vector<T, TPxLargeAllocator<T>>;
