// Flicker maps of the two-frame conversions (TPxImage::ConvertToFlicker...).
//
// A two-frame mode shows two pictures alternately, so the eye sees the mean of each pixel's two colours.
// For a pixel that needs two different colours the brighter one goes to the frame that has shown less
// light in the pixel's neighbourhood so far; the map records what each frame shows at every pixel already
// converted and decides that order.  One map lives for one conversion, on the conversion's thread.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

// What the first and the second frame show at a pixel (a 0/1 lit flag or a luminance).
struct TPxFlickPair {
  double First, Second;
};

// A neighbour that precedes a pixel in scan order, with its squared distance.
struct TPxFlickOffset {
  int32_t DX, DY, Distance;
};

class TPxFlickMap {
public:
  // Every pair zero.  Sizes beyond the program's picture limits raise an Exception naming them.
  TPxFlickMap(int32_t AWidth, int32_t AHeight);
  TPxFlickMap(const TPxFlickMap &) = delete;
  TPxFlickMap &operator=(const TPxFlickMap &) = delete;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // When set, column X is stored at Width - 1 - X (the conversions keep it equal to the image's Mirror).
  bool Mirror() const { return FMirror; }
  void SetMirror(bool AValue) { FMirror = AValue; }

  // The pair at (X, Y), or nullptr when X or Y lies outside the map (tested before mirroring).
  TPxFlickPair *GetCell(int32_t X, int32_t Y) {
    if (X < 0 || X >= FWidth || Y < 0 || Y >= FHeight)
      return nullptr;
    return &FCells[Index(X, Y)];
  }
  // No bounds check.
  void SetCell(int32_t X, int32_t Y, double AFirst, double ASecond) { FCells[Index(X, Y)] = {AFirst, ASecond}; }

  // 1 when the first frame should show the brighter colour at (X, Y), 0 when the second should: the frame
  // whose sum over the three nearest converted neighbours is smaller; on equal sums, the same test over
  // the nearest ring (by squared distance) that holds a flickering pixel; else CheckerFrame.
  uint8_t ChooseFrame(int32_t X, int32_t Y);
  // 1 when X (mirrored when Mirror is set) and Y are both even or both odd, else 0.
  uint8_t CheckerFrame(int32_t X, int32_t Y) const;

  // The neighbours within squared distance 400 that precede a pixel in scan order, nearest first (628
  // entries; equal distances in the order: rows above from the top, each right to left, then the current
  // row right to left).  Shared by every map, built once.
  static const TPxFlickOffset *Offsets();
  static int32_t OffsetCount();

private:
  size_t Index(int32_t X, int32_t Y) const {
    return static_cast<size_t>(Y) * static_cast<size_t>(FWidth) + static_cast<size_t>(FMirror ? FWidth - 1 - X : X);
  }
  struct TFreeDeleter {
    void operator()(TPxFlickPair *p) const noexcept { std::free(p); }
  };

  int32_t FWidth;
  int32_t FHeight;
  bool FMirror = false;
  std::unique_ptr<TPxFlickPair[], TFreeDeleter> FCells;
};
