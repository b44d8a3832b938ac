/*
 * Shows the import dialog for a picture source that one or more engines can read, and gives back
 * the chosen picture, its palettes or both. A choice made in a control is stored in the current
 * engine or in the two pixel factors, and UpdateEngineView then decodes the picture again and
 * refills the preview, the option rows, the palette grid and the note. While the code itself sets
 * controls, FUpdateCount is above zero and the handlers that check it return at once. The preview
 * shows FResultBitmap by pointer, so it must let go of that bitmap before the bitmap is replaced,
 * moved out or destroyed. The save and copy commands decode afresh instead, which gives them the
 * engine's own bitmap and not the 32-bit preview.
 */
#include "LoadScrFormUnit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>

#include <algorithm>
#include <string>

#include "Classes.h"
#include "MainFormUnit.h"
#include "PxBitmaps.h"
#include "PxControls.h"
#include "PxImageViews.h"
#include "PxOptionTypes.h"
#include "PxPalette.h"
#include "PxPaletteControls.h"
#include "PxPaletteList.h"
#include "PxPicture.h"
#include "PxSaving.h"
#include "PxSourceEngines.h"
#include "ScopeExit.h"
#include "SysUtils.h"
#include "TBitmap32.h"
#include "zorvShellBaseExtension.h"
#include "zorvShellBaseExtensionFilters.h"
#include "zorvShellFormExControls.h"
#include "zorvShellLabel.h"

namespace {

// zlib's own default level (Z_DEFAULT_COMPRESSION): the dialog's PNG files are not squeezed to level 9
// as the result's are.
constexpr int CDefaultPngLevel = 6;
// The upper limit for the track bars, for the factors computed from an aspect ratio and for the
// values SetPixelFactor accepts.
constexpr int32_t CMaxPixelFactor = 8;

// The length is passed along, so a zero byte inside the text does not cut it short.
QString ToQ(const std::string &AText) {
  return QString::fromUtf8(AText.data(), static_cast<int>(AText.size()));
}

std::string ToStd(const QString &AText) {
  return AText.toUtf8().toStdString();
}

// A labelled row of the dialog enabled or disabled, its box emptied.
void SetRowEnabled(TLabel *ALabel, QComboBox *ABox, bool AEnabled) {
  ALabel->setEnabled(AEnabled);
  ABox->setEnabled(AEnabled);
  // An enabled row is emptied too, because UpdateEngineView adds the entries from scratch and they
  // would otherwise pile up with each refresh.
  ABox->clear();
}

} // namespace

// AEngines must hold at least one engine: the constructor ends by selecting engine 0. FEngine
// keeps a pointer to the chosen engine, so the engines have to live as long as the dialog.
TLoadScrForm::TLoadScrForm(QWidget *AOwner, TPxLoadSource &ASource, TPxSourceEngineList &AEngines)
    : TzorvShellCustomDialogForm(AOwner), FSource(ASource), FEngines(AEngines) {
  setWindowTitle(QStringLiteral("Import"));

  FPreview = new TPxSourceDestImage(this);

  // With a single engine there is nothing to choose: the label shows its description and no
  // FTypeBox is made. The layout code and TypeChanged test FTypeBox to tell the two cases apart.
  if (FEngines.Count() == 1) {
    FTypeLabel = new TLabel(this);
    FTypeLabel->SetCaption(ToQ(FEngines.GetEngine(0).Description));
    FTypeLabel->SetAutoSize(false);
    FTypeLabel->SetAlignment(taCenter);
  } else {
    FTypeLabel = new TLabel(this);
    FTypeLabel->SetCaption(QStringLiteral("Image &type:"));
    FTypeBox = new TzorvShellComboBox(this);
    for (int32_t i = 0; i < FEngines.Count(); ++i)
      FTypeBox->addItem(ToQ(FEngines.GetEngine(i).Description));
    FTypeBox->setCurrentIndex(0);
    FTypeBox->setMaxVisibleItems(std::max(1, FEngines.Count()));
    FTypeLabel->SetFocusControl(FTypeBox);
    // Qt sends activated for a choice by the user and not for setCurrentIndex, so selecting an
    // entry in code does not start another decode.
    connect(FTypeBox, &QComboBox::activated, this, [this] { Guarded([this] { TypeChanged(); }); });
  }

  FInfoLabel = new TLabel(this);
  FInfoLabel->SetAutoSize(false);
  FInfoLabel->SetAlignment(taCenter);

  FPixelAspectLabel = new TLabel(this);
  FPixelAspectLabel->SetCaption(QStringLiteral("Pixel aspect &ratio:"));
  FPixelAspectBox = new TPxPixelAspectRatioComboBox(this);
  FPixelAspectLabel->SetFocusControl(FPixelAspectBox);
  FPixelAspectBox->OnChange = [this](QWidget *) { Guarded([this] { PixelAspectChanged(); }); };

  // The label and track bar are passed by reference to pointer, so the lambda fills the members
  // themselves. OnChange is assigned after the call, which keeps the initial range and value from
  // being reported as a user's change.
  const auto makeTrackBar = [this](const char *ACaption, TLabel *&ALabel, TPxTrackBar *&ATrackBar) {
    ALabel = new TLabel(this);
    ALabel->SetCaption(QString::fromUtf8(ACaption));
    ATrackBar = new TPxTrackBar(this, 1);
    ATrackBar->setRange(1, CMaxPixelFactor);
    ATrackBar->setValue(1);
    ALabel->SetFocusControl(ATrackBar);
  };
  makeTrackBar("Pixel &width:", FPixelWidthLabel, FPixelWidthTrackBar);
  FPixelWidthTrackBar->OnChange = [this](QWidget *) {
    Guarded([this] { SetPixelWidth(FPixelWidthTrackBar->value()); });
  };
  makeTrackBar("Pixel &height:", FPixelHeightLabel, FPixelHeightTrackBar);
  FPixelHeightTrackBar->OnChange = [this](QWidget *) {
    Guarded([this] { SetPixelHeight(FPixelHeightTrackBar->value()); });
  };

  const auto makeBox = [this](const char *ACaption, TLabel *&ALabel, TzorvShellComboBox *&ABox) {
    ALabel = new TLabel(this);
    ALabel->SetCaption(QString::fromUtf8(ACaption));
    ABox = new TzorvShellComboBox(this);
    ALabel->SetFocusControl(ABox);
  };
  makeBox("P&alette:", FPaletteTypeLabel, FPaletteTypeBox);
  connect(FPaletteTypeBox, &QComboBox::activated, this, [this] { Guarded([this] { PaletteTypeChanged(); }); });
  makeBox("&Variant:", FVariantLabel, FVariantBox);
  connect(FVariantBox, &QComboBox::activated, this, [this] { Guarded([this] { VariantChanged(); }); });
  makeBox("&Calculation:", FCalculationLabel, FCalculationBox);
  connect(FCalculationBox, &QComboBox::activated, this, [this] { Guarded([this] { CalculationChanged(); }); });

  FPaletteGrid = new TPxDestPalette(this);
  FPaletteGrid->SetReadOnly(true);
  FPaletteGrid->SetFollowResult(false);

  FNoteLabel = new TLabel(this);
  // The note comes from the reader, so an ampersand in it is text and not a shortcut mark.
  FNoteLabel->SetShowAccelChar(false);
  FNoteLabel->SetWordWrap(true);
  FNoteLabel->SetAlignment(taCenter);
  FNoteLabel->setVisible(false);

  FSaveMenu = new QMenu(this);
  const auto addItem = [this](const char *AFormat, void (TLoadScrForm::*AClick)()) {
    // The ampersand lands before the first letter of the format, which gives the three items the
    // distinct shortcuts B, P and G.
    QAction *item = FSaveMenu->addAction(QStringLiteral("Save as &%1...").arg(QString::fromUtf8(AFormat)));
    connect(item, &QAction::triggered, this, [this, AClick] { (this->*AClick)(); });
    return item;
  };
  addItem("BMP", &TLoadScrForm::SaveBmpClick);
  addItem("PNG", &TLoadScrForm::SavePngClick);
  // This item is kept because UpdateEngineView enables or disables it with the colour depth of the
  // picture.
  FSaveGifItem = addItem("GIF", &TLoadScrForm::SaveGifClick);

  // Each button has a tag of its own, so that each is sized to its own caption.
  FCopyButton = AddButton("&Copy image", mrNone, false, false);
  FCopyButton->SetAlignLeft(true);
  FCopyButton->SetTag(1);
  // CopyImageClick catches its own exceptions, so the connection needs no Guarded here.
  connect(FCopyButton, &QPushButton::clicked, this, [this] { CopyImageClick(); });
  FSaveButton = AddButton("&Save image", mrNone, false, false);
  FSaveButton->SetAlignLeft(true);
  FSaveButton->SetTag(2);
  connect(FSaveButton, &QPushButton::clicked, this, [this] { SaveImageClick(); });
  // The result codes of the three import buttons are what ExecuteImport tells apart: mrOk takes
  // the picture, mrImportBoth the picture and the palette, mrImportPalette the palette alone.
  FImportButton = AddButton("&Import image", mrOk, true, false);
  FImportButton->SetTag(3);
  FImportBothButton = AddButton("Import image and palette", mrImportBoth, false, false);
  FImportBothButton->SetTag(4);
  FImportPaletteButton = AddButton("Import &palette", mrImportPalette, false, false);
  FImportPaletteButton->SetTag(5);
  FCancelButton = AddCancelButton({}, false, true);
  FCancelButton->SetTag(6);

  // This has to come last: it runs UpdateEngineView, which writes into the controls, the GIF menu
  // item and the import buttons created above.
  SelectEngine(&FEngines.GetEngine(0));
}

TLoadScrForm::~TLoadScrForm() {
  // FResultBitmap is a member and is destroyed before the base class deletes the child widgets, so
  // the preview would be left holding a dangling pointer.
  FPreview->SetPicture(nullptr);
}

// Runs a handler and shows a std::exception as a message over this form. Qt does not support
// exceptions that travel out of a handler through its event loop, so work that can throw goes
// through here.
template <class TCall> void TLoadScrForm::Guarded(TCall ACall) {
  try {
    ACall();
  } catch (const std::exception &e) {
    PxShowException(this, e);
  }
}

// Returns an empty result when the dialog is cancelled and also for mrImportPalette, where the
// palettes have already gone to the palette library. The picture returned is the one the preview
// showed, with the pixel factors applied, so it is not decoded again.
TPxImportedPicture TLoadScrForm::ExecuteImport() {
  const int32_t result = Execute();
  if (result != mrOk && result != mrImportBoth && result != mrImportPalette)
    return {};
  // Past the check above, a result other than mrOk is mrImportBoth or mrImportPalette, and both
  // want the palette.
  if (result != mrOk)
    ImportPalette();
  if (result == mrImportPalette || !FEngine)
    return {};
  FPreview->SetPicture(nullptr); // the picture leaves with the caller
  return {std::move(FResultBitmap), FEngine->EarlyEnd};
}

// ---- engine choice ----

void TLoadScrForm::SelectEngine(TPxSourceEngine *AEngine) {
  // activated also comes when the user picks the current entry again. Returning here then saves a
  // decode and keeps pixel factors set by hand, which ApplyPixelAspect would overwrite.
  if (AEngine == FEngine)
    return;
  FEngine = AEngine;
  FPreview->SetPicture(nullptr);
  FPicture.reset();
  FResultBitmap.reset();
  // The factors must be set before the view is updated, since the size text and the preview bitmap
  // are made with them.
  ApplyPixelAspect();
  UpdateEngineView();
}

void TLoadScrForm::ApplyPixelAspect() {
  // The raised count makes SetPixelFactor ignore the OnChange that setValue may cause below;
  // otherwise setting the first bar could start a decode before the second one is set.
  const auto update = PxCountScope(FUpdateCount);
  // A native pixel of a (width factor) : b (height factor) is repeated along the shorter side.  An
  // aspect index outside the table counts as square pixels.
  const uint8_t index =
      FEngine && FEngine->PixelAspect < PxPixelAspectCount ? FEngine->PixelAspect : PxSquarePixelAspect;
  const double a = PxPixelAspects[index].First;
  const double b = PxPixelAspects[index].Second;
  // One factor is always 1 and the other the rounded ratio. With a = 2 and b = 1 the height
  // becomes 2; with a = 1 and b = 2 the width becomes 2. Equal values take the second branch and
  // give 1 and 1, and a ratio of 10 is cut to 8.
  if (b < a) {
    FPixelWidth = 1;
    FPixelHeight = static_cast<int32_t>(std::clamp<int64_t>(Round(a / b), 1, CMaxPixelFactor));
  } else {
    FPixelWidth = static_cast<int32_t>(std::clamp<int64_t>(Round(b / a), 1, CMaxPixelFactor));
    FPixelHeight = 1;
  }
  FPixelWidthTrackBar->setValue(FPixelWidth);
  FPixelHeightTrackBar->setValue(FPixelHeight);
}

// Both factors are computed anew from the aspect ratio, so values set by hand on the track bars
// are lost.
void TLoadScrForm::SetPixelAspect(uint8_t AIndex) {
  if (!FEngine)
    return;
  FEngine->PixelAspect = AIndex;
  ApplyPixelAspect();
  UpdateEngineView();
}

void TLoadScrForm::SetPixelWidth(int32_t AValue) {
  SetPixelFactor(FPixelWidth, *FPixelWidthTrackBar, AValue);
}

void TLoadScrForm::SetPixelHeight(int32_t AValue) {
  SetPixelFactor(FPixelHeight, *FPixelHeightTrackBar, AValue);
}

// AFactor is FPixelWidth or FPixelHeight itself, so one body serves both bars. A value outside 1
// to 8 is ignored rather than clamped, and an unchanged one returns early to avoid a decode. The
// engine's PixelAspect stays as it is.
void TLoadScrForm::SetPixelFactor(int32_t &AFactor, TPxTrackBar &ATrackBar, int32_t AValue) {
  if (FUpdateCount != 0 || AValue < 1 || AValue > CMaxPixelFactor || AValue == AFactor)
    return;
  AFactor = AValue;
  {
    // The bar has to follow when the new value did not come from it; the raised count silences the
    // OnChange this may cause.
    const auto update = PxCountScope(FUpdateCount);
    ATrackBar.setValue(AValue);
  }
  UpdateEngineView();
}

// The one place where the dialog is brought in line with the engine and the factors; call it after
// changing either. The old picture is dropped first, so if decoding throws, the preview is empty
// instead of showing a picture that no longer matches the choices.
void TLoadScrForm::UpdateEngineView() {
  FPreview->SetPicture(nullptr);
  FPicture.reset();
  FResultBitmap.reset();
  if (!FEngine) {
    FInfoLabel->SetCaption(QStringLiteral("-"));
    SetRowEnabled(FPixelAspectLabel, FPixelAspectBox, false);
    SetRowEnabled(FPaletteTypeLabel, FPaletteTypeBox, false);
    SetRowEnabled(FVariantLabel, FVariantBox, false);
    SetRowEnabled(FCalculationLabel, FCalculationBox, false);
    FNoteLabel->setVisible(false);
    return;
  }
  TPxSourceEngine &engine = *FEngine;
  // The products are taken in 64 bits so that a large picture times a factor cannot overflow. A
  // 320 by 200 picture of 4 bits with the factors 2 and 1 reads "640x200x4".
  FInfoLabel->SetCaption(ToQ(std::to_string(int64_t{engine.Width} * FPixelWidth) + "x" +
                             std::to_string(int64_t{engine.Height} * FPixelHeight) + "x" +
                             std::to_string(engine.BitsPerPixel)));

  // The palette is read after decoding: readers fill it as they decode.
  FPicture = engine.GetBitmap();
  // An engine without a palette counts as 0 colours, which disables both palette imports and hides
  // the grid further down.
  const int32_t colors = engine.Palette ? engine.Palette->GetCount() : 0;
  // GIF holds at most 256 colours, that is 8 bits per pixel. The item is disabled as well when
  // nothing was decoded.
  FSaveGifItem->setEnabled(FPicture && FPicture->BitsPerPixel() <= 8);
  FImportBothButton->setEnabled(colors > 0);
  FImportPaletteButton->setEnabled(colors > 0);

  if (FPicture) {
    // The form owns this enlarged 32-bit copy; the preview merely points to it, and ExecuteImport
    // later hands it to the caller.
    FResultBitmap = std::make_unique<TBitmap32>(FPicture->ToBitmap32(FPixelWidth, FPixelHeight));
    FPreview->SetPicture(FResultBitmap.get());
  }

  // From here to the end the boxes are refilled, and the raised count keeps their change handlers
  // from calling this method again in the middle of it.
  const auto update = PxCountScope(FUpdateCount);
  int32_t aspects = 0;
  for (int32_t i = 0; i < PxPixelAspectCount; ++i)
    aspects += (engine.PixelAspects >> i) & 1;
  // Each set bit of PixelAspects offers the ratio with that index. The row is of use with at least
  // two of them: binary 101 counts 2 and enables it, binary 100 counts 1 and leaves it empty.
  SetRowEnabled(FPixelAspectLabel, FPixelAspectBox, aspects >= 2);
  if (aspects >= 2) {
    for (uint8_t i = 0; i < PxPixelAspectCount; ++i)
      if (engine.PixelAspects & (1u << i))
        FPixelAspectBox->AddAspectRatio(i);
    // The entry is chosen by ratio and not by position, because ratios that are not offered are
    // skipped: with binary 101 the second entry is ratio 2.
    FPixelAspectBox->SelectAspectRatio(engine.PixelAspect);
  }

  const bool types = engine.PaletteTypeCount() >= 2;
  SetRowEnabled(FPaletteTypeLabel, FPaletteTypeBox, types);
  if (types) {
    int32_t selected = -1;
    for (int32_t i = 0; i < engine.PaletteTypeCount(); ++i) {
      FPaletteTypeBox->addItem(ToQ(std::string(PaletteTypeDisplayName(engine.GetPaletteType(i)))));
      if (selected < 0 && engine.GetPaletteType(i) == engine.PaletteType)
        selected = i;
    }
    // The first type equal to the engine's is shown. If none matches, -1 leaves the box without a
    // selection, and PaletteTypeChanged ignores such an index.
    FPaletteTypeBox->setCurrentIndex(selected);
  }

  const bool variants = engine.PaletteVariantCount() >= 2;
  SetRowEnabled(FVariantLabel, FVariantBox, variants);
  if (variants) {
    for (int32_t i = 0; i < engine.PaletteVariantCount(); ++i)
      FVariantBox->addItem(ToQ(engine.GetPaletteVariant(i)));
    // Unlike the palette type, an unknown variant shows the first entry. This sets the box alone;
    // engine.PaletteVariant changes when the user picks an entry.
    FVariantBox->setCurrentIndex(0);
    for (int32_t i = 0; i < engine.PaletteVariantCount(); ++i)
      if (engine.GetPaletteVariant(i) == engine.PaletteVariant) {
        FVariantBox->setCurrentIndex(i);
        break;
      }
  }

  const bool models = engine.ColorModels == 3;
  SetRowEnabled(FCalculationLabel, FCalculationBox, models);
  if (models) {
    FCalculationBox->addItem(QStringLiteral("Standard"));
    FCalculationBox->addItem(QStringLiteral("Linear"));
    // The position in the box is the ColorModel value itself, 0 for Standard and 1 for Linear, so
    // the two entries must keep this order. Other values show no selection.
    FCalculationBox->setCurrentIndex(engine.ColorModel <= 1 ? engine.ColorModel : -1);
  }

  // Up to 16 colours in rows of 16 make one row of just those colours.
  const int32_t columns = std::max(engine.PaletteColumns, 1);
  if (colors <= 16 && columns == 16) {
    FPaletteGrid->SetColumns(colors);
    FPaletteGrid->SetRows(1);
  } else {
    FPaletteGrid->SetColumns(columns);
    // Rounds up so that a partly filled last row is counted: 20 colours in 16 columns give 35 / 16
    // = 2 rows. The lower limit of 1 for the columns prevents a division by zero.
    FPaletteGrid->SetRows((colors + columns - 1) / columns);
  }
  FPaletteGrid->SetPalette(engine.Palette.get());
  // PlacePaletteGrid asks isHidden to learn of this. isVisible would not do there, because it is
  // also false for a child of a dialog that is not on the screen yet.
  FPaletteGrid->setVisible(colors > 0);
  // The reader's note, then what it found of data that ends early (known once it has decoded).
  std::string note = engine.Note;
  // A line break separates the two texts only when the reader left a note of its own.
  if (!engine.EarlyEnd.empty())
    note += (note.empty() ? "" : "\n") + std::string("The picture was read from ") + engine.EarlyEnd;
  FNoteLabel->SetCaption(ToQ(note));
  FNoteLabel->setVisible(!note.empty());
  // The new columns, rows and note can change the sizes, so both are placed again without
  // arranging the whole dialog.
  PlacePaletteGrid();
}

void TLoadScrForm::TypeChanged() {
  const int index = FTypeBox ? FTypeBox->currentIndex() : -1;
  if (index >= 0 && index < FEngines.Count())
    SelectEngine(&FEngines.GetEngine(index));
}

void TLoadScrForm::PixelAspectChanged() {
  if (FUpdateCount != 0 || !FEngine || FPixelAspectBox->currentIndex() < 0)
    return;
  // GetAspectRatio gives the ratio's index, which can differ from the position in the box.
  SetPixelAspect(static_cast<uint8_t>(FPixelAspectBox->GetAspectRatio()));
}

void TLoadScrForm::PaletteTypeChanged() {
  if (FUpdateCount != 0 || !FEngine || FPaletteTypeBox->currentIndex() < 0)
    return;
  // The box was filled in the engine's order, so its position is the index of the type. The choice
  // is stored in the engine and is therefore still there when the user switches to another image
  // type and back.
  FEngine->PaletteType = FEngine->GetPaletteType(FPaletteTypeBox->currentIndex());
  UpdateEngineView();
}

void TLoadScrForm::VariantChanged() {
  if (FUpdateCount != 0 || !FEngine || FVariantBox->currentIndex() < 0)
    return;
  FEngine->PaletteVariant = FEngine->GetPaletteVariant(FVariantBox->currentIndex());
  UpdateEngineView();
}

void TLoadScrForm::CalculationChanged() {
  if (FUpdateCount != 0 || !FEngine || FCalculationBox->currentIndex() < 0)
    return;
  FEngine->ColorModel = static_cast<uint8_t>(FCalculationBox->currentIndex());
  UpdateEngineView();
}

// ---- pictures and palettes ----

std::unique_ptr<TPxBitmap> TLoadScrForm::GetScaledBitmap() {
  if (!FEngine)
    return nullptr;
  // Decodes again instead of using FResultBitmap: that one has 32 bits per pixel and could never
  // pass the GIF check of at most 8.
  std::unique_ptr<TPxBitmap> bitmap = FEngine->GetBitmap();
  // With both factors at 1 the decoded bitmap is returned as it is, without a copy. The result is
  // null when nothing could be decoded, so callers have to check it.
  if (bitmap && (FPixelWidth != 1 || FPixelHeight != 1))
    bitmap = bitmap->CreateScaledCopy(FPixelWidth, FPixelHeight);
  return bitmap;
}

void TLoadScrForm::ImportPalette() {
  if (!FEngine)
    return;
  TPxSourceEngine &engine = *FEngine;
  if (engine.PaletteVariantCount() < 2) {
    auto palette = std::make_unique<TPxPalette256>();
    // The library gets a copy and the engine keeps its own palette. The buttons that lead here are
    // enabled only when the engine's palette has at least one colour.
    palette->Assign(engine.Palette.get());
    palette->FilePath.clear();
    palette->FileName = engine.Name;
    PxPaletteLibrary().Add(std::move(palette));
    return;
  }
  // With two or more variants each one is added, not just the one chosen in the box. The variant's
  // name is appended to keep them apart: engine "X" with variants "A" and "B" gives "X A" and "X
  // B".
  for (int32_t i = 0; i < engine.PaletteVariantCount(); ++i) {
    auto palette = std::make_unique<TPxPalette256>();
    engine.SelectPaletteVariant(i, *palette);
    palette->FilePath.clear();
    palette->FileName = engine.Name + " " + engine.GetPaletteVariant(i);
    PxPaletteLibrary().Add(std::move(palette));
  }
}

void TLoadScrForm::SaveScaledBitmap(TPxPictureFormat AFormat, const std::string &AFileName) {
  std::unique_ptr<TPxBitmap> bitmap = GetScaledBitmap();
  if (!bitmap || !bitmap->Handle())
    throw Exception("There is no picture to save");
  // SaveClick makes the same check before asking for a name; this one covers the bitmap that is
  // really written, which has been decoded anew.
  if (AFormat == TPxPictureFormat::pfGIF && bitmap->BitsPerPixel() > 8)
    throw EWarning("Too many colors");
  // The conversion is done before the file is touched, so an exception from it leaves a file of
  // that name as it was.
  const TPxPicture picture = PxDIBToPicture(*bitmap->Handle());
  SaveFileSafely(AFileName, [&](TStream &AStream) {
    switch (AFormat) {
    case TPxPictureFormat::pfBMP: SaveBmpPicture(picture, AStream); break;
    case TPxPictureFormat::pfPNG: SavePngPicture(picture, AStream, CDefaultPngLevel); break;
    case TPxPictureFormat::pfGIF: SaveGifPicture(picture, AStream); break;
    }
  });
}

// ---- buttons and the save menu ----

void TLoadScrForm::CopyImageClick() {
  Guarded([this] {
    if (!FEngine)
      return;
    std::unique_ptr<TPxBitmap> bitmap = GetScaledBitmap();
    if (!bitmap)
      return;
    // The factors are 1 here because GetScaledBitmap has already applied them; passing them again
    // would enlarge the picture twice.
    const TBitmap32 picture = bitmap->ToBitmap32(1, 1);
    const QImage image(reinterpret_cast<const uchar *>(picture.Bits()), picture.Width(), picture.Height(),
                       picture.Width() * 4, QImage::Format_RGB32);
    // The QImage above only borrows the pixels of picture, which is gone when this handler ends.
    // copy gives the clipboard pixels of its own.
    QApplication::clipboard()->setImage(image.copy());
  });
}

void TLoadScrForm::SaveImageClick() {
  // popup returns at once, so the saving itself happens later, in the handler of the chosen menu
  // item.
  FSaveMenu->popup(FSaveButton->mapToGlobal(FSaveButton->rect().bottomLeft()));
}

TPxFileDialogRequest TLoadScrForm::MakeSaveDialog(const std::string &AExt) const {
  TzorvShellFilterArray filters;
  filters.AddExtension("*" + AExt);
  TPxFileDialogRequest request;
  request.Save = true;
  // Only a source that is a file has a folder to start in; for others the request's folder is left
  // unset.
  if (const auto *file = dynamic_cast<const TPxFileLoadSource *>(&FSource))
    request.Folder = ToQ(file->Folder());
  request.FileName = ToQ(PxChangeFileExt(FSource.FileName(), AExt));
  request.Filter = ToQ(filters.BuildQtFilter());
  // AExt must begin with a dot. The filter and the file name use it whole, while Qt expects the
  // default suffix without it: ".png" becomes "png".
  request.DefaultSuffix = ToQ(AExt.substr(1));
  return request;
}

std::string TLoadScrForm::RunSaveDialog(const std::string &AExt) {
  return ToStd(PxRunFileDialog(this, MakeSaveDialog(AExt)));
}

// The common path of the three save commands. Guarded surrounds the check, the file dialog and the
// writing, so a failure in any of them is shown to the user and the import dialog stays open.
void TLoadScrForm::SaveClick(TPxPictureFormat AFormat, const char *AExt) {
  Guarded([this, AFormat, AExt] {
    if (AFormat == TPxPictureFormat::pfGIF) {
      // Refused before the user picks a name.
      std::unique_ptr<TPxBitmap> bitmap = GetScaledBitmap();
      if (bitmap && bitmap->BitsPerPixel() > 8)
        throw EWarning("Too many colors");
    }
    const std::string name = RunSaveDialog(AExt);
    // An empty name means that no file was chosen, and nothing is written.
    if (!name.empty())
      SaveScaledBitmap(AFormat, name);
  });
}

void TLoadScrForm::SaveBmpClick() {
  SaveClick(TPxPictureFormat::pfBMP, ".bmp");
}
void TLoadScrForm::SavePngClick() {
  SaveClick(TPxPictureFormat::pfPNG, ".png");
}
void TLoadScrForm::SaveGifClick() {
  SaveClick(TPxPictureFormat::pfGIF, ".gif");
}

// ---- layout ----

int32_t TLoadScrForm::GetPreferredWidth() {
  return GetUI().CharWidths(150);
}

// Sets the sizes that depend on the font. ArrangeCustomControls then takes over the heights set
// here and changes mostly positions and widths, so a new control with a fixed height needs its
// line in this method.
void TLoadScrForm::UIChanged() {
  TzorvShellCustomDialogForm::UIChanged();
  TzorvShellUI &ui = GetUI();
  for (TPxTrackBar *trackBar : {FPixelWidthTrackBar, FPixelHeightTrackBar}) {
    trackBar->resize(ui.CharWidths(25), trackBar->height());
    trackBar->UIChanged(ui);
  }
  FPaletteGrid->SetCellSize(ui.CharWidth() + 2);
  // The two centred labels do not size themselves: one line of the font.
  const int32_t lineHeight = QFontMetrics(font()).height();
  // With a type box the label is sized by AdjustBounds during arranging, so its height is left
  // alone here.
  FTypeLabel->resize(FTypeLabel->width(), FTypeBox ? FTypeLabel->height() : lineHeight);
  FInfoLabel->resize(FInfoLabel->width(), lineHeight);
  // The casts give the list one common element type. FTypeBox is null with a single engine, hence
  // the test in the loop.
  for (QComboBox *box : {static_cast<QComboBox *>(FTypeBox), static_cast<QComboBox *>(FPixelAspectBox),
                         static_cast<QComboBox *>(FPaletteTypeBox), static_cast<QComboBox *>(FVariantBox),
                         static_cast<QComboBox *>(FCalculationBox)})
    if (box)
      box->resize(box->width(), box->sizeHint().height());
}

// Lays out two columns: the preview on the left, and on the right the rows from top to bottom,
// with labels starting at x0 and controls at x1. The right column is measured first and the
// preview gets the width that remains.
void TLoadScrForm::ArrangeCustomControls(TRect &ARect) {
  TzorvShellCustomDialogForm::ArrangeCustomControls(ARect);
  TzorvShellUI &ui = GetUI();
  const int32_t rowGap = ui.UnrelatedGapY();
  const int32_t smallRowGap = ui.LabelGapY();
  const int32_t labelGap = ui.LabelGapX();
  const int32_t columnGap = ui.UnrelatedGapX();

  for (TLabel *label :
       {FPixelAspectLabel, FPixelWidthLabel, FPixelHeightLabel, FPaletteTypeLabel, FVariantLabel, FCalculationLabel})
    label->AdjustBounds();
  if (FTypeBox)
    FTypeLabel->AdjustBounds();
  int32_t w = std::max({FPixelAspectLabel->width(), FPixelWidthLabel->width(), FPixelHeightLabel->width(),
                        FPaletteTypeLabel->width(), FVariantLabel->width()});
  if (FTypeBox)
    w = std::max(w, FTypeLabel->width());

  // Track bar and value box end at the right edge.
  const TPxTrackBar &track = *FPixelWidthTrackBar;
  // Worked from the right edge: with Right 800, a track of 150, a gap of 6 and a value box of 40,
  // x1 is 604. Labels 90 wide and a label gap of 6 then put x0 at 508.
  const int32_t x1 = ARect.Right - (track.width() + track.EditGap() + track.ValueEdit()->width());
  const int32_t x0 = x1 - w - labelGap;
  const int32_t right = ARect.Right;

  // At least one pixel remains in a narrow window. With x0 at 508, a column gap of 12 and Left 0
  // the preview is 496 wide, and at 4:3 it is 372 high.
  const int32_t previewWidth = std::max(x0 - columnGap - ARect.Left, 1);
  FPreview->setGeometry(ARect.Left, ARect.Top, previewWidth, std::max(MulDiv(previewWidth, 3, 4), 1));

  int32_t top = ARect.Top;
  if (FTypeBox) {
    FTypeLabel->move(x0, top);
    top += FTypeLabel->height() + smallRowGap;
    FTypeBox->setGeometry(x0, top, right - x0, FTypeBox->height());
    top += FTypeBox->height() + rowGap;
  } else {
    FTypeLabel->setGeometry(x0, top, right - x0, FTypeLabel->height());
    top += FTypeLabel->height() + rowGap;
  }
  FInfoLabel->setGeometry(x0, top, right - x0, FInfoLabel->height());
  top += FInfoLabel->height() + rowGap;
  FPixelAspectBox->setGeometry(x1, top, std::max(right - x1, 1), FPixelAspectBox->height());
  FPixelAspectLabel->move(x0, top + (FPixelAspectBox->height() - FPixelAspectLabel->height()) / 2);
  top += FPixelAspectBox->height() + rowGap;

  for (auto [label, trackBar] :
       {std::pair{FPixelWidthLabel, FPixelWidthTrackBar}, std::pair{FPixelHeightLabel, FPixelHeightTrackBar}}) {
    trackBar->move(x1, top);
    // Half the difference in height centres the label on its row; the taller control sets the step
    // to the next one.
    label->move(x0, top + (trackBar->height() - label->height()) / 2);
    top += trackBar->height() + rowGap;
  }
  for (auto [label, box] : {std::pair{FPaletteTypeLabel, FPaletteTypeBox}, std::pair{FVariantLabel, FVariantBox},
                            std::pair{FCalculationLabel, FCalculationBox}}) {
    box->setGeometry(x1, top, std::max(right - x1, 1), box->height());
    label->move(x0, top + (box->height() - label->height()) / 2);
    top += box->height() + rowGap;
  }
  // Must follow the rows, because the grid is placed by the positions of the palette type and
  // calculation boxes.
  PlacePaletteGrid();

  ARect.Bottom = FPreview->y() + FPreview->height() + rowGap;
}

// Centres the grid and the note below the calculation row, reading the column's edges from the
// controls already placed. UpdateEngineView also calls it, in the constructor even before the
// first layout; ArrangeCustomControls then repeats it with the final positions.
void TLoadScrForm::PlacePaletteGrid() {
  const int32_t left = FPaletteTypeLabel->x();
  const int32_t right = FPaletteTypeBox->x() + FPaletteTypeBox->width();
  const int32_t gap = GetUI().UnrelatedGapY();
  // Half the spare width goes to the left: a column from 508 to 800 and a grid 160 wide give 508 +
  // 132 / 2 = 574.
  FPaletteGrid->move(left + (right - left - FPaletteGrid->width()) / 2,
                     FCalculationBox->y() + FCalculationBox->height() + gap);
  // The note wraps within the column and is measured there (AdjustBounds), then centred.
  const int32_t top = FPaletteGrid->isHidden() ? FPaletteGrid->y() : FPaletteGrid->y() + FPaletteGrid->height() + gap;
  FNoteLabel->setGeometry(left, top, std::max(right - left, 1), FNoteLabel->height());
  FNoteLabel->AdjustBounds();
  FNoteLabel->move(left + (right - left - FNoteLabel->width()) / 2, top);
}

TPxImportedPicture PxExecuteImportDialog(QWidget *AOwner, TPxLoadSource &ASource, TPxSourceEngineList &AEngines) {
  // The form lives for this one call. The picture is moved out of it before it is destroyed, so
  // the result does not depend on the form.
  std::unique_ptr<TLoadScrForm> form = CreateForm<TLoadScrForm>(AOwner, ASource, AEngines);
  return form->ExecuteImport();
}
