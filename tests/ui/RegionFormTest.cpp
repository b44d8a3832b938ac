#include "RegionFormUnit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <cstring>
#include <functional>
#include <new>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "MainFormUnit.h"
#include "ProcessorCountGuard.h"
#include "PxColor.h"
#include "PxPicture.h"
#include "PxSettingsStore.h"
#include "PxSource.h"
#include "PxThreadJob.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "UiTestSupport.h"

std::ostream &operator<<(std::ostream &AOut, const TRect &ARect) {
  return AOut << "(" << ARect.Left << ", " << ARect.Top << ", " << ARect.Right << ", " << ARect.Bottom << ")";
}

namespace {

constexpr TPxPositionMode CFitSource = TPxPositionMode::FitSourceInResult;
constexpr TPxPositionMode CFitResult = TPxPositionMode::FitResultInSource;
constexpr TPxPositionMode CStretched = TPxPositionMode::Stretched;
constexpr TPxPositionMode CCentred = TPxPositionMode::Centred;

TPxRegionOverlaySettings Settings(int32_t ANativeWidth, int32_t ANativeHeight, TPxPositionMode AMode,
                                  int32_t ACellWidth = 1, int32_t ACellHeight = 1, uint32_t AA = 1, uint32_t AB = 1) {
  TPxRegionOverlaySettings s;
  s.NativeSize = PxMakeSize(ANativeWidth, ANativeHeight);
  s.AspectPair = PxMakeSize(AA, AB);
  s.PositionMode = AMode;
  s.CellWidth = ACellWidth;
  s.CellHeight = ACellHeight;
  return s;
}

TBitmap32 Filled(int32_t AWidth, int32_t AHeight, TColor32 AColor) {
  TBitmap32 b(AWidth, AHeight);
  b.Clear(AColor);
  return b;
}

// A picture of many colours that repeat nowhere nearby, so a pixel out of place shows.
TBitmap32 Noise(int32_t AWidth, int32_t AHeight) {
  TBitmap32 b(AWidth, AHeight);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < AHeight; ++y)
    for (int32_t x = 0; x < AWidth; ++x) {
      seed = seed * 1664525u + 1013904223u;
      b.SetPixel(x, y, 0xFF000000u | (seed >> 8));
    }
  return b;
}

TPxPicture PictureOf(const TBitmap32 &ABitmap) {
  TPxPicture picture;
  picture.SetSize(ABitmap.Width(), ABitmap.Height(), 32);
  for (int32_t y = 0; y < ABitmap.Height(); ++y)
    std::memcpy(picture.ScanLine(y), ABitmap.ScanLine(y), static_cast<size_t>(ABitmap.Width()) * 4);
  return picture;
}

void SendMouse(QWidget *AWidget, QEvent::Type AType, QPoint AAt, Qt::MouseButton AButton = Qt::LeftButton) {
  const Qt::MouseButtons buttons = AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(AButton);
  QMouseEvent event(AType, QPointF(AAt), QPointF(AWidget->mapToGlobal(AAt)),
                    AType == QEvent::MouseMove ? Qt::NoButton : AButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &event);
}

void SendKey(QWidget *AWidget, int AKey) {
  QKeyEvent event(QEvent::KeyPress, AKey, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &event);
}

// Drags from the client point of a handle to the client point of a picture position.
void Drag(TPxSourceImage &AView, QPoint AFrom, QPoint AToImage) {
  QWidget *viewport = AView.viewport();
  SendMouse(viewport, QEvent::MouseButtonPress, AFrom);
  SendMouse(viewport, QEvent::MouseMove, AView.ImageToClient(AToImage));
  SendMouse(viewport, QEvent::MouseButtonRelease, AView.ImageToClient(AToImage));
}

// The modal loop replaced for one scope.
class TModalScript {
public:
  explicit TModalScript(std::function<void(TzorvShellBaseUIForm &)> AScript) {
    FPrevious = SetModalRunner(std::move(AScript));
  }
  ~TModalScript() { SetModalRunner(std::move(FPrevious)); }

private:
  TzorvModalRunner FPrevious;
};

// The grey and dim colours by the colour arithmetic, each from a fresh colour.
void DarkenedByHand(TColor32 APixel, TColor32 &AMono, TColor32 &ADim) {
  const TPxStdRGBColor rgb{uint8_t(APixel >> 16), uint8_t(APixel >> 8), uint8_t(APixel)};
  TPxColor grey, dim;
  grey.InitStdRGB(rgb);
  const TPxLabColor lab = grey.GetLab();
  grey.SetLab({std::max(lab.L - 25, 0.0), lab.A, lab.B});
  dim.InitStdRGB(rgb);
  const TPxLabColor dimLab = dim.GetLab();
  dim.SetLab({std::max(dimLab.L - 10, 0.0), dimLab.A, dimLab.B});
  const TPxStdRGBColor d = dim.GetStdRGB();
  AMono = 0xFF000000u | grey.GetGray() * 0x010101u;
  ADim = 0xFF000000u | (uint32_t{d.R} << 16) | (uint32_t{d.G} << 8) | d.B;
}

bool SamePixels(const TBitmap32 &AFull, const TRect &AClip, const TBitmap32 &APart) {
  for (int32_t y = 0; y < APart.Height(); ++y)
    for (int32_t x = 0; x < APart.Width(); ++x)
      if (APart.Pixel(x, y) != AFull.Pixel(AClip.Left + x, AClip.Top + y))
        return false;
  return true;
}

} // namespace

// The used part per position mode.  Frames come from the native size in picture proportions
// (w' = width * b / min(a, b), h' = height * a / min(a, b)) placed as the mode places the region.
TEST(RegionOverlay, UsedPartPerPositionMode) {
  struct TCase {
    const char *Name;
    TPxRegionOverlaySettings Settings;
    TRect Region, Active;
  } cases[] = {
      // 256 x 192 inside 400 x 200: 267 x 200, 66 pixels in.
      {"fit result in source", Settings(256, 192, CFitResult), {0, 0, 400, 200}, {66, 0, 333, 200}},
      {"fit result in source, moved region", Settings(256, 192, CFitResult), {10, 20, 410, 220}, {76, 20, 343, 220}},
      {"fit result in source, tall region", Settings(256, 192, CFitResult), {0, 0, 100, 300}, {0, 112, 100, 187}},
      // The frame (400 x 300) covers the region: all of it is used.
      {"fit source in result", Settings(256, 192, CFitSource), {10, 20, 410, 220}, {10, 20, 410, 220}},
      {"stretched", Settings(256, 192, CStretched), {10, 20, 410, 220}, {10, 20, 410, 220}},
      // 256 x 192 around the centre (210, 120).
      {"centred, smaller frame", Settings(256, 192, CCentred), {10, 20, 410, 220}, {82, 24, 338, 216}},
      {"centred, larger frame", Settings(256, 192, CCentred), {0, 0, 100, 100}, {0, 0, 100, 100}},
      // Pair (2, 1): the native 320 x 256 is 320 x 512 in the picture.
      {"tall pixels", Settings(320, 256, CFitResult, 1, 1, 2, 1), {0, 0, 640, 512}, {160, 0, 480, 512}},
      {"no native size", Settings(0, 0, CFitResult), {5, 6, 70, 80}, {5, 6, 70, 80}},
      {"no native height", Settings(256, 0, CCentred), {5, 6, 70, 80}, {5, 6, 70, 80}},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(PxRegionActiveRect(c.Region, c.Settings), c.Active) << c.Name;
}

// Cells on a picture of one colour: every pixel of the overlay must be the grey outside the used part,
// else the picture or, in a marked cell, the dim colour.  Cells are 16 x 16 picture pixels (8 x 8 native
// pixels at twice the size).
TEST(RegionOverlay, CellsAreACheckerboardOrStripesOverTheFrame) {
  const TColor32 P = 0xFF406080;
  TColor32 M, D;
  DarkenedByHand(P, M, D);
  ASSERT_TRUE(M != P && D != P && M != D);
  enum TMarks { None, Stripes, Checker };
  struct TCase {
    const char *Name;
    TPxRegionOverlaySettings Settings;
    TRect Region, Frame;
    TMarks Marks;
  } cases[] = {
      // 32 x 24 cells of 16 pixels.
      {"8 x 8 cells", Settings(256, 192, CStretched, 8, 8), {16, 8, 528, 392}, {16, 8, 528, 392}, Checker},
      // 32 columns of stripes.
      {"8 x 1 cells", Settings(256, 192, CStretched, 8, 1), {16, 8, 528, 392}, {16, 8, 528, 392}, Stripes},
      {"8 x 2 cells", Settings(256, 192, CStretched, 8, 2), {16, 8, 528, 392}, {16, 8, 528, 392}, Stripes},
      {"2 x 8 cells are not marked", Settings(256, 192, CStretched, 2, 8), {16, 8, 528, 392}, {16, 8, 528, 392}, None},
      {"no native size", Settings(0, 0, CStretched, 8, 8), {16, 8, 528, 392}, {16, 8, 528, 392}, None},
      // 512 x 384 inside 544 x 384: only the frame is used and marked.
      {"fit inside", Settings(256, 192, CFitResult, 8, 8), {0, 8, 544, 392}, {16, 8, 528, 392}, Checker},
      // The frame (512 x 384) covers a 512 x 256 region and starts 64 pixels above it: the cells keep
      // their 16 pixels and the region shows 16 of the 24 cell rows.
      {"cover", Settings(256, 192, CFitSource, 8, 8), {16, 72, 528, 328}, {16, 8, 528, 392}, Checker},
  };
  const TBitmap32 picture = Filled(560, 400, P);
  TPxRegionDarkenedPictures pictures;
  pictures.Reset(&picture);
  for (const TCase &c : cases) {
    TBitmap32 overlay;
    PxComposeRegionOverlay(pictures, c.Region, c.Settings, {0, 0, 560, 400}, overlay);
    ASSERT_EQ(overlay.Width(), 560) << c.Name;
    int32_t wrong = 0, marked = 0;
    for (int32_t y = 0; y < 400; ++y)
      for (int32_t x = 0; x < 560; ++x) {
        const bool used = x >= std::max(c.Region.Left, c.Frame.Left) && x < std::min(c.Region.Right, c.Frame.Right) &&
                          y >= std::max(c.Region.Top, c.Frame.Top) && y < std::min(c.Region.Bottom, c.Frame.Bottom);
        const int32_t column = (x - c.Frame.Left) / 16, row = (y - c.Frame.Top) / 16;
        const bool mark =
            used && (c.Marks == Stripes ? column % 2 == 1 : c.Marks == Checker && (column + row) % 2 == 1);
        const TColor32 expected = !used ? M : mark ? D : P;
        marked += mark;
        if (overlay.Pixel(x, y) != expected && ++wrong <= 3)
          ADD_FAILURE() << c.Name << ": pixel " << x << ", " << y << " is " << std::hex << overlay.Pixel(x, y);
      }
    EXPECT_EQ(marked > 0, c.Marks != None) << c.Name;
  }
}

// The overlay composed for a part of the picture equals that part of the whole picture's overlay, on one
// or several threads, for every kind of marks and for clips that reach beyond the picture, whether the
// darkened tiles are made for that part alone or were made before for other parts, and into a bitmap
// that held another overlay.
TEST(RegionOverlay, AnyVisiblePartGivesTheSamePixelsAsTheWholePicture) {
  const TBitmap32 picture = Noise(300, 200);
  TPxRegionDarkenedPictures shared;
  shared.Reset(&picture);
  const struct {
    const char *Name;
    TPxRegionOverlaySettings Settings;
    TRect Region;
  } modes[] = {
      {"checkerboard", Settings(256, 192, CFitResult, 8, 8), {13, 7, 290, 181}},
      {"stripes", Settings(256, 192, CStretched, 8, 1), {0, 0, 300, 200}},
      {"cover", Settings(320, 200, CFitSource, 4, 4, 2, 1), {40, 30, 250, 170}},
      {"centred", Settings(128, 96, CCentred, 8, 8), {9, 9, 251, 99}},
      {"no native size", Settings(0, 0, CStretched), {100, 50, 108, 58}},
  };
  const TRect clips[] = {{0, 0, 300, 200},   {37, 11, 38, 12},   {-50, -40, 120, 90}, {150, 100, 400, 300},
                         {299, 0, 300, 200}, {0, 199, 300, 200}, {61, 23, 241, 177}};
  TBitmap32 reused[std::size(clips)];
  for (const auto &m : modes) {
    TBitmap32 full;
    {
      const TProcessorCountGuard serial(1);
      TPxRegionDarkenedPictures pictures;
      pictures.Reset(&picture);
      PxComposeRegionOverlay(pictures, m.Region, m.Settings, {0, 0, 300, 200}, full);
    }
    for (const int32_t threads : {1, 3, 8}) {
      const TProcessorCountGuard count(threads);
      for (size_t i = 0; i < std::size(clips); ++i) {
        const TRect &clip = clips[i];
        TPxRegionDarkenedPictures fresh;
        fresh.Reset(&picture);
        // The overlay of the same clip for the mode before: every pixel must be written again.
        TBitmap32 &part = reused[i];
        PxComposeRegionOverlay(threads == 3 ? shared : fresh, m.Region, m.Settings, clip, part);
        const TRect inside{std::max(clip.Left, 0), std::max(clip.Top, 0), std::min(clip.Right, 300),
                           std::min(clip.Bottom, 200)};
        ASSERT_EQ(part.Width(), inside.Width()) << m.Name << " " << clip;
        ASSERT_EQ(part.Height(), inside.Height()) << m.Name << " " << clip;
        EXPECT_TRUE(SamePixels(full, inside, part)) << m.Name << " " << clip << " on " << threads << " threads";
      }
    }
  }
  TBitmap32 empty;
  PxComposeRegionOverlay(shared, {0, 0, 300, 200}, Settings(0, 0, CStretched), {400, 0, 500, 10}, empty);
  EXPECT_TRUE(empty.Empty());
  TPxRegionDarkenedPictures none;
  PxComposeRegionOverlay(none, {0, 0, 300, 200}, Settings(0, 0, CStretched), {0, 0, 10, 10}, empty);
  EXPECT_TRUE(empty.Empty());
}

// The grey picture is opaque grey of the colour with L* 25 lower, the dim one the colour with L* 10 lower,
// both clamped at 0; pixels of a colour met before (and colours that share a slot of the table of recent
// answers) come out as if computed afresh, on any number of threads, whether a tile is made with both
// pictures or with one and the other later.  Only the tiles a part touches are made.
TEST(RegionOverlay, DarkenedPictures) {
  // Every blue for 64 reds and greens, then again backwards, some pixels with alpha 0; 300 x 140 leaves
  // narrow tiles at the right and bottom edges.
  TBitmap32 picture(300, 140);
  for (int32_t y = 0; y < 140; ++y)
    for (int32_t x = 0; x < 300; ++x) {
      const uint32_t rg = uint32_t(y % 64) * 4 * 0x10000u + (255 - uint32_t(y % 64) * 4) * 0x100u;
      picture.SetPixel(x, y, (x % 3 == 0 ? 0 : 0xFF000000u) | rg | uint32_t(y % 128 < 64 ? x % 256 : 255 - x % 256));
    }
  picture.SetPixel(0, 0, 0xFF000000);
  constexpr int32_t T = TPxRegionDarkenedPictures::CTileSize;
  static_assert(T == 64, "the tile counts below are for 64 x 64 tiles");
  for (const int32_t threads : {1, 8}) {
    const TProcessorCountGuard count(threads);
    TPxRegionDarkenedPictures pictures;
    pictures.Reset(&picture);
    // Tiles (1, 1) .. (2, 2) grey only, then (4, 2) dim only, then everything.
    pictures.Prepare({70, 70, 130, 130}, true, false);
    EXPECT_EQ(pictures.TilesMade(), 4);
    pictures.Prepare({299, 139, 400, 400}, false, true);
    EXPECT_EQ(pictures.TilesMade(), 5);
    pictures.Prepare({-10, -10, 1000, 1000}, true, true);
    EXPECT_EQ(pictures.TilesMade(), 2 * 5 * 3);
    int32_t wrong = 0;
    for (int32_t y = 0; y < 140; ++y)
      for (int32_t x = 0; x < 300; ++x) {
        TColor32 mono, dim;
        DarkenedByHand(picture.Pixel(x, y), mono, dim);
        if ((pictures.MonoPixel(x, y) != mono || pictures.DimPixel(x, y) != dim) && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << x << ", " << y << " on " << threads << " threads";
        // A run holds the pixels to the tile's edge.
        if (x % T == 0 &&
            pictures.MonoRun(x, y)[std::min(T, 300 - x) - 1] != pictures.MonoPixel(x + std::min(T, 300 - x) - 1, y))
          ADD_FAILURE() << "run at " << x << ", " << y;
      }
    EXPECT_EQ(pictures.MonoPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(pictures.DimPixel(0, 0), 0xFF000000u);
    // Reading past the picture or a tile not made is refused.
    EXPECT_THROW(pictures.MonoPixel(300, 0), Exception);
    pictures.Reset(&picture);
    EXPECT_THROW(pictures.DimPixel(0, 0), Exception);
  }
}

// Drag steps on a 200 x 100 picture, each from the same start with one point.
TEST(RegionDrag, HandlesFlipsMinimumMoveAndClamping) {
  struct TCase {
    const char *Name;
    int32_t Handle;
    TRect Start;
    int32_t X, Y;
    TRect Expected;
    int32_t ExpectedHandle;
    bool Changed;
  } cases[] = {
      {"top-left past the bottom becomes bottom-left", 1, {20, 20, 100, 60}, 40, 80, {40, 60, 100, 80}, 7, true},
      {"bottom-right past both edges becomes top-left", 9, {20, 20, 100, 60}, 10, 10, {10, 10, 20, 20}, 1, true},
      {"left past the right becomes right", 4, {20, 20, 100, 60}, 150, 30, {100, 20, 150, 60}, 6, true},
      {"top-right", 3, {20, 20, 100, 60}, 120, 5, {20, 5, 120, 60}, 3, true},
      {"top-middle keeps the sides", 2, {20, 20, 100, 60}, 0, 10, {20, 10, 100, 60}, 2, true},
      {"right edge stops 8 from the left", 6, {20, 20, 100, 60}, 23, 0, {20, 20, 28, 60}, 6, true},
      {"left edge stops 8 from the right", 4, {20, 20, 100, 60}, 99, 0, {92, 20, 100, 60}, 4, true},
      {"top edge stops 8 above the bottom", 2, {20, 20, 100, 60}, 0, 57, {20, 52, 100, 60}, 2, true},
      {"bottom edge stops 8 below the top", 8, {20, 20, 100, 60}, 0, 21, {20, 20, 100, 28}, 8, true},
      {"point outside the picture is clamped", 3, {20, 20, 100, 60}, 250, -30, {20, 0, 200, 60}, 3, true},
      {"bottom-left outside the picture", 7, {20, 20, 100, 60}, -9, 140, {0, 20, 100, 100}, 7, true},
      // Flips next to the picture's edge: the minimum holds, the other edge gives way.
      {"flip at the left edge keeps 8", 6, {3, 20, 100, 60}, 1, 0, {0, 20, 8, 60}, 4, true},
      {"flip at the bottom edge keeps 8", 2, {20, 20, 100, 97}, 0, 99, {20, 92, 100, 100}, 8, true},
      {"no change", 6, {20, 20, 100, 60}, 100, 77, {20, 20, 100, 60}, 6, false},
  };
  for (const TCase &c : cases) {
    TRect region = c.Start;
    TPxRegionDrag drag{c.Handle, 0, 0, c.Start};
    EXPECT_EQ(PxRegionDragStep(region, drag, c.X, c.Y, 200, 100), c.Changed) << c.Name;
    EXPECT_EQ(region, c.Expected) << c.Name;
    EXPECT_EQ(drag.Handle, c.ExpectedHandle) << c.Name;
    EXPECT_GE(region.Width(), PxMinRegionSide) << c.Name;
    EXPECT_GE(region.Height(), PxMinRegionSide) << c.Name;
  }

  // The move handle shifts the region by the mouse's way from the press and keeps it inside, whole.
  const struct {
    int32_t X, Y;
    TRect Expected;
  } moves[] = {{60, 45, {30, 25, 110, 65}},
               {0, 0, {0, 0, 80, 40}},
               {500, 500, {120, 60, 200, 100}},
               {50, 40, {20, 20, 100, 60}}};
  for (const auto &m : moves) {
    TRect region{20, 20, 100, 60};
    TPxRegionDrag drag{5, 50, 40, region};
    PxRegionDragStep(region, drag, m.X, m.Y, 200, 100);
    EXPECT_EQ(region, m.Expected) << m.X << ", " << m.Y;
    EXPECT_EQ(drag.Handle, 5);
  }
  // After the flip the handle goes on as bottom-left.
  TRect region{20, 20, 100, 60};
  TPxRegionDrag drag{1, 0, 0, region};
  PxRegionDragStep(region, drag, 40, 80, 200, 100);
  PxRegionDragStep(region, drag, 30, 90, 200, 100);
  EXPECT_EQ(region, (TRect{30, 60, 100, 90}));
  EXPECT_EQ(drag.Handle, 7);
}

TEST(RegionDrag, HandleHitBoxes) {
  // Frame corners (9, 19) and (100, 60): centre (54, 39).
  const struct {
    int32_t X, Y, Handle;
  } cases[] = {{9, 19, 1},   {13, 23, 1}, {14, 23, 0}, {54, 15, 2}, {100, 19, 3}, {5, 39, 4}, {54, 39, 5},
               {104, 43, 6}, {9, 60, 7},  {54, 64, 8}, {96, 56, 9}, {95, 56, 0},  {54, 50, 0}};
  for (const auto &c : cases)
    EXPECT_EQ(PxRegionHandleAt(9, 19, 100, 60, c.X, c.Y), c.Handle) << c.X << ", " << c.Y;
  // Overlapping boxes of a small frame: the lowest number wins.
  EXPECT_EQ(PxRegionHandleAt(0, 0, 9, 9, 4, 4), 1);
}

// The dialog: the picture at 1:1 within the margins, a drag with the mouse, and Esc returning the region
// as dragged.
TEST(RegionForm, DragsWithTheMouseAndEscReturnsTheRegionAsDragged) {
  TPxSource source;
  source.LoadFromPicture("noise", PictureOf(Noise(160, 120)));
  const std::unique_ptr<TRegionForm> form = CreateForm<TRegionForm>(&source);
  EXPECT_EQ(form->windowTitle().toStdString(), "Region");
  TPxSourceImage &view = *form->Image();
  EXPECT_EQ(view.Region(), (TRect{0, 0, 160, 120}));
  EXPECT_EQ(form->width(), 160 + 2 * form->GetUI().MarginX());
  EXPECT_EQ(form->height(), 120 + 2 * form->GetUI().MarginY());
  EXPECT_EQ(view.geometry(), form->rect());

  int32_t result = -1;
  std::vector<int32_t> handles;
  TModalScript script([&](TzorvShellBaseUIForm &AForm) {
    form->show();
    // Top-left handle from (10, 10) dragged to (30, 20), then the bottom-right one past the top-left.
    Drag(view, view.ImageToClient(QPoint(9, 9)), QPoint(30, 20));
    handles.push_back(view.DragHandle());
    SendMouse(view.viewport(), QEvent::MouseButtonPress, view.ImageToClient(QPoint(100, 90)));
    handles.push_back(view.DragHandle());
    SendMouse(view.viewport(), QEvent::MouseMove, view.ImageToClient(QPoint(20, 15)));
    handles.push_back(view.DragHandle());
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::SizeFDiagCursor);
    SendMouse(view.viewport(), QEvent::MouseButtonRelease, view.ImageToClient(QPoint(20, 15)));
    SendKey(&view, Qt::Key_Escape);
    result = AForm.ModalResult();
  });
  TRect region{10, 10, 100, 90};
  form->Execute(region, Settings(256, 192, CFitResult, 8, 8));
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(handles, (std::vector<int32_t>{0, 9, 1}));
  // (30, 20, 100, 90) after the first drag; the second flips twice and keeps 8 rows: (20, 12, 30, 20).
  EXPECT_EQ(region, (TRect{20, 12, 30, 20}));

  // Enter ends it the same way; a press beside every handle starts nothing.
  TModalScript enter([&](TzorvShellBaseUIForm &) {
    SendMouse(view.viewport(), QEvent::MouseButtonPress, view.ImageToClient(QPoint(60, 60)));
    EXPECT_FALSE(view.Dragging());
    SendKey(&view, Qt::Key_Return);
  });
  form->Execute(region, Settings(0, 0, CStretched));
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(region, (TRect{20, 12, 30, 20}));
}

// What is painted: the overlay of the visible part only, equal to the whole picture's overlay there,
// with the dashed frame and the handles inverted on it; scrolling recomposes only the new visible part.
TEST(RegionForm, PaintsTheOverlayOfTheVisiblePartOnly) {
  const TBitmap32 noise = Noise(1200, 900);
  TPxSource source;
  source.LoadFromPicture("noise", PictureOf(noise));
  const std::unique_ptr<TRegionForm> form = CreateForm<TRegionForm>(&source);
  form->show();
  form->resize(400, 300);
  QApplication::processEvents();
  TPxSourceImage &view = *form->Image();
  const TPxRegionOverlaySettings settings = Settings(256, 192, CFitResult, 8, 8);
  const TRect region{100, 80, 1100, 700};
  view.SetRegion(region);
  view.SetSettings(settings);
  ASSERT_TRUE(view.HorzVisible() && view.VertVisible());

  TBitmap32 full;
  {
    TPxRegionDarkenedPictures pictures;
    pictures.Reset(&noise);
    PxComposeRegionOverlay(pictures, region, settings, {0, 0, 1200, 900}, full);
  }
  for (const QPoint scroll : {QPoint(0, 0), QPoint(350, 200), QPoint(10000, 10000)}) {
    view.SetHorzPos(scroll.x());
    view.SetVertPos(scroll.y());
    view.UpdateOverlayBitmap();
    if (scroll.x() == 0) {
      // The first paint darkens the tiles the window touches (grey and dim at most), not the picture's
      // 19 x 15.
      const int32_t t = TPxRegionDarkenedPictures::CTileSize;
      const QSize client = view.viewport()->size();
      EXPECT_LE(view.DarkenedPictures().TilesMade(), 2 * (client.width() / t + 2) * (client.height() / t + 2));
    }
    const TRect visible = view.OverlayRect();
    const QSize client = view.viewport()->size();
    EXPECT_EQ(visible.Width(), client.width());
    EXPECT_EQ(visible.Height(), client.height());
    EXPECT_EQ(view.OverlayPicture().Width(), client.width());
    EXPECT_EQ(visible.Left, view.HorzPos());
    EXPECT_TRUE(SamePixels(full, visible, view.OverlayPicture())) << visible;

    // Away from the frame and handles the window shows the overlay; on them, the overlay inverted.
    const QImage &shown = view.OverlayBitmap();
    int32_t same = 0, inverted = 0, other = 0;
    for (int32_t y = 0; y < client.height(); ++y)
      for (int32_t x = 0; x < client.width(); ++x) {
        const QPoint p = view.ClientToImage(QPoint(x, y));
        const QRgb want = full.Pixel(p.x(), p.y()) & 0xFFFFFF, got = shown.pixel(x, y) & 0xFFFFFF;
        same += got == want;
        inverted += got == (want ^ 0xFFFFFF);
        other += got != want && got != (want ^ 0xFFFFFF);
      }
    EXPECT_EQ(other, 0);
    EXPECT_GT(same, client.width() * client.height() * 9 / 10);
    if (scroll.x() == 0) {
      // The frame's top line 6 pixels right of the corner (past the handle, inside the first dash).
      const QPoint c1 = view.ImageToClient(QPoint(region.Left - 1, region.Top - 1));
      EXPECT_EQ(shown.pixel(c1.x() + 6, c1.y()) & 0xFFFFFF,
                (full.Pixel(region.Left + 5, region.Top - 1) ^ 0xFFFFFF) & 0xFFFFFF);
      EXPECT_EQ(shown.pixel(c1.x() + 20, c1.y()) & 0xFFFFFF, full.Pixel(region.Left + 19, region.Top - 1) & 0xFFFFFF)
          << "a gap of the dashes";
      EXPECT_GT(inverted, 0);
    }
  }
}

namespace {

// A view whose composing fails as it would for a picture whose overlay does not fit in memory.
class TFailingSourceImage : public TPxSourceImage {
public:
  using TPxSourceImage::TPxSourceImage;
  std::function<void()> Fault;

protected:
  void ComposeOverlay(const TRect &AVisible) override {
    if (Fault)
      Fault();
    TPxSourceImage::ComposeOverlay(AVisible);
  }
};

} // namespace

// A failure while composing leaves the paint without crashing: the picture is painted without the
// overlay (frame and handles still on it), the error is shown once after the paint, and a new picture
// brings the overlay back.
TEST(RegionForm, AFailureWhilePaintingIsShownAndThePictureIsPaintedWithoutTheOverlay) {
  const TBitmap32 noise = Noise(160, 120);
  const struct {
    const char *Name;
    std::function<void()> Fault;
    std::string Message;
  } cases[] = {
      {"allocation", [] { throw std::bad_alloc(); }, std::bad_alloc().what()},
      {"error", [] { throw Exception("Picture too large"); }, "Picture too large"},
  };
  for (const auto &c : cases) {
    TCollectedErrors errors;
    TPxSource source;
    source.LoadFromPicture("noise", PictureOf(noise));
    TFailingSourceImage view(nullptr);
    view.SetSource(&source);
    view.SetSettings(Settings(256, 192, CFitResult, 8, 8));
    view.SetRegion({20, 10, 140, 100});
    view.resize(200, 150);
    view.Fault = c.Fault;
    view.grab();
    EXPECT_TRUE(view.OverlayFailed()) << c.Name;
    EXPECT_TRUE(errors.Messages.empty()) << c.Name << ": shown inside the paint";
    QApplication::processEvents();
    EXPECT_EQ(errors.Messages, std::vector<std::string>{c.Message}) << c.Name;

    const QImage &shown = view.OverlayBitmap();
    ASSERT_EQ(shown.size(), view.viewport()->size()) << c.Name;
    int32_t same = 0, inverted = 0, other = 0;
    for (int32_t y = 0; y < shown.height(); ++y)
      for (int32_t x = 0; x < shown.width(); ++x) {
        const QPoint p = view.ClientToImage(QPoint(x, y));
        if (p.x() < 0 || p.y() < 0 || p.x() >= 160 || p.y() >= 120)
          continue;
        const QRgb want = noise.Pixel(p.x(), p.y()) & 0xFFFFFF, got = shown.pixel(x, y) & 0xFFFFFF;
        same += got == want;
        inverted += got == (want ^ 0xFFFFFF);
        other += got != want && got != (want ^ 0xFFFFFF);
      }
    EXPECT_EQ(other, 0) << c.Name;
    EXPECT_GT(inverted, 0) << c.Name << ": the frame";
    EXPECT_GT(same, 160 * 120 * 9 / 10) << c.Name;

    view.SetRegion({30, 10, 140, 100});
    view.grab();
    QApplication::processEvents();
    EXPECT_EQ(errors.Messages.size(), 1u) << c.Name;
    view.Fault = nullptr;
    source.LoadFromPicture("noise", PictureOf(noise));
    view.grab();
    EXPECT_FALSE(view.OverlayFailed()) << c.Name;
    EXPECT_EQ(view.OverlayPicture().Width(), 160) << c.Name;
    EXPECT_EQ(errors.Messages.size(), 1u) << c.Name;
  }
}

// Through the real modal loop: Esc, sent once the loop runs, ends it with OK (a close after 10 s would
// end it with Cancel instead, so the test cannot hang).
TEST(RegionForm, EscEndsTheModalLoop) {
  TPxSource source;
  source.LoadFromPicture("noise", PictureOf(Noise(64, 48)));
  const std::unique_ptr<TRegionForm> form = CreateForm<TRegionForm>(&source);
  QTimer::singleShot(0, form.get(), [&] { SendKey(form->Image(), Qt::Key_Escape); });
  QTimer::singleShot(10000, form.get(), [&] { form->close(); });
  TRect region{8, 8, 40, 40};
  form->Execute(region, Settings(0, 0, CStretched));
  EXPECT_EQ(form->ModalResult(), mrOk);
  EXPECT_EQ(region, (TRect{8, 8, 40, 40}));
  EXPECT_FALSE(form->isVisible());
}

// A picture larger than the screen: the dialog opens with its frame inside the screen's available area
// (title bar and edges reachable) and the view scrolls to the rest of the picture.
TEST(RegionForm, ABigPictureOpensInsideTheAvailableScreenArea) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm window(store);
  window.show();
  QApplication::processEvents();
  window.Source().LoadFromPicture("big", PictureOf(Filled(3000, 2000, 0xFF406080u)));
  const QRect available = window.screen()->availableGeometry();
  ASSERT_LT(available.width(), 3000);
  ASSERT_LT(available.height(), 2000);
  QRect frame, client;
  QSize planned;
  bool scrolls = false;
  TModalScript script([&](TzorvShellBaseUIForm &AForm) {
    // Before it is shown (where a window manager adds its frame only then) the window leaves room for
    // the frame the style estimates.
    ASSERT_FALSE(AForm.isVisible());
    planned = AForm.size() + PxWindowFrameExtent(AForm);
    AForm.show();
    QApplication::processEvents();
    frame = AForm.frameGeometry();
    client = AForm.geometry();
    const TPxSourceImage &view = *static_cast<TRegionForm &>(AForm).Image();
    scrolls = view.HorzVisible() && view.VertVisible();
    AForm.close();
  });
  window.UpdateActions();
  window.FindAction("SelectRegion")->trigger();
  EXPECT_LE(planned.width(), available.width());
  EXPECT_LE(planned.height(), available.height());
  EXPECT_TRUE(frame.height() > client.height()) << "the frame is known";
  EXPECT_TRUE(available.contains(frame)) << frame.x() << ", " << frame.y() << " " << frame.width() << " x "
                                         << frame.height() << " in " << available.width() << " x "
                                         << available.height();
  EXPECT_TRUE(scrolls);
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(RegionForm, TheMainWindowCommandSetsTheSourceRegion) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm window(store);
  TPxAction *action = window.FindAction("SelectRegion");
  ASSERT_NE(action, nullptr);
  window.UpdateActions();
  EXPECT_FALSE(action->isEnabled());
  EXPECT_EQ(action->text().toStdString(), "&Select region...");
  EXPECT_EQ(action->shortcut(), QKeySequence("Ctrl+R"));

  window.Source().LoadFromPicture("noise", PictureOf(Noise(200, 150)));
  window.UpdateActions();
  EXPECT_TRUE(action->isEnabled());
  TModalScript script([&](TzorvShellBaseUIForm &AForm) {
    auto &form = static_cast<TRegionForm &>(AForm);
    form.show();
    TPxSourceImage &view = *form.Image();
    Drag(view, view.ImageToClient(QPoint(200, 150)), QPoint(120, 100));
    AForm.close();
  });
  action->trigger();
  EXPECT_EQ(window.Source().Region(), (TRect{0, 0, 120, 100}));
  EXPECT_TRUE(errors.Messages.empty());
}
