#include "PxHAMPalette.h"
#include "PxBitmaps.h"
#include "PxImageFixtures.h"
#include "PxPalette.h"
#include "PxQuantizationFixtures.h"
#include "PxScreens.h"
#include "SysUtils.h"

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace pxquant;

std::unique_ptr<TPxPalette256> Space() {
  auto p = std::make_unique<TPxPalette256>();
  for (const TPxStdRGBColor &c : {Black, Blue, Red, Magenta, Green, Cyan, Yellow, White, Grey})
    p->AddStdRGB(c);
  return p;
}

Bytes Registers(const TPxHAMLine &ALine) {
  Bytes r;
  for (int32_t i = 0; i < ALine.RegisterCount(); ++i)
    r.push_back(ALine.GetColor(i)->StdRGB);
  return r;
}

// Every event of a conversion in order: the two hooks and the screen's pixel writes (with the column
// actually addressed, after mirroring).
struct TEvent {
  enum Kind { evInitial, evChange, evPixel } Kind;
  int32_t Row, Register, Column, Value;
  TPxStdRGBColor Color;
  Bytes Palette;
};

class TRecordingImage : public TPxHAMImage {
public:
  using TPxHAMImage::TPxHAMImage;
  std::vector<TEvent> *Events = nullptr;
  std::atomic<uint8_t> *CancelAtInitial = nullptr;

protected:
  void SetInitialPalette(TPxPalette256 &, TPxPalette256 &ARowPalette) override {
    Events->push_back({TEvent::evInitial, 0, -1, -1, -1, {}, BytesOf(ARowPalette)});
    if (CancelAtInitial)
      *CancelAtInitial = 1;
  }
  void ChangePaletteRegister(TPxPalette256 &, int32_t ARegister, const TPxStdRGBColor *AColor, int32_t ARow) override {
    Events->push_back({TEvent::evChange, ARow, ARegister, -1, -1, *AColor, {}});
  }
};

class TRecordingScreen : public TPxScreen4 {
public:
  TRecordingScreen(int32_t AWidth, int32_t AHeight, std::vector<TEvent> &AEvents)
      : TPxScreen4(AWidth, AHeight, nullptr), FEvents(AEvents), FValues(size_t(AWidth) * AHeight, -1) {}
  int32_t GetPixel(int32_t x, int32_t y) const override { return FValues[size_t(y) * Width() + MirrorX(x)]; }
  void SetPixel(int32_t x, int32_t y, int32_t v) override {
    FValues[size_t(y) * Width() + MirrorX(x)] = v;
    FEvents.push_back({TEvent::evPixel, y, -1, MirrorX(x), v, {}, {}});
  }

private:
  std::vector<TEvent> &FEvents;
  std::vector<int32_t> FValues;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The plan

// A row with at most R distinct colours (counting black in modes 0 and 1) starts with exactly its own
// colours, darkest first; registers left over repeat the row's first colour in scan order.  Modes 0 and
// 1 keep black in register 0 even when the row has none.
TEST(HAMPlan, RowsThatNeedNoQuantising) {
  struct Case {
    uint8_t Mode;
    Bytes Row;
    Bytes Registers;
  };
  const Case cases[] = {
      {2, {White, Red}, {Red, White, White, White}},
      {0, {White, Red}, {Black, Red, White, White}},
      {1, {White, Red}, {Black, Red, White, White}},
      {1, {Black, Blue}, {Black, Blue, Black, Black}},
      {2, {Green, Blue, Red, White}, {Blue, Red, Green, White}},
  };
  auto space = Space();
  for (const Case &c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode) + " " + Show(c.Row));
    auto image = MakeImage<TPxHAMImage>(int32_t(c.Row.size()), 1, c.Row);
    TPxHAMPalette plan(nullptr, *image, space.get(), 4, 1, 0, c.Mode);
    ASSERT_EQ(plan.LineCount(), 1);
    EXPECT_EQ(Show(Registers(*plan.GetLine(0))), Show(c.Registers));
  }
}

// A row with more than R colours is quantised to colours of the colour space; modes 0 and 1 still hold
// black in register 0.
TEST(HAMPlan, RowsThatNeedQuantising) {
  auto space = Space();
  const Bytes row{Red, Green, Blue, Yellow, Cyan, White, Grey};
  for (uint8_t mode : {0, 1, 2}) {
    SCOPED_TRACE(int(mode));
    auto image = MakeImage<TPxHAMImage>(int32_t(row.size()), 1, row);
    TPxHAMPalette plan(nullptr, *image, space.get(), 4, 1, 0, mode);
    Bytes regs = Registers(*plan.GetLine(0));
    ASSERT_EQ(regs.size(), 4u);
    if (mode <= 1) {
      EXPECT_EQ(regs[0], Black);
    }
    for (const TPxStdRGBColor &r : regs)
      EXPECT_GE(space->IndexOfStdRGB(r), 0) << Show({r});
  }
  auto image = MakeImage<TPxHAMImage>(int32_t(row.size()), 1, row);
  EXPECT_THROW(TPxHAMPalette(nullptr, *image, space.get(), 4, 1, 0, 3), Exception);
  auto few = MakeImage<TPxHAMImage>(2, 1, {Red, Blue});
  EXPECT_NO_THROW(TPxHAMPalette(nullptr, *few, space.get(), 4, 1, 0, 3)); // nothing to quantise
}

TEST(HAMPlan, Parameters) {
  auto space = Space();
  auto image = MakeImage<TPxHAMImage>(2, 1, {Red, Blue});
  EXPECT_THROW(TPxHAMPalette(nullptr, *image, nullptr, 4, 1, 0, 2), Exception);
  EXPECT_THROW(TPxHAMPalette(nullptr, *image, space.get(), 0, 1, 0, 2), Exception);
  EXPECT_THROW(TPxHAMPalette(nullptr, *image, space.get(), 4, -1, 0, 2), Exception);
  EXPECT_THROW(TPxHAMPalette(nullptr, *image, space.get(), 4, 1, -1, 2), Exception);
  std::atomic<uint8_t> cancel{1};
  EXPECT_THROW(TPxHAMPalette(&cancel, *image, space.get(), 4, 1, 0, 2), EAbort);
}

namespace {

// Rows of four colours that change from row to row, every colour a colour of Space().
std::unique_ptr<TPxHAMImage> Stripes(int32_t ARows) {
  const Bytes colors{Red, Green, Blue, Yellow, Cyan, Magenta, White, Grey};
  Bytes pixels;
  for (int32_t y = 0; y < ARows; ++y)
    for (int32_t x = 0; x < 8; ++x)
      pixels.push_back(colors[(y + x / 2 * (y % 3 + 1)) % colors.size()]);
  return MakeImage<TPxHAMImage>(8, ARows, pixels);
}

// Real changes (mark 0) between every pair of rows.
std::vector<int> RealChanges(TPxHAMPalette &APlan) {
  std::vector<int> r;
  for (int32_t y = 1; y < APlan.LineCount(); ++y) {
    APlan.GetLine(y - 1)->GetChanges(*APlan.GetLine(y), APlan.ChangeBuffer());
    int n = 0;
    for (int32_t k = 0; k < APlan.Changes(); ++k)
      n += APlan.ChangeBuffer()[k].NoChange == 0;
    r.push_back(n);
  }
  return r;
}

} // namespace

// L = 1 freezes every boundary (after row 0 no register changes); L = 0 and L at least the row count
// freeze none; in between at most L - 1 boundaries keep changes.
TEST(HAMPlan, LimitOnChangingRows) {
  auto space = Space();
  struct Case {
    int32_t Limit;
    int MaxChangingBoundaries;
  };
  const int32_t rows = 6;
  for (Case c : {Case{0, rows - 1}, Case{1, 0}, Case{3, 2}, Case{rows, rows - 1}, Case{100, rows - 1}}) {
    SCOPED_TRACE(c.Limit);
    auto image = Stripes(rows);
    TPxHAMPalette plan(nullptr, *image, space.get(), 4, 1, c.Limit, 2);
    std::vector<int> changes = RealChanges(plan);
    int changing = 0;
    for (int n : changes) {
      EXPECT_LE(n, 1);
      changing += n > 0;
    }
    if (c.Limit == 0 || c.Limit >= rows) {
      EXPECT_EQ(changing, rows - 1);
    } else {
      EXPECT_LE(changing, c.MaxChangingBoundaries);
    }
    for (int32_t y = 0; y + 1 < rows; ++y)
      EXPECT_EQ(plan.GetLine(y)->Frozen, c.Limit != 0 && c.Limit < rows && changes[y] == 0) << y;
  }
}

// With C >= R - F no pair is kept by force: every free register is offered as a change at every row,
// even between identical rows.
TEST(HAMPlan, EnoughChangesKeepNothing) {
  auto space = Space();
  Bytes pixels;
  for (int y = 0; y < 3; ++y)
    for (const TPxStdRGBColor &c : {Red, Blue, Green, White})
      pixels.push_back(c);
  auto image = MakeImage<TPxHAMImage>(4, 3, pixels);
  TPxHAMPalette plan(nullptr, *image, space.get(), 4, 4, 0, 2);
  EXPECT_EQ(RealChanges(plan), (std::vector<int>{4, 4}));
  // One change fewer than the free registers: the other three stay linked.
  TPxHAMPalette tight(nullptr, *image, space.get(), 4, 1, 0, 2);
  EXPECT_EQ(RealChanges(tight), (std::vector<int>{1, 1}));
}

// ---------------------------------------------------------------------------------------------------------
// Conversion and its hooks

namespace {

struct TRun {
  std::vector<TEvent> Events;
  std::unique_ptr<TPxBitmap> Preview;
  std::unique_ptr<TRecordingScreen> Screen;
};

TRun Convert(TPxHAMImage &APicture, TPxHAMPalette &APlan, TPxPalette256 &AOut, bool ASerpentine) {
  TRun run;
  run.Screen = std::make_unique<TRecordingScreen>(APicture.Width(), APicture.Height(), run.Events);
  auto &image = static_cast<TRecordingImage &>(APicture);
  image.Events = &run.Events;
  auto options = pxtest::Options(TPxDitherMethod::FloydSteinberg, 100, ASerpentine);
  run.Preview = image.Convert(nullptr, *options, run.Screen.get(), APlan, AOut);
  return run;
}

// Checks the promises of the hooks against the plan: SetInitialPalette once before any pixel with row 0's
// registers; before each later row exactly C calls, real changes in ascending register order, then
// fillers naming register 0 with its colour on the row above; applying the calls to a register file
// gives that row's registers; every pixel's register shows the preview's colour.
void CheckHooks(const TRun &ARun, TPxHAMPalette &APlan, int32_t AWidth, int32_t AHeight) {
  const std::vector<TEvent> &ev = ARun.Events;
  ASSERT_FALSE(ev.empty());
  ASSERT_EQ(ev[0].Kind, TEvent::evInitial);
  TPxPalette256 row;
  APlan.GetLine(0)->GetPalette(row);
  EXPECT_EQ(Show(ev[0].Palette), Show(BytesOf(row)));
  Bytes regs = ev[0].Palette;
  size_t i = 1;
  for (int32_t y = 0; y < AHeight; ++y) {
    if (y > 0) {
      const TPxStdRGBColor above0 = regs[0];
      int32_t last = -1;
      bool fillers = false;
      for (int32_t k = 0; k < APlan.Changes(); ++k, ++i) {
        ASSERT_LT(i, ev.size());
        ASSERT_EQ(ev[i].Kind, TEvent::evChange) << "row " << y << " call " << k;
        EXPECT_EQ(ev[i].Row, y);
        const bool filler = ev[i].Register == 0 && ev[i].Color == above0 && ev[i].Register <= last;
        if (!filler && !fillers && ev[i].Register > last) {
          last = ev[i].Register;
          regs[ev[i].Register] = ev[i].Color;
        } else {
          fillers = true;
          EXPECT_EQ(ev[i].Register, 0) << "row " << y << " call " << k;
          EXPECT_EQ(ev[i].Color, above0);
        }
      }
      APlan.GetLine(y)->GetPalette(row);
      EXPECT_EQ(Show(regs), Show(BytesOf(row))) << "row " << y;
    }
    for (int32_t x = 0; x < AWidth; ++x, ++i) {
      ASSERT_LT(i, ev.size());
      ASSERT_EQ(ev[i].Kind, TEvent::evPixel) << "row " << y;
      EXPECT_EQ(ev[i].Row, y);
      ASSERT_GE(ev[i].Value, 0);
      ASSERT_LT(ev[i].Value, int32_t(regs.size()));
      EXPECT_EQ(regs[ev[i].Value], ARun.Preview->GetStdRGBPixel(ev[i].Column, y)) << x << "," << y;
    }
  }
  EXPECT_EQ(i, ev.size());
}

} // namespace

// A photo dithered into 64 colours, converted with 16 registers: the hooks are called exactly as promised
// for every row, in every mode and with one or several changes per row.
TEST(HAMConvert, HookCallsPerRow) {
  struct Case {
    const char *Picture;
    uint8_t Mode;
    int32_t Changes, Limit;
    bool Serpentine;
  };
  const int32_t w = 40, h = 24;
  TPxPalette256 cube;
  cube.FillCube64RGB();
  cube.PrepareCaches();
  for (Case c :
       {Case{"fruits.jpg", 2, 1, 0, true}, Case{"fruits.jpg", 2, 1, 12, false}, Case{"fruits.jpg", 0, 3, 0, true},
        Case{"fruits.jpg", 1, 2, 5, true}, Case{"baboon.jpg", 1, 2, 0, true}}) {
    SCOPED_TRACE(std::string(c.Picture) + " mode " + std::to_string(c.Mode) + " changes " + std::to_string(c.Changes) +
                 " limit " + std::to_string(c.Limit));
    TRecordingImage image(pxtest::PhotoPiece(c.Picture, 100, 80, w, h));
    auto options = pxtest::Options(TPxDitherMethod::FloydSteinberg, 80, true);
    image.DitherInPlace(nullptr, *options, &cube, false);
    TPxHAMPalette plan(nullptr, image, &cube, 16, c.Changes, c.Limit, c.Mode);
    EXPECT_LE(plan.Passes(), TPxHAMPalette::MaxRefinePasses + 2);
    TRun run = Convert(image, plan, cube, c.Serpentine);
    CheckHooks(run, plan, w, h);
    ASSERT_NE(image.UsedColors(), nullptr);
    EXPECT_GT(image.UsedColors()->GetCount(), 1);
    for (int k = 1; k < image.UsedColors()->GetCount(); ++k)
      EXPECT_LE(image.UsedColors()->GetLinGray(k - 1), image.UsedColors()->GetLinGray(k));
    EXPECT_FALSE(run.Screen->Mirror());
    // Serpentine: odd rows are scanned from the right, the screen still addressed by true column.
    const TEvent *first = nullptr;
    for (const TEvent &e : run.Events)
      if (e.Kind == TEvent::evPixel && e.Row == 1) {
        first = &e;
        break;
      }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Column, c.Serpentine ? w - 1 : 0);
  }
}

// Two changes per row with one free register (mode 0, R = 2): the hook receives the real change, then a
// filler naming register 0 with its colour on the row above.
TEST(HAMConvert, OneRealChangeThenFiller) {
  auto space = Space();
  TRecordingImage image(2, 2);
  const Bytes pixels{Black, Red, Black, Blue};
  for (size_t i = 0; i < pixels.size(); ++i)
    image.PixelData()[i].InitStdRGB(pixels[i]);
  TPxHAMPalette plan(nullptr, image, space.get(), 2, 2, 0, 0);
  TRun run = Convert(image, plan, *space, false);
  std::vector<std::pair<int32_t, TPxStdRGBColor>> changes;
  for (const TEvent &e : run.Events)
    if (e.Kind == TEvent::evChange)
      changes.emplace_back(e.Register, e.Color);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].first, 1);
  EXPECT_EQ(changes[0].second, Blue);
  EXPECT_EQ(changes[1].first, 0);
  EXPECT_EQ(changes[1].second, Black);
}

// A one-row picture reports its initial palette and no change.
TEST(HAMConvert, OneRowReportsOnlyTheInitialPalette) {
  auto space = Space();
  TRecordingImage image(3, 1);
  for (int i = 0; i < 3; ++i)
    image.PixelData()[i].InitStdRGB(Bytes{Red, Green, Blue}[i]);
  TPxHAMPalette plan(nullptr, image, space.get(), 4, 1, 0, 2);
  TRun run = Convert(image, plan, *space, true);
  int initial = 0, changes = 0;
  for (const TEvent &e : run.Events) {
    initial += e.Kind == TEvent::evInitial;
    changes += e.Kind == TEvent::evChange;
  }
  EXPECT_EQ(initial, 1);
  EXPECT_EQ(changes, 0);
  CheckHooks(run, plan, 3, 1);
}

// Cancelling during the conversion raises EAbort and leaves UsedColors nil; so does a colour the output
// palette lacks ("Internal error"), and a plan of fewer rows than the picture.
TEST(HAMConvert, Failures) {
  auto space = Space();
  auto options = pxtest::Options(TPxDitherMethod::FloydSteinberg, 100, true);
  std::vector<TEvent> events;
  {
    TRecordingImage image(pxtest::PhotoPiece("baboon.jpg", 0, 0, 8, 4));
    image.DitherInPlace(nullptr, *options, space.get(), false);
    TPxHAMPalette plan(nullptr, image, space.get(), 4, 1, 0, 2);
    std::atomic<uint8_t> cancel{0};
    image.Events = &events;
    image.CancelAtInitial = &cancel;
    EXPECT_THROW(image.Convert(&cancel, *options, nullptr, plan, *space), EAbort);
    EXPECT_EQ(image.UsedColors(), nullptr);
  }
  {
    TRecordingImage image(2, 1);
    image.PixelData()[0].InitStdRGB(Red);
    image.PixelData()[1].InitStdRGB(Blue);
    TPxHAMPalette plan(nullptr, image, space.get(), 2, 1, 0, 2);
    TPxPalette256 lacking;
    lacking.AddStdRGB(Red);
    image.Events = &events;
    EXPECT_THROW(image.Convert(nullptr, *options, nullptr, plan, lacking), Exception);
    EXPECT_EQ(image.UsedColors(), nullptr);
    TRecordingImage taller(2, 2);
    for (int i = 0; i < 4; ++i)
      taller.PixelData()[i].InitStdRGB(Red);
    taller.Events = &events;
    EXPECT_THROW(taller.Convert(nullptr, *options, nullptr, plan, *space), Exception);
  }
}

// A picture whose colours are not colours of the colour space (not dithered into it first) makes the
// refinement alternate between the colour space's colours and the picture's for ever.  It stops when
// the registers repeat an earlier state, and the plan still holds together: replaying the changes row
// by row gives every row's registers.
TEST(HAMPlan, CyclingRefinementStops) {
  TPxPalette256 cube;
  cube.FillCube64RGB();
  cube.PrepareCaches();
  TPxImage image(pxtest::PhotoPiece("baboon.jpg", 30, 30, 64, 24));
  TPxHAMPalette plan(nullptr, image, &cube, 16, 2, 0, 1);
  EXPECT_TRUE(plan.Cycled());
  EXPECT_LT(plan.Passes(), TPxHAMPalette::MaxRefinePasses);
  Bytes regs = Registers(*plan.GetLine(0));
  for (int32_t y = 1; y < plan.LineCount(); ++y) {
    plan.GetLine(y - 1)->GetChanges(*plan.GetLine(y), plan.ChangeBuffer());
    for (int32_t k = 0; k < plan.Changes(); ++k)
      regs[plan.ChangeBuffer()[k].Register] = plan.ChangeBuffer()[k].Color;
    EXPECT_EQ(Show(regs), Show(Registers(*plan.GetLine(y)))) << "row " << y;
  }
}

// With every register free, register 0 may change in a row that has fewer real changes than C; the
// fillers that follow name register 0 too.  A machine that applies every pair in order must end on the
// row's own colours, so the fillers carry register 0's colour on the lower row.
TEST(HAMPlan, FillersAfterAChangeOfRegisterZeroKeepTheNewColour) {
  auto space = Space();
  // Two registers and three changes a row: two real changes (register 0 to the row's first colour), then
  // a filler.
  const Bytes colors{Red, Green, Blue, Yellow};
  Bytes pixels;
  for (int32_t y = 0; y < 12; ++y)
    pixels.insert(pixels.end(), {colors[y % colors.size()], White});
  auto image = MakeImage<TPxHAMImage>(2, 12, pixels);
  int faultyRows = 0;
  TPxHAMPalette plan(nullptr, *image, space.get(), 2, 3, 0, 2);
  Bytes regs = Registers(*plan.GetLine(0));
  for (int32_t y = 1; y < plan.LineCount(); ++y) {
    plan.GetLine(y - 1)->GetChanges(*plan.GetLine(y), plan.ChangeBuffer());
    bool zeroChanged = false;
    for (int32_t k = 0; k < plan.Changes(); ++k) {
      const TPxHAMChange &change = plan.ChangeBuffer()[k];
      zeroChanged |= change.Register == 0 && change.NoChange == 0;
      faultyRows += zeroChanged && change.NoChange == 1;
      regs[change.Register] = change.Color;
    }
    EXPECT_EQ(Show(regs), Show(Registers(*plan.GetLine(y)))) << "row " << y;
  }
  EXPECT_GT(faultyRows, 0) << "no row changes register 0 and has a filler";
}
