// Paints a progress bar onto any painter without a progress-bar widget: with the widget style when one
// is open (UpdateTheme), else as a classic sunken bar of chunks.  Non-normal states are shown as tinted
// bars.  Main thread (paint handlers).
#pragma once

#include <QPointer>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <cstdint>

#include "Types.h"

class QImage;
class QPainter;
class QWidget;

// Progress states: 0 normal, 1 error, 2 paused, 3 partial.
enum TzorvShellProgressState : uint8_t { pbsNormal, pbsError, pbsPaused, pbsPartial };

class TzorvShellDrawProgressBar {
public:
  TzorvShellDrawProgressBar() = default;
  ~TzorvShellDrawProgressBar() { CloseTheme(); }
  TzorvShellDrawProgressBar(const TzorvShellDrawProgressBar &) = delete;
  TzorvShellDrawProgressBar &operator=(const TzorvShellDrawProgressBar &) = delete;

  // Re-opens the style for the window (after creation and after every style change); none when no
  // widget application runs.
  void UpdateTheme(QWidget *window);
  bool ThemeOpen() const { return FTheme != nullptr; }

  // Position is clamped to [min, max]; min >= max is drawn as min = max - 1.  The filled length is
  // truncated.  With doubleBuffered the bar is composed off-screen and copied in one step.
  void Draw(QPainter &dc, const TRect &rect, int32_t min, int32_t max, int32_t position, uint8_t state, bool horizontal,
            bool doubleBuffered, bool transparent);

protected:
  void OpenTheme(QWidget *window);
  void CloseTheme();

  // Chunk and gap lengths of the style's chunked fill; 0 draws one fill rectangle.
  int32_t FHorzChunkSize = 0;
  int32_t FHorzSpaceSize = 0;
  int32_t FVertChunkSize = 0;
  int32_t FVertSpaceSize = 0;

private:
  QStyleOptionProgressBar StyleOption(const TRect &rect, bool horizontal, int progress) const;
  void DrawThemed(QPainter &dc, const TRect &rect, double ratio, uint8_t state, bool horizontal);
  void DrawFillPart(QPainter &dc, const TRect &rect, bool horizontal);
  bool DrawTintedPart(QPainter &dc, const TRect &rect, uint8_t state, bool horizontal);

  QPointer<QStyle> FTheme;
  QPointer<QWidget> FWindow;
};

// The classic bar: a one-pixel sunken frame, the face colour inside, and chunks (two thirds of the inner
// height long, 2 pixels apart) in the highlight colour, red, yellow or blue for the states.  Whole chunks
// are drawn, so the last may reach beyond the filled length.
void DrawClassicProgressBar(QPainter &dc, const TRect &rect, double ratio, uint8_t state, bool horizontal);

// Turns the pixels into shades of the state's colour: grey = 0.3 R + 0.59 G + 0.11 B (rounded half to even,
// at most 255); error (grey, 0, 0), paused (grey, grey, 0), partial (0, 0, grey).  Alpha is kept.
void TintProgressImage(QImage &image, uint8_t state);
