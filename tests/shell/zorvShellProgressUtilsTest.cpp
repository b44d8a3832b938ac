/*
 * Draws progress bars into images in memory and checks the pixels that come out. DrawBar renders
 * the classic bar with a fresh object that has no style opened, and Runs turns one row or column
 * of the result into intervals to compare with a table. The tint is checked alone on a three-pixel
 * image, and the styled bar by comparing its own renderings with each other. Frame, background and
 * normal chunk colours are read from the application's palette, while the state colours are
 * constants.
 */
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "zorvShellProgressUtils.h"

namespace {

// Runs of pixels of one colour along a row (horizontal) or up a column (vertical), as [start, end).
std::vector<std::pair<int, int>> Runs(const QImage &image, QRgb colour, bool horizontal, int across) {
  std::vector<std::pair<int, int>> runs;
  int length = horizontal ? image.width() : image.height();
  int start = -1;
  // The loop takes one step past the end so that a run touching the edge is closed too: at i ==
  // length nothing is "on", and the length test comes before pixel(), so no pixel outside the
  // image is read.
  for (int i = 0; i <= length; ++i) {
    // Index 0 of a column is its bottom row: with a height of 100, i = 2 reads y = 97.
    bool on = i < length && (horizontal ? image.pixel(i, across) : image.pixel(across, length - 1 - i)) == colour;
    if (on && start < 0)
      start = i;
    if (!on && start >= 0) {
      runs.emplace_back(start, i);
      start = -1;
    }
  }
  return runs;
}

QImage DrawBar(int width, int height, int min, int max, int position, uint8_t state, bool horizontal,
               bool doubleBuffered = false) {
  QImage image(width, height, QImage::Format_ARGB32);
  // A new QImage has undefined pixels; without the fill, comparing two whole images could fail on
  // pixels that the bar leaves alone.
  image.fill(Qt::white);
  QPainter painter(&image);
  TzorvShellDrawProgressBar bar; // no style opened: the classic bar
  bar.Draw(painter, Bounds(0, 0, width, height), min, max, position, state, horizontal, doubleBuffered, false);
  return image;
}

using TRuns = std::vector<std::pair<int, int>>;

TEST(ClassicProgressBar, ChunksOfTwoThirdsTheHeightTwoPixelsApart) {
  const QRgb highlight = QApplication::palette().color(QPalette::Highlight).rgb();
  // 100 x 20: the inside is 96 x 16 from x = 2, chunks are 10 long; at 50 % 48 pixels are filled and
  // four whole chunks drawn.
  struct TCase {
    const char *Name;
    int Min, Max, Position;
    // Chunk k covers [2 + 12k, 12 + 12k), so a full bar ends with k = 7 at 96, two pixels before
    // the inside ends at 98. A position outside the range counts as the nearer limit, an empty
    // range as full.
    TRuns Expected;
  } cases[] = {
      {"half", 0, 100, 50, {{2, 12}, {14, 24}, {26, 36}, {38, 48}}},
      {"below min", 10, 20, 3, {}},
      {"above max", 0, 10, 99, {{2, 12}, {14, 24}, {26, 36}, {38, 48}, {50, 60}, {62, 72}, {74, 84}, {86, 96}}},
      {"min = max", 10, 10, 10, {{2, 12}, {14, 24}, {26, 36}, {38, 48}, {50, 60}, {62, 72}, {74, 84}, {86, 96}}},
      {"one pixel", 0, 96, 1, {{2, 12}}}, // a whole chunk stands for any filled length
  };
  for (const TCase &c : cases) {
    QImage image = DrawBar(100, 20, c.Min, c.Max, c.Position, pbsNormal, true);
    EXPECT_EQ(Runs(image, highlight, true, 10), c.Expected) << c.Name;
    EXPECT_EQ(image, DrawBar(100, 20, c.Min, c.Max, c.Position, pbsNormal, true, true)) << c.Name << " buffered";
  }
  // Vertical bars fill from the bottom (counted upwards here).
  EXPECT_EQ(Runs(DrawBar(20, 100, 0, 100, 50, pbsNormal, false), highlight, false, 10),
            (TRuns{{2, 12}, {14, 24}, {26, 36}, {38, 48}}));
}

// The dark top and left lines stop one pixel short, at x = 98 and y = 18; the corners they would
// reach belong to the light right and bottom lines.
TEST(ClassicProgressBar, SunkenFrameAndStateColours) {
  const QPalette pal = QApplication::palette();
  QImage image = DrawBar(100, 20, 0, 100, 100, pbsNormal, true);
  const QRgb shadow = pal.color(QPalette::Dark).rgb(), light = pal.color(QPalette::Light).rgb();
  EXPECT_EQ(image.pixel(0, 0), shadow);
  EXPECT_EQ(image.pixel(0, 18), shadow);
  EXPECT_EQ(image.pixel(98, 0), shadow);
  EXPECT_EQ(image.pixel(99, 0), light);
  EXPECT_EQ(image.pixel(0, 19), light);
  EXPECT_EQ(image.pixel(99, 10), light);
  EXPECT_EQ(image.pixel(1, 1), pal.color(QPalette::Button).rgb());
  EXPECT_EQ(image.pixel(97, 10), pal.color(QPalette::Button).rgb()); // beyond the last whole chunk

  struct TCase {
    uint8_t State;
    QRgb Colour;
  } cases[] = {{pbsError, qRgb(255, 0, 0)}, {pbsPaused, qRgb(255, 255, 0)}, {pbsPartial, qRgb(0, 0, 255)}};
  // Column 5 lies in the first chunk, [2, 12), so the sample is chunk colour and not a gap.
  for (const TCase &c : cases)
    EXPECT_EQ(DrawBar(100, 20, 0, 100, 100, c.State, true).pixel(5, 10), c.Colour) << int(c.State);

  QImage tiny = DrawBar(2, 2, 0, 1, 1, pbsNormal, true); // no inside: only the frame
  EXPECT_EQ(tiny.pixel(0, 0), shadow);
}

TEST(ProgressTint, GreyOfTheStateColour) {
  // Grey = 0.3 R + 0.59 G + 0.11 B, rounded half to even, at most 255.
  QImage image(3, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgb(100, 100, 100));
  image.setPixel(1, 0, qRgb(255, 255, 255));
  // Its grey is 0.59 * 200 = 118. The tinting states keep the alpha of 128, and the normal state
  // must leave even the green as it was.
  image.setPixel(2, 0, qRgba(0, 200, 0, 128));
  struct TCase {
    uint8_t State;
    QRgb Expected[3];
  } cases[] = {
      {pbsError, {qRgb(100, 0, 0), qRgb(255, 0, 0), qRgba(118, 0, 0, 128)}},
      {pbsPaused, {qRgb(100, 100, 0), qRgb(255, 255, 0), qRgba(118, 118, 0, 128)}},
      {pbsPartial, {qRgb(0, 0, 100), qRgb(0, 0, 255), qRgba(0, 0, 118, 128)}},
      {pbsNormal, {qRgb(100, 100, 100), qRgb(255, 255, 255), qRgba(0, 200, 0, 128)}},
  };
  for (const TCase &c : cases) {
    // Each state tints its own copy; tinting one image in turn would feed the grey of one case
    // into the next.
    QImage tinted = image;
    TintProgressImage(tinted, c.State);
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(tinted.pixel(x, 0), c.Expected[x]) << int(c.State) << " " << x;
  }
}

TEST(StyledProgressBar, ErrorStateKeepsTheShadingInRed) {
  TzorvShellDrawProgressBar bar;
  bar.UpdateTheme(nullptr);
  // Stops here without a theme, as the checks below are about the styled bar and not the classic
  // one.
  ASSERT_TRUE(bar.ThemeOpen());
  auto draw = [&](int position, uint8_t state) {
    QImage image(200, 24, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    bar.Draw(painter, Bounds(0, 0, 200, 24), 0, 100, position, state, true, false, false);
    return image;
  };
  QImage empty = draw(0, pbsNormal), full = draw(100, pbsNormal), error = draw(100, pbsError);
  EXPECT_NE(empty, full);
  int changed = 0;
  std::vector<int> reds;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 200; ++x) {
      // Pixels equal to the empty bar's are frame or background, so what remains is the fill that
      // the error state has tinted.
      if (error.pixel(x, y) == empty.pixel(x, y))
        continue;
      ++changed;
      QRgb p = error.pixel(x, y);
      EXPECT_EQ(qGreen(p), 0);
      EXPECT_EQ(qBlue(p), 0);
      reds.push_back(qRed(p));
    }
  // At least 2001 of the 4800 pixels must differ, or the colour checks in the loop would prove
  // little.
  EXPECT_GT(changed, 200 * 10);
  std::sort(reds.begin(), reds.end());
  EXPECT_LT(reds.front(), reds.back()); // shades, not one flat colour
  // Half the bar: the right half stays as the empty bar.
  QImage half = draw(50, pbsNormal);
  // At 50 % the fill ends near x = 100: columns 150 to 199 lie well beyond it, columns 10 to 59
  // well within.
  EXPECT_EQ(half.copy(150, 0, 50, 24), empty.copy(150, 0, 50, 24));
  EXPECT_NE(half.copy(10, 0, 50, 24), empty.copy(10, 0, 50, 24));
}

} // namespace
