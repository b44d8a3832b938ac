// The import dialog of native picture files: the user picks which of the accepting readers decodes the
// file (image type), its pixel aspect where the reader offers a choice, its palette type, palette variant
// and colour model, enlarges the picture by whole pixel factors, and imports the picture, the picture and its palette,
// or only the palette (into the palette library); the decoded picture can also be copied or saved as BMP, PNG or GIF.
// Main thread only (modal dialog).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PxSource.h"
#include "zorvShellDialogs.h"

class QAction;
class QComboBox;
class QMenu;
class TBitmap32;
class TLabel;
class TPxBitmap;
class TPxDestPalette;
class TPxLoadSource;
class TPxPixelAspectRatioComboBox;
class TPxSourceDestImage;
class TPxSourceEngine;
class TPxSourceEngineList;
class TPxTrackBar;
class TzorvShellComboBox;
struct TPxFileDialogRequest;
enum class TPxPictureFormat : uint8_t;

// Modal results of the import buttons besides mrOk ("&Import image") and mrCancel.
inline constexpr int32_t mrImportBoth = 100;
inline constexpr int32_t mrImportPalette = 101;

class TLoadScrForm : public TzorvShellCustomDialogForm {
public:
  // ASource is the file the user opened (its folder and name start the save dialogs) and AEngines the
  // readers that accepted it, ranked, at least one; both are not owned and outlive the dialog.  The first
  // engine is selected at once: its decoding errors leave the constructor.  Create with CreateForm.
  TLoadScrForm(QWidget *AOwner, TPxLoadSource &ASource, TPxSourceEngineList &AEngines);
  ~TLoadScrForm() override;

  // Shows the dialog modally.  "&Import image" hands the enlarged picture to the caller, with what its
  // reader said of data that ends early; "Import image and palette" first adds the engine's palette (or one
  // palette per variant) to the palette library; "Import &palette" adds only the palettes and returns no
  // picture; Cancel and closing return none.  An error of adding a palette passes on.
  TPxImportedPicture ExecuteImport();

  TPxSourceEngine *Engine() const { return FEngine; }
  // Makes AEngine (one of the list) current: the pixel factors follow its pixel aspect and the view is
  // rebuilt.  Nothing for the current engine.
  void SelectEngine(TPxSourceEngine *AEngine);
  // Sets the current engine's pixel aspect (an index of PxPixelAspects); the pixel factors start again from
  // it and the view is rebuilt.
  void SetPixelAspect(uint8_t AIndex);
  // The picture the current engine decoded, and that picture enlarged by the pixel factors (the preview).
  TPxBitmap *Picture() const { return FPicture.get(); }
  TBitmap32 *ResultBitmap() const { return FResultBitmap.get(); }
  int32_t PixelWidth() const { return FPixelWidth; }
  int32_t PixelHeight() const { return FPixelHeight; }
  void SetPixelWidth(int32_t AValue);
  void SetPixelHeight(int32_t AValue);
  // A new decoded picture enlarged by the pixel factors (what copying and saving write); nullptr without
  // an engine or when the engine decodes nothing.  The caller owns it.
  std::unique_ptr<TPxBitmap> GetScaledBitmap();
  // Adds the current engine's palette to the palette library, named after the opened file; with two or
  // more variants one palette per variant, named the file's name, a blank and the variant's name.
  void ImportPalette();
  // Writes GetScaledBitmap as a picture file (PNG with the "Software" text chunk at zlib's default
  // compression level).  A GIF of more than 8 bits per pixel raises the warning "Too many colors".
  void SaveScaledBitmap(TPxPictureFormat AFormat, const std::string &AFileName);

  // The handlers of the controls; each shows its errors in the library's message box (PxShowException).
  void TypeChanged();
  void PixelAspectChanged();
  void PaletteTypeChanged();
  void VariantChanged();
  void CalculationChanged();
  void CopyImageClick();
  void SaveImageClick();
  void SaveBmpClick();
  void SavePngClick();
  void SaveGifClick();

  TPxSourceDestImage *Preview() const { return FPreview; }
  TLabel *TypeLabel() const { return FTypeLabel; }
  // nullptr when only one engine accepted the file.
  TzorvShellComboBox *TypeBox() const { return FTypeBox; }
  TLabel *InfoLabel() const { return FInfoLabel; }
  // Enabled and filled only while the engine offers two or more pixel aspects.
  TLabel *PixelAspectLabel() const { return FPixelAspectLabel; }
  TPxPixelAspectRatioComboBox *PixelAspectBox() const { return FPixelAspectBox; }
  TLabel *PixelWidthLabel() const { return FPixelWidthLabel; }
  TPxTrackBar *PixelWidthTrackBar() const { return FPixelWidthTrackBar; }
  TLabel *PixelHeightLabel() const { return FPixelHeightLabel; }
  TPxTrackBar *PixelHeightTrackBar() const { return FPixelHeightTrackBar; }
  TLabel *PaletteTypeLabel() const { return FPaletteTypeLabel; }
  TzorvShellComboBox *PaletteTypeBox() const { return FPaletteTypeBox; }
  TLabel *VariantLabel() const { return FVariantLabel; }
  TzorvShellComboBox *VariantBox() const { return FVariantBox; }
  TLabel *CalculationLabel() const { return FCalculationLabel; }
  TzorvShellComboBox *CalculationBox() const { return FCalculationBox; }
  TPxDestPalette *PaletteGrid() const { return FPaletteGrid; }
  // The current engine's Note, centred and wrapped below the palette grid; hidden when it has none.
  TLabel *NoteLabel() const { return FNoteLabel; }
  QMenu *SaveMenu() const { return FSaveMenu; }
  QAction *SaveGifItem() const { return FSaveGifItem; }
  TzorvShellDialogButton *CopyButton() const { return FCopyButton; }
  TzorvShellDialogButton *SaveButton() const { return FSaveButton; }
  TzorvShellDialogButton *ImportButton() const { return FImportButton; }
  TzorvShellDialogButton *ImportBothButton() const { return FImportBothButton; }
  TzorvShellDialogButton *ImportPaletteButton() const { return FImportPaletteButton; }
  TzorvShellDialogButton *CancelButton() const { return FCancelButton; }

protected:
  // 150 average character widths.
  int32_t GetPreferredWidth() override;
  void UIChanged() override;
  // The preview on the left, 3/4 as high as wide; the labelled controls in a column on its right, the
  // palette grid below them; the buttons come below the preview.
  void ArrangeCustomControls(TRect &ARect) override;

private:
  void UpdateEngineView();
  // The pixel factors from the current engine's pixel aspect, with their track bars.
  void ApplyPixelAspect();
  // Stores a pixel factor changed by the user or a caller, moves its track bar, rebuilds the view.
  void SetPixelFactor(int32_t &AFactor, TPxTrackBar &ATrackBar, int32_t AValue);
  // The palette grid and, below it, the note.
  void PlacePaletteGrid();
  // A save dialog for files of AExt (with its dot) in the opened file's folder, named like it.
  TPxFileDialogRequest MakeSaveDialog(const std::string &AExt) const;
  // Runs it (PxRunFileDialog); the chosen file name, or "" when it was cancelled.
  std::string RunSaveDialog(const std::string &AExt);
  void SaveClick(TPxPictureFormat AFormat, const char *AExt);
  template <class TCall> void Guarded(TCall ACall);

  TPxLoadSource &FSource;
  TPxSourceEngineList &FEngines;
  TPxSourceEngine *FEngine = nullptr;
  std::unique_ptr<TPxBitmap> FPicture;
  std::unique_ptr<TBitmap32> FResultBitmap;
  // Above 0 while the dialog fills its own controls (PxCountScope): change handlers do nothing then.
  int32_t FUpdateCount = 0;
  int32_t FPixelWidth = 1;
  int32_t FPixelHeight = 1;

  TPxSourceDestImage *FPreview = nullptr;
  TLabel *FTypeLabel = nullptr;
  TzorvShellComboBox *FTypeBox = nullptr;
  TLabel *FInfoLabel = nullptr;
  TLabel *FPixelAspectLabel = nullptr;
  TPxPixelAspectRatioComboBox *FPixelAspectBox = nullptr;
  TLabel *FPixelWidthLabel = nullptr;
  TPxTrackBar *FPixelWidthTrackBar = nullptr;
  TLabel *FPixelHeightLabel = nullptr;
  TPxTrackBar *FPixelHeightTrackBar = nullptr;
  TLabel *FPaletteTypeLabel = nullptr;
  TzorvShellComboBox *FPaletteTypeBox = nullptr;
  TLabel *FVariantLabel = nullptr;
  TzorvShellComboBox *FVariantBox = nullptr;
  TLabel *FCalculationLabel = nullptr;
  TzorvShellComboBox *FCalculationBox = nullptr;
  TPxDestPalette *FPaletteGrid = nullptr;
  TLabel *FNoteLabel = nullptr;
  QMenu *FSaveMenu = nullptr;
  QAction *FSaveGifItem = nullptr;
  TzorvShellDialogButton *FCopyButton = nullptr;
  TzorvShellDialogButton *FSaveButton = nullptr;
  TzorvShellDialogButton *FImportButton = nullptr;
  TzorvShellDialogButton *FImportBothButton = nullptr;
  TzorvShellDialogButton *FImportPaletteButton = nullptr;
  TzorvShellDialogButton *FCancelButton = nullptr;
};

// The open picture's import hook (TPxSource::OnImport): the dialog over AOwner, run once.
TPxImportedPicture PxExecuteImportDialog(QWidget *AOwner, TPxLoadSource &ASource, TPxSourceEngineList &AEngines);
