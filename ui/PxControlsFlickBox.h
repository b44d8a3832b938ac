// The flicker preview: a box laid exactly over the result picture that shows the result's frames one
// after the other, one frame per display refresh, as the target machine shows them.  Main thread only.
//
// Qt widgets paint on the main thread alone, so the frames are paced by a precise timer at the display's
// refresh rate (QScreen) instead of by a high-priority thread waiting for each composed display frame.
// Where the display reports no refresh rate the preview is not offered.
#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TPxBitmap32List;
class TPxBitmapList;
class TPxFlickBox;

// The display's refresh rate in Hz: the override when one is set, else the primary screen's; 0 without
// a screen.
double PxDisplayRefreshRate();
// Replaces what the screen reports, process-wide (tests; 0 = a display that cannot pace frames);
// std::nullopt goes back to the screen.
void PxOverrideDisplayRefreshRate(std::optional<double> AHz);
// True when frames can be paced by the display refresh (the flicker preview is offered only then).
bool DwmFlushAvailable();

// Paces one flick box: every refresh period, measured from its start, it asks the box for its next
// frame.  Late ticks skip the refreshes they missed instead of catching up in a burst.  Runs on the
// main thread's event loop; destroying it stops it.
class TPxFlickeringThread : public QObject {
public:
  // ARefreshRate: Hz, above 0.
  TPxFlickeringThread(TPxFlickBox &ABox, double ARefreshRate);
  ~TPxFlickeringThread() override;
  std::chrono::nanoseconds Period() const { return FPeriod; }

private:
  void Tick();
  void ScheduleNext();

  TPxFlickBox &FBox;
  QTimer FTimer;
  std::chrono::nanoseconds FPeriod;
  std::chrono::steady_clock::time_point FStart;
  int64_t FRefreshes = 0;
};

// The frames at the displayed size; their pacer runs while the box is shown.  Mouse events pass through
// to the view below, so the view's double click, wheel and pop-up menu keep working over the box.
class TPxFlickBox : public QWidget {
public:
  // AWidth x AHeight: the displayed picture before zoom; AFrames: the driver's frames (copied, not
  // taken over); AZoom: the integer zoom (values below 1 count as 1).  A frame of exactly AWidth x
  // AHeight is enlarged by pixel repetition, any other size is stretched to the box.
  TPxFlickBox(QWidget *AParent, int32_t AWidth, int32_t AHeight, const TPxBitmapList &AFrames, int32_t AZoom);
  ~TPxFlickBox() override;

  int32_t FrameCount() const;
  const TPxBitmap32List &Frames() const { return *FFrames; }
  // The frame shown now, -1 before the first refresh.
  int32_t CurrentFrame() const { return FCurrent; }
  // One refresh: shows the next frame in order (wrapping to the first) and paints it at once.
  void ShowNextFrame();
  // Stops the pacer, if any.
  void StopThread();
  const TPxFlickeringThread *Thread() const { return FThread.get(); }

protected:
  void paintEvent(QPaintEvent *AEvent) override;
  void showEvent(QShowEvent *AEvent) override;
  void hideEvent(QHideEvent *AEvent) override;

private:
  void StartThread();

  std::unique_ptr<TPxBitmap32List> FFrames;
  std::vector<QImage> FImages; // views of FFrames' pixels, for painting
  std::unique_ptr<TPxFlickeringThread> FThread;
  int32_t FIndex = 0;
  int32_t FCurrent = -1;
};
