// The library's label: a widget that paints its caption itself, sizes itself to it (AutoSize), shortens
// it with an ellipsis when it does not fit, and gives the focus to FocusControl on its accelerator key.
// Main thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

class QPainter;

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };
enum TEllipsisPosition : uint8_t { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };

// Text-drawing flags of the label, with the values of the Windows DrawText flags they stand for.
inline constexpr uint32_t DT_LEFT = 0x0;
inline constexpr uint32_t DT_CENTER = 0x1;
inline constexpr uint32_t DT_RIGHT = 0x2;
inline constexpr uint32_t DT_WORDBREAK = 0x10;
inline constexpr uint32_t DT_SINGLELINE = 0x20;
inline constexpr uint32_t DT_EXPANDTABS = 0x40;
inline constexpr uint32_t DT_CALCRECT = 0x400;
inline constexpr uint32_t DT_NOPREFIX = 0x800;
inline constexpr uint32_t DT_PATH_ELLIPSIS = 0x4000;
inline constexpr uint32_t DT_END_ELLIPSIS = 0x8000;
inline constexpr uint32_t DT_WORD_ELLIPSIS = 0x40000;
inline constexpr uint32_t DT_HIDEPREFIX = 0x100000;

class TLabel : public QWidget {
  Q_OBJECT
public:
  // 65 x 17 pixels, AutoSize and ShowAccelChar on, transparent.
  explicit TLabel(QWidget *parent = nullptr);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString &caption);

  QWidget *FocusControl() const { return FFocusControl; }
  void SetFocusControl(QWidget *control) { FFocusControl = control; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  bool AutoSize() const { return FAutoSize; }
  // Also sets EllipsisPosition to none and adjusts the bounds.
  void SetAutoSize(bool value);
  int32_t GlowSize() const { return FGlowSize; }
  void SetGlowSize(int32_t value);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool value);
  // Whether the style currently underlines accelerators.
  bool ShowAccelCue() const { return FShowAccelCue; }
  TEllipsisPosition EllipsisPosition() const { return FEllipsisPosition; }
  // Also switches AutoSize off (without adjusting the bounds).
  void SetEllipsisPosition(TEllipsisPosition value);
  bool Transparent() const { return !testAttribute(Qt::WA_OpaquePaintEvent); }
  void SetTransparent(bool value);

  // The text to draw; the base gives the caption.
  virtual QString GetLabelText() const;
  // Sizes an auto-sized label to its text; a right-aligned one keeps its right edge.
  virtual void AdjustBounds();
  // Draws the text into rect with DT_ flags, or with DT_CALCRECT only measures it into rect (painter
  // may then be null).
  virtual void DoDrawText(QPainter *painter, QRect &rect, uint32_t flags);

protected:
  bool event(QEvent *event) override;
  void changeEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  void UpdateShortcut();

  QString FCaption;
  QPointer<QWidget> FFocusControl;
  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = true;
  int32_t FGlowSize = 0;
  TTextLayout FLayout = tlTop;
  bool FWordWrap = false;
  bool FShowAccelChar = true;
  bool FShowAccelCue = true;
  TEllipsisPosition FEllipsisPosition = epNone;
  int FShortcutId = 0;
};
