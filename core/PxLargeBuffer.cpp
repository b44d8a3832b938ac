// The storage of the large buffers (PxLargeBuffer.h) and the page helpers they share with the conversion blocks
// (PxThreadJob.cpp).
#include "PxLargeBuffer.h"

#include "PxSanitizer.h"
#include "PxThreadJob.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#if defined(__linux__)
#include <sys/mman.h>
#endif

// The bytes of a block of ABytes to advise for huge pages: its whole huge pages, and the last one it uses in
// part only when it uses a quarter of it or more.  A shorter rest stays on small pages: where the host hands
// the virtual machine fresh memory slowly (up to 4 ms a MiB on some hosts) a huge page costs its whole 2 MiB
// for the few hundred kilobytes of it that a 2.2 MiB list uses, while those fewer than 128 small pages cost
// about what the huge page does even where a small page's first write is dearest (15-22 us on others).
size_t PxHugePagesFor(size_t ABytes) noexcept {
  return (ABytes + PxHugePageBytes - PxHugePageBytes / 4) & ~(PxHugePageBytes - 1);
}

// A fresh zeroed mapping of ASize bytes (whole huge pages) aligned to a huge page, its first AAdvised bytes
// (whole huge pages, at most ASize) advised for huge pages; nullptr when the system gives none.
void *PxMapHugePageBlock(size_t ASize, size_t AAdvised) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // One huge page more than the block, so that an aligned start lies inside; the rest is unmapped again.
  void *area = mmap(nullptr, ASize + PxHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED)
    return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(area), end = start + ASize + PxHugePageBytes;
  const uintptr_t first = (start + PxHugePageBytes - 1) & ~(PxHugePageBytes - 1);
  if (first > start)
    munmap(area, first - start);
  if (end > first + ASize)
    munmap(reinterpret_cast<void *>(first + ASize), end - (first + ASize));
  void *block = reinterpret_cast<void *>(first);
  PxAdviseHugePages(block, AAdvised);
  return block;
#else
  (void)ASize;
  (void)AAdvised;
  return nullptr;
#endif
}

// A fresh block of a few hundred kilobytes to a few megabytes is written whole right away (a small picture's
// working image: the ZX picture's is 1.5 MiB), and its pages come zeroed from the system one fault at a
// time, a good share of a short conversion.  Asking for them all at once (Linux 5.14 and later: madvise
// MADV_POPULATE_WRITE) maps them in one call without a fault each; a mapped block below MaxPopulatedBlock
// takes its one or two huge pages so.  Larger blocks fault in huge pages on whichever thread writes them
// first, and are left alone; so are small ones.
// A block whose pages are all mapped already (the allocator gave memory it had used before, as it does
// when a conversion runs again) is left alone too: the request would walk every page for nothing, ~0.3 ms
// for the ZX picture's 1.5 MiB on this machine, a twentieth of a conversion run again; one mincore call
// tells.  Only advice: where the system refuses it, the pages fault in as before.  (Not under
// AddressSanitizer, whose allocator maps its own memory.)
#if defined(__linux__) && !defined(PX_ASAN)
static constexpr size_t MinPopulatedBlock = size_t(64) << 10;
static constexpr size_t MaxPopulatedBlock = 2 * PxHugePageBytes;
// The most pages whose residency is looked up first (4 MiB); a larger range is populated unasked.
static constexpr size_t MaxCheckedPages = 1024;
#endif

#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
// Linux 5.14's request to map a range's pages at once; older headers lack its name.
static constexpr int MADV_POPULATE_WRITE = 23;
#endif

// AFresh: the block was just mapped, so none of its pages can be resident yet.
void PxPopulateBlock(void *ABlock, size_t ABytes, bool AFresh) noexcept {
#if defined(__linux__) && !defined(PX_ASAN)
  if (ABytes < MinPopulatedBlock || ABytes >= MaxPopulatedBlock)
    return;
  const uintptr_t page = 4096;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(ABlock) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(ABlock) + ABytes) & ~(page - 1);
  if (end <= first)
    return;
  const size_t pages = (end - first) / page;
  if (!AFresh && pages <= MaxCheckedPages) {
    unsigned char resident[MaxCheckedPages];
    if (mincore(reinterpret_cast<void *>(first), end - first, resident) == 0 &&
        std::all_of(resident, resident + pages, [](unsigned char r) { return (r & 1) != 0; }))
      return;
  }
  madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)ABlock;
  (void)ABytes;
  (void)AFresh;
#endif
}

void PxPopulateLargeBuffer(void *ABlock, size_t ABytes) noexcept {
#if defined(__linux__) && !defined(PX_ASAN)
  constexpr uintptr_t huge = PxHugePageBytes;
  if (!ABlock || ABytes < 2 * huge || ProcessorCount() < 2)
    return;
  const uintptr_t first = reinterpret_cast<uintptr_t>(ABlock) & ~uintptr_t(4095);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(ABlock) + ABytes + 4095) & ~uintptr_t(4095);
  // The huge pages the range touches, from base on; a part is a run of them, clipped to the range.
  const uintptr_t base = first & ~(huge - 1);
  const int32_t pages = static_cast<int32_t>((end - base + huge - 1) / huge);
  const auto populate = [&](int32_t, const TPxRange &ARange) {
    const uintptr_t from = std::max(first, base + uintptr_t(ARange.First) * huge);
    const uintptr_t to = std::min(end, base + uintptr_t(ARange.Last + 1) * huge);
    if (to > from)
      madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
  };
  try {
    PxRunRanges(PxSplitRanges(pages), populate, nullptr);
  } catch (...) {
    // Advice only: the pages fault in when written.
  }
#else
  (void)ABlock;
  (void)ABytes;
#endif
}

void PxAdviseHugePages(void *ABlock, size_t ABytes) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t huge = PxHugePageBytes;
  const uintptr_t first = (reinterpret_cast<uintptr_t>(ABlock) + huge - 1) & ~(huge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(ABlock) + ABytes) & ~(huge - 1);
  if (ABlock && end > first)
    madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#else
  (void)ABlock;
  (void)ABytes;
#endif
}

// Large buffers take whole huge pages only where they can be advised; elsewhere they are ordinary blocks.
// From half a huge page on, one huge page fault (the kernel clears 2 MiB) costs less than the 256 or more
// small ones it replaces.  They are mapped on their own (not under AddressSanitizer, whose heap checks
// their bounds), so that a freed one goes back to the system at once: from the heap, megabytes freed in the
// middle of a quantisation (a photo's pixel keys before its colour store is made) stayed resident, the
// allocator keeping them for later.
#if defined(__linux__) && defined(MADV_HUGEPAGE)
static constexpr size_t MinHugeBuffer = PxHugePageBytes / 2;
#else
static constexpr size_t MinHugeBuffer = SIZE_MAX;
#endif
#if defined(__linux__) && defined(MADV_HUGEPAGE) && !defined(PX_ASAN)
static constexpr bool MappedLargeBuffers = true;
#else
static constexpr bool MappedLargeBuffers = false;
#endif
static std::atomic<size_t> LargeBufferBytes{0};

void *PxAllocateLargeBuffer(size_t ABytes) {
  if (ABytes < MinHugeBuffer)
    return ::operator new(ABytes);
  if (ABytes > SIZE_MAX / 2)
    throw std::bad_alloc();
  // Rounded up to whole huge pages, so that the last one is the buffer's alone (on huge pages or small ones,
  // HugePagesFor).
  const size_t bytes = (ABytes + PxHugePageBytes - 1) & ~(PxHugePageBytes - 1);
  void *block = nullptr;
  if constexpr (MappedLargeBuffers) {
    block = PxMapHugePageBlock(bytes, PxHugePagesFor(ABytes));
    if (!block)
      throw std::bad_alloc();
  } else {
    if (posix_memalign(&block, PxHugePageBytes, bytes) != 0)
      throw std::bad_alloc();
    PxAdviseHugePages(block, bytes);
  }
  LargeBufferBytes.fetch_add(bytes, std::memory_order_relaxed);
  return block;
}

void PxFreeLargeBuffer(void *ABlock, size_t ABytes) noexcept {
  if (ABytes < MinHugeBuffer) {
    ::operator delete(ABlock);
    return;
  }
  if (!ABlock)
    return;
  const size_t bytes = (ABytes + PxHugePageBytes - 1) & ~(PxHugePageBytes - 1);
  LargeBufferBytes.fetch_sub(bytes, std::memory_order_relaxed);
  if constexpr (MappedLargeBuffers)
    munmap(ABlock, bytes);
  else
    std::free(ABlock);
}

size_t PxLargeBufferBytes() noexcept {
  return LargeBufferBytes.load(std::memory_order_relaxed);
}
