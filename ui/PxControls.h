// The settings controls of the panels: separator, label, delayed-change edits, combo boxes with related
// controls, image combo box, check box, button, track bar with its value box, bordered control and colour
// swatch.  Every control keeps a link to the conversion driver (SetDest).  Change events are plain
// callbacks taking the sender.  Main thread only.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zorvShellFormExControls.h"
#include "zorvShellLabel.h"

#include "PxObservers.h"

class TzorvShellUI;

// The change event of a control; the argument is the control that changed.
using TPxNotifyEvent = std::function<void(QWidget *ASender)>;

// The driver link every settings control carries (not owned).  SetDest does nothing for the current
// driver; otherwise it leaves the old driver's client list, joins the new one's and calls DestChanged.
// A driver being destroyed clears the link (DestFreed); the destructor leaves the client list.  The
// driver's notifications do nothing here; the palette views override them.
class TPxWantDest : public IPxWantDest, public IPxDestClient {
public:
  ~TPxWantDest() override;
  TPxDest *Dest() const { return FDest; }
  void SetDest(TPxDest *ADest) override;

  void DestSourceChanged(int32_t, const TBitmap32 *, bool) override {}
  void DestResultChanged(TPxSize64, int32_t, const TBitmap32 *, TPxBitmapList *, bool) override {}
  void DestPaletteChanged(TPxPalette256 *, int32_t, int32_t) override {}
  void DestFreed(TPxDest *ADest) override;

protected:
  virtual void DestChanged() {}

private:
  TPxDest *FDest = nullptr;
};

// A restartable one-shot delay.  The program's timers run on the Qt event loop; tests install a factory
// whose timers they fire by hand.
class TPxChangeTimer {
public:
  virtual ~TPxChangeTimer() = default;
  // (Re)starts the count from zero.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
};
using TPxChangeTimerFactory =
    std::function<std::unique_ptr<TPxChangeTimer>(int AIntervalMs, std::function<void()> ATick)>;
// Replaces the factory of timers created from now on; an empty function restores the Qt timers.
void PxSetChangeTimerFactory(TPxChangeTimerFactory AFactory);
// A stopped timer from the current factory; ATick runs once per elapsed start.
std::unique_ptr<TPxChangeTimer> PxCreateChangeTimer(int AIntervalMs, std::function<void()> ATick);

// A group caption across the panel: the centred caption between two lines.
class TPxSeparator : public TLabel, public TPxWantDest {
public:
  explicit TPxSeparator(QWidget *AParent = nullptr);
  // Width of the caption in pixels, from the last automatic sizing.
  int32_t TextWidth() const { return FTextWidth; }
  // Keeps Left, Top and Width; takes the caption's height and stores its width.
  void AdjustBounds() override;

protected:
  void paintEvent(QPaintEvent *AEvent) override;

private:
  int32_t FTextWidth = 0;
};

class TPxLabel : public TLabel, public TPxWantDest {
public:
  explicit TPxLabel(QWidget *AParent = nullptr) : TLabel(AParent) {}
};

// A single-line edit whose change event fires 2000 ms after the last change of its trimmed text, or at
// once when the focus leaves it, and only when the trimmed text differs from the one last seen.  Text
// set by the program counts as a change.
class TPxEdit : public TzorvShellEdit, public TPxWantDest {
public:
  static constexpr int ChangeDelayMs = 2000;
  explicit TPxEdit(QWidget *AParent = nullptr);
  ~TPxEdit() override;

  QString GetTrimmedText() const;
  void SetTrimmedText(const QString &AText);
  // Delivers a pending change now.
  void FireChange();
  bool ChangePending() const { return FChangePending; }
  bool TimerActive() const;

  TPxNotifyEvent OnChange;

protected:
  // The edit's own notification of a text change.
  virtual void TextChanged();
  void focusOutEvent(QFocusEvent *AEvent) override;
  void RestartTimer();
  void StopTimer();

  bool FChangePending = false;
  bool FSettingText = false;
  QString FLastText;

private:
  std::unique_ptr<TPxChangeTimer> FChangeTimer;
};

// An integer edit: the value is the trimmed text as a decimal number, or EmptyValue for an empty or
// non-numeric text, clamped to MinValue..MaxValue.  Values up to BlankThreshold show as an empty box.
// Only a change of the clamped value fires the change event; values set by the program never do.
class TPxIntEdit : public TPxEdit {
public:
  TPxIntEdit(QWidget *AParent, int32_t AMin, int32_t AMax);

  int32_t GetValue() const;
  void SetValue(int32_t AValue);
  int32_t MinValue() const { return FMinValue; }
  void SetMinValue(int32_t AValue) { FMinValue = AValue; }
  int32_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(int32_t AValue) { FMaxValue = AValue; }
  int32_t EmptyValue() const { return FEmptyValue; }
  void SetEmptyValue(int32_t AValue) { FEmptyValue = AValue; }
  int32_t BlankThreshold() const { return FBlankThreshold; }
  void SetBlankThreshold(int32_t AValue) { FBlankThreshold = AValue; }

protected:
  void TextChanged() override;
  void focusOutEvent(QFocusEvent *AEvent) override;

private:
  int32_t FLastValue = -1;
  int32_t FEmptyValue = 0;
  int32_t FMinValue;
  int32_t FBlankThreshold = -1;
  int32_t FMaxValue;
};

class TPxComboBox;

// A control enabled or disabled by the item a combo box shows; owned by the combo's list and dropped
// from it when its control is destroyed.
struct TPxComboBoxRelatedInfo {
  TPxComboBox *Combo;
  int32_t ItemIndex;
  QPointer<QWidget> Control;
  bool Invert;
  // Invert False: enabled exactly while ItemIndex is selected; True: exactly while it is not.
  void Apply() const;
};

// An owner-drawn drop-down list.  Items carry their value as item data.  The change event fires when the
// user picks an item (also the same one again) and when the program runs Change; related controls follow
// every change.
class TPxComboBox : public TzorvShellComboBox, public TPxWantDest {
public:
  explicit TPxComboBox(QWidget *AParent = nullptr);
  ~TPxComboBox() override;

  void AddRelated(int32_t AItemIndex, QWidget *AControl, bool AInvert);
  // Items are drawn without images.
  virtual int32_t GetItemImageIndex(int32_t) const { return -1; }
  // An item whose value is AValue.
  void AddValueItem(const QString &AText, int64_t AValue);
  // The value of the selected item, -1 when nothing is selected.
  int64_t SelectedValue() const;
  // Index of the first item of that value, -1 when none.
  int32_t IndexOfValue(int64_t AValue) const;
  // The change handling: the change event, then every related control in the order added.
  virtual void Change();
  void ApplyRelated();
  int32_t RelatedCount() const;

  TPxNotifyEvent OnChange;

private:
  std::vector<std::unique_ptr<TPxComboBoxRelatedInfo>> FRelated;
};

// An image combo box with the driver link; its images come from an icon list.
class TPxComboBoxEx : public TzorvShellComboBoxEx, public TPxWantDest {
public:
  explicit TPxComboBoxEx(QWidget *AParent = nullptr);
  // The change handling: the change event.
  virtual void Change();
  TPxNotifyEvent OnChange;
};

// Check box and button: the change event fires on a click.
class TPxCheckBox : public QCheckBox, public TPxWantDest {
public:
  explicit TPxCheckBox(QWidget *AParent = nullptr);
  TPxNotifyEvent OnClick;
};

class TPxButton : public QPushButton, public TPxWantDest {
public:
  explicit TPxButton(QWidget *AParent = nullptr);
  TPxNotifyEvent OnClick;
};

// A horizontal track bar with an integer box at its right that shows the position and moves the track
// bar when a value is typed (after the box's delay).  The box is owned by the track bar, lives in the
// track bar's parent and follows its position, size and enabled state.
class TPxTrackBar : public QSlider, public TPxWantDest {
public:
  TPxTrackBar(QWidget *AParent, int32_t AEmptyValue);
  ~TPxTrackBar() override;

  TPxIntEdit *ValueEdit() const { return FValueEdit; }
  int32_t EditGap() const { return FEditGap; }
  // Height one character height + 3, the box sized from the font and 5 characters wide.
  void UIChanged(TzorvShellUI &AUI);

  // Fires on every position change, by the user, the box or the program.
  TPxNotifyEvent OnChange;

protected:
  void sliderChange(SliderChange AChange) override;
  bool event(QEvent *AEvent) override;
  void moveEvent(QMoveEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;
  void changeEvent(QEvent *AEvent) override;

private:
  void PlaceEdit();
  void ValueEditChanged();

  // Guarded: the box lives among the parent's children, which the parent may free first.
  QPointer<TPxIntEdit> FValueEdit;
  int32_t FEditGap = 0;
  bool FChangingFromTrackBar = false;
  bool FChangingFromEdit = false;
};

// A control with an optional sunken border.
class TPxBorderControl : public QFrame {
public:
  enum TBorderStyle : uint8_t { bsNone, bsSingle };
  explicit TPxBorderControl(QWidget *AParent = nullptr);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle AValue);
  // Outer minus client size.
  QSize BorderSize() const;

private:
  TBorderStyle FBorderStyle = bsSingle;
};

// A colour swatch: filled with its colour while enabled, with the grey-text colour while disabled.
class TPxColorBox : public TPxBorderControl, public TPxWantDest {
public:
  explicit TPxColorBox(QWidget *AParent = nullptr);
  // The colour as $00RRGGBB.
  uint32_t GetRGB() const;
  void SetRGB(uint8_t AR, uint8_t AG, uint8_t AB);
  void SetColor(uint32_t ARGB);

protected:
  void paintEvent(QPaintEvent *AEvent) override;
  void changeEvent(QEvent *AEvent) override;

private:
  uint32_t FColor = 0;
};
