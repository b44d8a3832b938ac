/*
 * Drives the import dialog without a user, mostly over fake reader engines that decode a
 * predictable pattern, and for the last tests through the main window with real files. A test
 * fills in an offer, a fake file turns the offers into engines, and the dialog built on them
 * decodes the first one in its constructor. The tests then set a control and emit its signal by
 * hand, because Qt does not emit activated for a change made from code. Modal and file dialogs are
 * answered by scoped helpers that swap a process-wide runner. The palette library is process-wide
 * too and keeps its entries from test to test, so counts in it are compared before and after.
 */
#include "LoadScrFormUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>

#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes.h"
#include "MainFormUnit.h"
#include "PxBitmaps.h"
#include "PxControls.h"
#include "PxImageViews.h"
#include "PxPalette.h"
#include "PxPaletteControls.h"
#include "PxPaletteList.h"
#include "PxPicture.h"
#include "PxSaving.h"
#include "PxSettingsStore.h"
#include "PxSource.h"
#include "PxSourceEngines.h"
#include "TBitmap32.h"
#include "TempFolder.h"
#include "UiTestSupport.h"
#include "zorvShellBaseExtension.h"
#include "zorvShellFormExControls.h"
#include "zorvShellLabel.h"

namespace {

// What a fake reader offers.
struct TFakeOffer {
  std::string Description = "Fake 16x8x4 image";
  int32_t Width = 16;
  int32_t Height = 8;
  int32_t Bits = 4; // 1, 4, 8 (indexed through the palette) or 24
  // The number of palette entries that decoding adds. With 0 the palette stays empty, which the
  // tests combine with 24 bits to stand for a picture that has no palette at all.
  int32_t Colors = 16;
  int32_t Columns = 16;
  // An index into the table of pixel aspects, not a ratio: in the tests 10 is "1:1", 17 is "2:1"
  // and 0 is "1:2.4". An index past the table's end counts as square pixels.
  uint8_t Aspect = 10;
  uint32_t Aspects = 0; // the pixel aspects offered
  std::vector<TPxPaletteType> Types;
  std::vector<std::string> Variants;
  // Two bits, one for each colour model. With 1 or 2 there is a single model and so nothing to
  // choose, while 3 offers both and enables the calculation box.
  uint8_t Models = 0;
  bool Fails = false; // decoding raises, as a reader does on a damaged file
  std::string Note;
  std::string EarlyEnd; // what decoding finds, as a reader of a file cut short does
};

// Needed because the engine's base constructor takes a class object. The tests build their engines
// directly, so Create has nothing to make and returns null.
class TFakeClass final : public TPxSourceEngineClass {
public:
  std::string_view ClassName() const override { return "fake"; }
  uint8_t CanOpen(TPxLoadSource &) const override { return 1; }
  std::unique_ptr<TPxSourceEngine> Create(TPxLoadSource &) const override { return nullptr; }
};
const TFakeClass CFakeClass;

// Decodes a pattern picture; like the real readers it fills its palette while decoding, from the chosen
// palette type and colour model, so that a change of either shows in the colours.
class TFakeEngine final : public TPxSourceEngine {
public:
  // Copies the offer, so a test may pass a temporary one or change its own afterwards without
  // affecting the engine. The fields set here are public, and tests overwrite some of them before
  // the dialog is built to choose its starting state.
  TFakeEngine(TPxLoadSource &ASource, const TFakeOffer &AOffer) : TPxSourceEngine(CFakeClass, ASource), FOffer(AOffer) {
    Description = AOffer.Description;
    Width = AOffer.Width;
    Height = AOffer.Height;
    BitsPerPixel = AOffer.Bits;
    PaletteColumns = AOffer.Columns;
    PixelAspect = AOffer.Aspect;
    PixelAspects = AOffer.Aspects;
    PaletteTypes = AOffer.Types;
    // The last type starts as the chosen one. With three types the dialog must therefore show row
    // 2, which a box that merely stayed on its first row would not.
    if (!PaletteTypes.empty())
      PaletteType = PaletteTypes.back();
    for (size_t i = 0; i < AOffer.Variants.size(); ++i)
      AddPaletteVariant(AOffer.Variants[i], static_cast<int32_t>(i));
    ColorModels = AOffer.Models;
    Note = AOffer.Note;
  }

  // Counts each call, failed ones included, so that tests can tell how often a control caused a
  // decode. The palette is filled before the bitmap is made, since the indexed bitmaps are
  // constructed with a pointer to it.
  std::unique_ptr<TPxBitmap> GetBitmap() override {
    ++Decodes;
    // Raised before the palette and EarlyEnd are touched, so a failing engine leaves both as they
    // were.
    if (FOffer.Fails)
      throw Exception("The screen is damaged");
    EarlyEnd = FOffer.EarlyEnd;
    // Without this a second decode would append to the colours of the first, and the grid's count
    // would grow with each choice in the dialog.
    Palette->Clear();
    // Red carries the palette type and green the colour model. Entry 1 has red 3 + PaletteType,
    // and with model 1 each entry has green 100, so a test can read from one colour which settings
    // the decode used.
    for (int32_t i = 0; i < FOffer.Colors; ++i)
      Palette->AddRGB(static_cast<uint8_t>(i * 3 + PaletteType), static_cast<uint8_t>(ColorModel * 100), 7);
    std::unique_ptr<TPxBitmap> bitmap;
    switch (FOffer.Bits) {
    case 1: bitmap = std::make_unique<TPxBitmap1>(Width, Height, Palette.get()); break;
    case 4: bitmap = std::make_unique<TPxBitmap4>(Width, Height, Palette.get()); break;
    case 8: bitmap = std::make_unique<TPxBitmap8>(Width, Height, Palette.get()); break;
    default: bitmap = std::make_unique<TPxBitmap24>(Width, Height); break;
    }
    // Indexed pixels run diagonally through the palette: with 16 colours pixel (1, 0) has index 1
    // and pixel (15, 1) wraps to 0. The max keeps the modulo from dividing by zero when an indexed
    // offer has no colours.
    for (int32_t y = 0; y < Height; ++y)
      for (int32_t x = 0; x < Width; ++x)
        bitmap->SetPixel(x, y, FOffer.Bits == 24 ? (x << 16 | y << 8 | 0x40) : (x + y) % std::max(FOffer.Colors, 1));
    return bitmap;
  }

  // Variant i has i + 1 grey levels.
  void SelectPaletteVariant(int32_t AIndex, TPxPalette256 &APalette) override {
    // The palette passed in is replaced, not extended. Index 0 leaves one entry, black, and index
    // 1 leaves two, grey 0 and grey 40, so the number of entries tells which variant was selected.
    APalette.Clear();
    for (int32_t i = 0; i <= AIndex; ++i)
      APalette.AddRGB(static_cast<uint8_t>(40 * i), static_cast<uint8_t>(40 * i), static_cast<uint8_t>(40 * i));
  }

  int Decodes = 0;

private:
  TFakeOffer FOffer;
};

// The bytes of an opened file "pic.scr" and the engines that accepted it (freed before the source).
class TFakeFile {
  // Must stay declared before FSource, which is constructed from this array. Members are
  // initialised in the order of their declaration, whatever the constructor's list says.
  const uint8_t FBytes[4] = {1, 2, 3, 4};
  TPxMemoryLoadSource FSource;

public:
  explicit TFakeFile(const std::vector<TFakeOffer> &AOffers) : FSource("pic.scr", FBytes, 4, false) {
    for (const TFakeOffer &offer : AOffers)
      Engines.Add(std::make_unique<TFakeEngine>(FSource, offer));
  }
  // The static cast holds because the constructor adds nothing but TFakeEngine objects. AIndex
  // follows the order of the offers.
  TFakeEngine &Engine(int32_t AIndex) { return static_cast<TFakeEngine &>(Engines.GetEngine(AIndex)); }
  TPxLoadSource &Source() { return FSource; }
  // Must stay the last data member: members are destroyed in reverse order, which is how the
  // engines go while the source they were given still exists.
  TPxSourceEngineList Engines;
};

// The dialog works on the engines inside AFile and decodes the first while it is constructed, so
// an exception from that engine leaves this function. Declare the file before the dialog, so that
// the dialog is destroyed first.
std::unique_ptr<TLoadScrForm> MakeDialog(TFakeFile &AFile) {
  return CreateForm<TLoadScrForm>(nullptr, AFile.Source(), AFile.Engines);
}

// Every modal dialog shown while an instance lives is answered by AAnswer instead of a modal loop.
class TModalAnswer {
public:
  // The callback is copied into the runner, but whatever it captures by reference must outlive
  // this object. A form that is not the import dialog is cancelled, so an unexpected one ends at
  // once instead of waiting for a user.
  explicit TModalAnswer(std::function<void(TLoadScrForm &)> AAnswer) {
    FPrevious = SetModalRunner([AAnswer](TzorvShellBaseUIForm &AForm) {
      ++Shown();
      if (auto *dialog = dynamic_cast<TLoadScrForm *>(&AForm))
        AAnswer(*dialog);
      else
        AForm.SetModalResult(mrCancel);
    });
    // The counter is static, so it is reset for each new instance and a test can expect exactly 1
    // from its own. Creating a second instance inside the life of another would clear the outer
    // one's count as well.
    Shown() = 0;
  }
  // Puts back the runner that was active before, so instances must end in the reverse order of
  // their creation. Block scope does that by itself.
  ~TModalAnswer() { SetModalRunner(FPrevious); }
  static int &Shown() {
    static int count = 0;
    return count;
  }

private:
  TzorvModalRunner FPrevious;
};

// Library palettes of that name.
int LibraryCount(const std::string &AName) {
  // Compares the file name alone and ignores the path, so palettes of the same name from different
  // folders would be counted together.
  int count = 0;
  for (int32_t i = 0; i < PxPaletteLibrary().Count(); ++i)
    count += PxPaletteLibrary().GetItem(i).FileName == AName ? 1 : 0;
  return count;
}
// Returns the first match, or null when there is none. The pointer leads into the library itself
// and is not a copy.
const TPxPalette256 *LibraryPalette(const std::string &AName) {
  for (int32_t i = 0; i < PxPaletteLibrary().Count(); ++i)
    if (PxPaletteLibrary().GetItem(i).FileName == AName)
      return &PxPaletteLibrary().GetItem(i);
  return nullptr;
}

// Binary mode keeps line-end translation from altering image bytes. A file that cannot be opened
// gives an empty string, which then fails the caller's check of the contents.
std::string ReadAll(const std::string &AFileName) {
  std::ifstream in(AFileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Puts a 128-byte +3DOS header before the payload. The total length goes in at offset 11, low byte
// first: the 6912-byte screen makes 7040 bytes, or 0x1B80, stored as 80 1B 00 00. Byte 127 is the
// sum of the 127 bytes before it, modulo 256.
std::vector<uint8_t> Plus3DosFile(const std::vector<uint8_t> &APayload) {
  std::vector<uint8_t> file(128, 0);
  std::memcpy(file.data(), "PLUS3DOS\x1A", 9);
  file.insert(file.end(), APayload.begin(), APayload.end());
  const uint32_t size = static_cast<uint32_t>(file.size());
  for (int i = 0; i < 4; ++i)
    file[11 + i] = static_cast<uint8_t>(size >> (8 * i));
  // Has to come after the signature and the length are written, as both are part of the sum. The
  // cast keeps the low eight bits.
  file[127] = static_cast<uint8_t>(std::accumulate(file.begin(), file.begin() + 127, 0u));
  return file;
}

// A ZX Spectrum screen (6912 bytes: bitmap, then attributes) that no picture reader takes for its own.
std::vector<uint8_t> ZxScreen() {
  // The bitmap takes 256 x 192 / 8 = 6144 bytes and the attributes 32 x 24 = 768. The multiplied
  // index varies the bitmap bytes, and the attribute is the same in each cell.
  std::vector<uint8_t> screen(6912);
  for (size_t i = 0; i < 6144; ++i)
    screen[i] = static_cast<uint8_t>(i * 7);
  std::fill(screen.begin() + 6144, screen.end(), 0x38);
  return screen;
}

} // namespace

TEST(ImportDialog, OneReaderShowsItsDescriptionCentredSeveralOfferATypeBox) {
  TCollectedErrors errors;
  {
    TFakeFile file({TFakeOffer{}});
    auto dialog = MakeDialog(file);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Import");
    EXPECT_EQ(dialog->TypeBox(), nullptr);
    EXPECT_EQ(dialog->TypeLabel()->Caption().toStdString(), "Fake 16x8x4 image");
    EXPECT_EQ(dialog->TypeLabel()->Alignment(), taCenter);
    EXPECT_FALSE(dialog->TypeLabel()->AutoSize());
    // The label spans the controls column.
    EXPECT_EQ(dialog->TypeLabel()->x(), dialog->InfoLabel()->x());
    // Compares right edges: the label must end exactly where the combo box in the row below it
    // ends, and not just start at the same x.
    EXPECT_EQ(dialog->TypeLabel()->x() + dialog->TypeLabel()->width(),
              dialog->PaletteTypeBox()->x() + dialog->PaletteTypeBox()->width());
    EXPECT_EQ(dialog->Engine(), &file.Engine(0));
    // Building the dialog decodes the first engine once, so no further decode may be hidden in
    // setting up the rows.
    EXPECT_EQ(file.Engine(0).Decodes, 1);
  }
  {
    TFakeOffer second;
    second.Description = "Other 32x8x8 image";
    second.Width = 32;
    second.Bits = 8;
    TFakeFile file({TFakeOffer{}, second});
    auto dialog = MakeDialog(file);
    ASSERT_NE(dialog->TypeBox(), nullptr);
    EXPECT_EQ(dialog->TypeLabel()->Caption().toStdString(), "Image &type:");
    EXPECT_EQ(dialog->TypeLabel()->FocusControl(), dialog->TypeBox());
    ASSERT_EQ(dialog->TypeBox()->count(), 2);
    EXPECT_EQ(dialog->TypeBox()->itemText(1).toStdString(), "Other 32x8x8 image");
    EXPECT_EQ(dialog->TypeBox()->currentIndex(), 0);
    EXPECT_EQ(dialog->InfoLabel()->Caption().toStdString(), "16x8x4");

    dialog->TypeBox()->setCurrentIndex(1);
    // setCurrentIndex moves the row but Qt emits activated just for a choice by the user, so the
    // signal is sent by hand. Both are needed: the first for the box's state, the second for the
    // dialog's reaction.
    emit dialog->TypeBox()->activated(1);
    EXPECT_EQ(dialog->Engine(), &file.Engine(1));
    EXPECT_EQ(dialog->InfoLabel()->Caption().toStdString(), "32x8x8");
    ASSERT_NE(dialog->ResultBitmap(), nullptr);
    EXPECT_EQ(dialog->ResultBitmap()->Width(), 32);
    EXPECT_EQ(dialog->Preview()->Picture(), dialog->ResultBitmap());
    // Choosing the current engine again decodes nothing.
    emit dialog->TypeBox()->activated(1);
    EXPECT_EQ(file.Engine(1).Decodes, 1);
  }
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(ImportDialog, PixelFactorsFollowThePixelAspectAndTheTrackBars) {
  TCollectedErrors errors;
  // The aspect's larger side becomes the rounded factor and the other stays 1. For "4.552:1" the
  // width factor is 5, so 256 native columns become 1280, and for "1:2.4" the height factor is 2,
  // so 192 rows become 384.
  struct Case {
    uint8_t aspect;
    int32_t width, height;
    const char *info;
  } cases[] = {
      {17, 2, 1, "512x192x4"},  // "2:1"
      {0, 1, 2, "256x384x4"},   // "1:2.4" = (12, 5): Round(2.4)
      {10, 1, 1, "256x192x4"},  // "1:1"
      {21, 5, 1, "1280x192x4"}, // "4.552:1"
      {200, 1, 1, "256x192x4"}, // beyond the table: square pixels
  };
  for (const Case &c : cases) {
    TFakeOffer offer;
    offer.Width = 256;
    offer.Height = 192;
    offer.Aspect = c.aspect;
    TFakeFile file({offer});
    auto dialog = MakeDialog(file);
    const std::string what = "aspect " + std::to_string(c.aspect);
    EXPECT_EQ(dialog->PixelWidth(), c.width) << what;
    EXPECT_EQ(dialog->PixelHeight(), c.height) << what;
    EXPECT_EQ(dialog->PixelWidthTrackBar()->value(), c.width) << what;
    EXPECT_EQ(dialog->PixelHeightTrackBar()->value(), c.height) << what;
    EXPECT_EQ(dialog->InfoLabel()->Caption().toStdString(), c.info) << what;
    ASSERT_NE(dialog->ResultBitmap(), nullptr) << what;
    EXPECT_EQ(dialog->ResultBitmap()->Width(), 256 * c.width) << what;
    EXPECT_EQ(dialog->ResultBitmap()->Height(), 192 * c.height) << what;
  }

  TFakeOffer offer;
  TFakeFile file({offer});
  auto dialog = MakeDialog(file);
  const TBitmap32 *before = dialog->ResultBitmap();
  ASSERT_NE(before, nullptr);
  // The colour is read out now because moving the track bars changes what ResultBitmap returns,
  // and the old pointer must not be used after that. The aspect is 1:1 here, so (1, 0) is the
  // native pixel itself.
  const uint32_t first = before->Pixel(1, 0);
  dialog->PixelWidthTrackBar()->setValue(3);
  dialog->PixelHeightTrackBar()->setValue(2);
  EXPECT_EQ(dialog->PixelWidth(), 3);
  EXPECT_EQ(dialog->PixelHeight(), 2);
  EXPECT_EQ(dialog->InfoLabel()->Caption().toStdString(), "48x16x4");
  ASSERT_NE(dialog->ResultBitmap(), nullptr);
  EXPECT_EQ(dialog->ResultBitmap()->Width(), 48);
  EXPECT_EQ(dialog->ResultBitmap()->Height(), 16);
  // Each native pixel is a block of 3 x 2.
  EXPECT_EQ(dialog->ResultBitmap()->Pixel(3, 0), first);
  // This and the check above are opposite corners of one block: with factors 3 and 2 the native
  // pixel (1, 0) covers x from 3 to 5 and y from 0 to 1.
  EXPECT_EQ(dialog->ResultBitmap()->Pixel(5, 1), first);
  EXPECT_EQ(dialog->Preview()->Picture(), dialog->ResultBitmap());
  const std::unique_ptr<TPxBitmap> scaled = dialog->GetScaledBitmap();
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->Width(), 48);
  EXPECT_EQ(scaled->Height(), 16);
  // The scaled bitmap keeps the engine's 4 bits per pixel, unlike the 32-bit result shown in the
  // preview. Saving as an indexed format depends on that.
  EXPECT_EQ(scaled->BitsPerPixel(), 4);
  // The value box types the same factor.
  dialog->PixelWidthTrackBar()->ValueEdit()->SetTrimmedText("4");
  // Reports the new text as an edit, which is what carries the typed number over to the pixel
  // factor.
  dialog->PixelWidthTrackBar()->ValueEdit()->FireChange();
  EXPECT_EQ(dialog->PixelWidth(), 4);
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(ImportDialog, PixelAspectChoicesSetTheEngineAndRestartThePixelFactors) {
  TCollectedErrors errors;
  // No choice, or a single aspect: the row is disabled and empty.
  for (uint32_t aspects : {0u, 1u << 17, 1u << 30}) {
    TFakeOffer offer;
    offer.Aspects = aspects;
    TFakeFile file({offer});
    auto dialog = MakeDialog(file);
    EXPECT_FALSE(dialog->PixelAspectBox()->isEnabled()) << aspects;
    EXPECT_FALSE(dialog->PixelAspectLabel()->isEnabled()) << aspects;
    EXPECT_EQ(dialog->PixelAspectBox()->count(), 0) << aspects;
  }

  TFakeOffer offer;
  offer.Width = 256;
  offer.Height = 192;
  // Bit n offers the aspect of index n, and the rows follow in ascending order. The offer's own
  // aspect is 10, the second bit set, so row 1 must start selected.
  offer.Aspects = (1u << 1) | (1u << 10) | (1u << 17); // "1:2", "1:1", "2:1"
  TFakeFile file({offer});
  TFakeEngine &engine = file.Engine(0);
  auto dialog = MakeDialog(file);
  TPxPixelAspectRatioComboBox &box = *dialog->PixelAspectBox();
  EXPECT_EQ(dialog->PixelAspectLabel()->Caption().toStdString(), "Pixel aspect &ratio:");
  EXPECT_EQ(dialog->PixelAspectLabel()->FocusControl(), &box);
  ASSERT_TRUE(box.isEnabled());
  ASSERT_EQ(box.count(), 3);
  EXPECT_EQ(box.itemText(0).toStdString(), "1:2");
  EXPECT_EQ(box.itemText(1).toStdString(), "1:1");
  EXPECT_EQ(box.itemText(2).toStdString(), "2:1");
  EXPECT_EQ(box.currentIndex(), 1); // the engine's aspect
  // The row sits between the size and the pixel factors.
  EXPECT_GT(box.y(), dialog->InfoLabel()->y());
  EXPECT_LT(box.y(), dialog->PixelWidthTrackBar()->y());

  // Each row differs from the one selected before it: the box starts at 1 and then goes to 2, 0
  // and 1. That matters because the cases expect a new decode each time, and choosing what is
  // already current need not cause one.
  struct Case {
    int index;
    uint8_t aspect;
    int32_t width, height;
    const char *info;
  } cases[] = {{2, 17, 2, 1, "512x192x4"}, {0, 1, 1, 2, "256x384x4"}, {1, 10, 1, 1, "256x192x4"}};
  for (const Case &c : cases) {
    // A factor the user set by hand gives way to the chosen aspect's.
    dialog->PixelHeightTrackBar()->setValue(5);
    // Taken after the track bar was moved and just before the choice, so the difference of 1
    // belongs to the new aspect alone.
    const int decodes = engine.Decodes;
    box.setCurrentIndex(c.index);
    emit box.activated(c.index);
    EXPECT_EQ(engine.PixelAspect, c.aspect) << c.info;
    EXPECT_EQ(engine.Decodes, decodes + 1) << c.info;
    EXPECT_EQ(dialog->PixelWidth(), c.width) << c.info;
    EXPECT_EQ(dialog->PixelHeight(), c.height) << c.info;
    EXPECT_EQ(dialog->PixelWidthTrackBar()->value(), c.width) << c.info;
    EXPECT_EQ(dialog->PixelHeightTrackBar()->value(), c.height) << c.info;
    EXPECT_EQ(dialog->InfoLabel()->Caption().toStdString(), c.info) << c.info;
    ASSERT_NE(dialog->ResultBitmap(), nullptr) << c.info;
    EXPECT_EQ(dialog->ResultBitmap()->Width(), 256 * c.width) << c.info;
    EXPECT_EQ(dialog->ResultBitmap()->Height(), 192 * c.height) << c.info;
    EXPECT_EQ(box.currentIndex(), c.index) << c.info;
  }
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(ImportDialog, PaletteGridShapesAndPaletteButtons) {
  TCollectedErrors errors;
  // The grid has the smaller of colours and columns across, and enough rows for the rest: 40
  // colours in rows of 16 need 3 rows, the last holding 8. With no colours the grid is hidden and
  // its shape is not checked.
  struct Case {
    int32_t colors, columns, bits;
    int32_t gridColumns, gridRows;
  } cases[] = {
      {8, 16, 4, 8, 1}, {16, 16, 4, 16, 1}, {40, 16, 8, 16, 3}, {4, 2, 4, 2, 2}, {2, 2, 1, 2, 1}, {0, 16, 24, 0, 0},
  };
  for (const Case &c : cases) {
    TFakeOffer offer;
    offer.Colors = c.colors;
    offer.Columns = c.columns;
    offer.Bits = c.bits;
    TFakeFile file({offer});
    auto dialog = MakeDialog(file);
    const std::string what = std::to_string(c.colors) + " colours in rows of " + std::to_string(c.columns);
    TPxDestPalette &grid = *dialog->PaletteGrid();
    EXPECT_TRUE(grid.ReadOnly()) << what;
    EXPECT_EQ(grid.Palette().GetCount(), c.colors) << what;
    EXPECT_EQ(dialog->ImportBothButton()->isEnabled(), c.colors > 0) << what;
    EXPECT_EQ(dialog->ImportPaletteButton()->isEnabled(), c.colors > 0) << what;
    EXPECT_EQ(dialog->SaveGifItem()->isEnabled(), c.bits <= 8) << what;
    if (c.colors == 0) {
      EXPECT_TRUE(grid.isHidden()) << what;
      continue;
    }
    EXPECT_FALSE(grid.isHidden()) << what;
    EXPECT_EQ(grid.Columns(), c.gridColumns) << what;
    EXPECT_EQ(grid.Rows(), c.gridRows) << what;
    // Centred under the palette row, one row gap below the calculation box.
    const int left = dialog->PaletteTypeLabel()->x();
    const int right = dialog->PaletteTypeBox()->x() + dialog->PaletteTypeBox()->width();
    // Compares the free space on both sides. One pixel of difference is allowed because an odd
    // remainder cannot be split evenly: 7 spare pixels give 3 and 4.
    EXPECT_LE(std::abs((grid.x() - left) - (right - grid.x() - grid.width())), 1) << what;
    EXPECT_EQ(grid.y(),
              dialog->CalculationBox()->y() + dialog->CalculationBox()->height() + dialog->GetUI().UnrelatedGapY())
        << what;
    EXPECT_EQ(grid.CellSize(), dialog->GetUI().CharWidth() + 2) << what;
  }
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(ImportDialog, PaletteVariantAndCalculationRowsEditTheEngine) {
  TCollectedErrors errors;
  {
    TFakeFile file({TFakeOffer{}});
    auto dialog = MakeDialog(file);
    for (QComboBox *box :
         {static_cast<QComboBox *>(dialog->PaletteTypeBox()), static_cast<QComboBox *>(dialog->VariantBox()),
          static_cast<QComboBox *>(dialog->CalculationBox())}) {
      EXPECT_FALSE(box->isEnabled());
      EXPECT_EQ(box->count(), 0);
    }
    EXPECT_FALSE(dialog->PaletteTypeLabel()->isEnabled());
    EXPECT_EQ(dialog->PaletteTypeLabel()->FocusControl(), dialog->PaletteTypeBox());
  }
  // A single model, whichever of the two it is, leaves the box disabled.
  for (uint8_t models : {1, 2}) {
    TFakeOffer offer;
    offer.Models = models;
    TFakeFile file({offer});
    auto dialog = MakeDialog(file);
    EXPECT_FALSE(dialog->CalculationBox()->isEnabled()) << int(models);
  }

  TFakeOffer offer;
  offer.Types = {ptPulsar, ptColoredLinear, ptAlone};
  offer.Variants = {"first", "second", "third"};
  offer.Models = 3;
  TFakeFile file({offer});
  TFakeEngine &engine = file.Engine(0);
  // Set before the dialog is built, so that the rows must pick up the engine's state: the second
  // variant gives row 1, and model 0 gives "Standard".
  engine.PaletteVariant = "second";
  engine.ColorModel = 0;
  auto dialog = MakeDialog(file);

  TzorvShellComboBox &types = *dialog->PaletteTypeBox();
  ASSERT_TRUE(types.isEnabled());
  ASSERT_EQ(types.count(), 3);
  EXPECT_EQ(types.itemText(0).toStdString(), PaletteTypeDisplayName(ptPulsar));
  EXPECT_EQ(types.currentIndex(), 2); // the engine's type
  TzorvShellComboBox &variants = *dialog->VariantBox();
  ASSERT_TRUE(variants.isEnabled());
  ASSERT_EQ(variants.count(), 3);
  EXPECT_EQ(variants.currentIndex(), 1);
  TzorvShellComboBox &models = *dialog->CalculationBox();
  ASSERT_TRUE(models.isEnabled());
  ASSERT_EQ(models.count(), 2);
  EXPECT_EQ(models.itemText(0).toStdString(), "Standard");
  EXPECT_EQ(models.itemText(1).toStdString(), "Linear");
  EXPECT_EQ(models.currentIndex(), 0);

  const int decodes = engine.Decodes;
  types.setCurrentIndex(0);
  emit types.activated(0);
  EXPECT_EQ(engine.PaletteType, ptPulsar);
  EXPECT_EQ(engine.Decodes, decodes + 1);
  // Entry 1 has red 1 * 3 plus the palette type, so this holds only if the grid shows colours
  // decoded after the type was changed.
  EXPECT_EQ(dialog->PaletteGrid()->Palette().GetStdRGB(1).R, 3 + ptPulsar);
  EXPECT_EQ(types.currentIndex(), 0);

  variants.setCurrentIndex(2);
  emit variants.activated(2);
  EXPECT_EQ(engine.PaletteVariant, "third");
  EXPECT_EQ(variants.currentIndex(), 2);

  models.setCurrentIndex(1);
  emit models.activated(1);
  EXPECT_EQ(engine.ColorModel, 1);
  EXPECT_EQ(dialog->PaletteGrid()->Palette().GetStdRGB(0).G, 100);
  // The type, the variant and the model each cause exactly one decode, which makes three since the
  // count was taken.
  EXPECT_EQ(engine.Decodes, decodes + 3);
  EXPECT_TRUE(errors.Messages.empty());
}

TEST(ImportDialog, ImportButtonsReturnThePictureAddThePalettesOrBoth) {
  TCollectedErrors errors;
  struct Case {
    const char *what;
    std::vector<std::string> variants;
    // A pointer to the accessor of the button to press, so that one loop serves all the cases. It
    // is called on the dialog once that is being shown.
    TzorvShellDialogButton *(TLoadScrForm::*button)() const;
    bool picture;
    std::vector<std::string> palettes; // added, with their colour counts below
    std::vector<int32_t> counts;
  };
  const std::vector<Case> cases = {
      {"image", {}, &TLoadScrForm::ImportButton, true, {}, {}},
      {"image and palette", {}, &TLoadScrForm::ImportBothButton, true, {"pic.scr"}, {16}},
      {"palette", {}, &TLoadScrForm::ImportPaletteButton, false, {"pic.scr"}, {16}},
      {"palette variants",
       {"v1", "v2"},
       &TLoadScrForm::ImportPaletteButton,
       false,
       {"pic.scr v1", "pic.scr v2"},
       {1, 2}},
      {"image and palette variants",
       {"v1", "v2"},
       &TLoadScrForm::ImportBothButton,
       true,
       {"pic.scr v1", "pic.scr v2"},
       {1, 2}},
      {"cancel", {}, &TLoadScrForm::CancelButton, false, {}, {}},
  };
  for (const Case &c : cases) {
    // Palettes of the same empty path and name replace each other, so earlier cases do not count.
    for (const char *name : {"pic.scr", "pic.scr v1", "pic.scr v2"})
      ASSERT_LE(LibraryCount(name), 1);
    // Both counts are taken anew in each round, because palettes added by earlier rounds and tests
    // are still in the library.
    const int32_t libraryBefore = PxPaletteLibrary().Count();
    const int32_t knownBefore = LibraryCount("pic.scr") + LibraryCount("pic.scr v1") + LibraryCount("pic.scr v2");

    TFakeOffer offer;
    offer.Aspect = 17; // "2:1": the picture comes back twice as wide
    offer.Variants = c.variants;
    TFakeFile file({offer});
    auto dialog = MakeDialog(file);
    // The click happens inside ExecuteImport, in place of the modal loop. The reference to the
    // case is sound because the answer object ends with the same round of the loop.
    TModalAnswer answer([&c](TLoadScrForm &ADialog) { (ADialog.*c.button)()->click(); });
    std::unique_ptr<TBitmap32> picture = dialog->ExecuteImport().Picture;
    EXPECT_EQ(TModalAnswer::Shown(), 1) << c.what;
    EXPECT_EQ(picture != nullptr, c.picture) << c.what;
    if (picture) {
      EXPECT_EQ(picture->Width(), 32) << c.what;
      EXPECT_EQ(picture->Height(), 8) << c.what;
      // The caller now owns the bitmap, so the dialog may keep neither it nor a preview that
      // points to it, as the caller can free it while the dialog still exists.
      EXPECT_EQ(dialog->ResultBitmap(), nullptr) << c.what; // handed over
      EXPECT_EQ(dialog->Preview()->Picture(), nullptr) << c.what;
    }
    int32_t added = 0;
    for (size_t i = 0; i < c.palettes.size(); ++i) {
      const TPxPalette256 *palette = LibraryPalette(c.palettes[i]);
      ASSERT_NE(palette, nullptr) << c.what << ": " << c.palettes[i];
      // With variants, one palette is added for each, named by the file and the variant, and their
      // sizes 1 and 2 show that the right variant was selected for each name.
      EXPECT_EQ(palette->GetCount(), c.counts[i]) << c.what;
      EXPECT_TRUE(palette->FilePath.empty()) << c.what;
      ++added;
    }
    const int32_t knownAfter = LibraryCount("pic.scr") + LibraryCount("pic.scr v1") + LibraryCount("pic.scr v2");
    // The whole library must grow by as much as these three names do, so a palette added under
    // some other name is noticed. When an entry is replaced both sides are 0, and the check still
    // holds.
    EXPECT_EQ(PxPaletteLibrary().Count() - libraryBefore, knownAfter - knownBefore) << c.what;
    if (c.palettes.empty())
      EXPECT_EQ(PxPaletteLibrary().Count(), libraryBefore) << c.what;
    else
      EXPECT_GE(knownAfter, added) << c.what;
  }
  EXPECT_TRUE(errors.Messages.empty());
}

// Answers every file dialog with the file AName of the folder ("" cancels) and keeps the requests.
class TFileDialogAnswer {
public:
  explicit TFileDialogAnswer(std::string AFileName) : FileName(std::move(AFileName)) {
    // The runner captures this and reads FileName at each call, so a test can change the answer
    // between two saves. For the same reason the object must stay where it was created.
    PxSetFileDialogRunner([this](QWidget *, const TPxFileDialogRequest &ARequest) {
      Requests.push_back(ARequest);
      return QString::fromStdString(FileName);
    });
  }
  // Clears the runner instead of restoring an earlier one, so after an inner instance ends an
  // outer one would no longer be asked.
  ~TFileDialogAnswer() { PxSetFileDialogRunner(nullptr); }
  std::string FileName;
  std::vector<TPxFileDialogRequest> Requests;
};

TEST(ImportDialog, SavesAndCopiesTheEnlargedPicture) {
  TCollectedErrors errors;
  TTempFolder folder("pximport_");
  TFakeOffer offer;
  offer.Aspect = 17;
  TFakeFile file({offer});
  auto dialog = MakeDialog(file);
  const QList<QAction *> items = dialog->SaveMenu()->actions();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0]->text().toStdString(), "Save as &BMP...");
  EXPECT_EQ(items[1]->text().toStdString(), "Save as &PNG...");
  EXPECT_EQ(items[2]->text().toStdString(), "Save as &GIF...");

  TFileDialogAnswer answer(folder.Path("pic.bmp"));
  items[0]->trigger();
  ASSERT_EQ(answer.Requests.size(), 1u);
  EXPECT_TRUE(answer.Requests[0].Save);
  EXPECT_EQ(answer.Requests[0].FileName.toStdString(), "pic.bmp"); // the opened file's name
  EXPECT_EQ(answer.Requests[0].DefaultSuffix.toStdString(), "bmp");
  EXPECT_NE(answer.Requests[0].Filter.toStdString().find("(*.bmp)"), std::string::npos);
  {
    // Reads the file back through the program's own BMP loader to check that the enlarged size was
    // written and the 4-bit indices kept. Aspect 17 doubles the 16 native columns to 32.
    TFileStream stream(folder.Path("pic.bmp"), TFileMode::fmOpenRead);
    TPxPicture picture;
    LoadBmpPicture(stream, picture);
    EXPECT_EQ(picture.Width(), 32);
    EXPECT_EQ(picture.Height(), 8);
    EXPECT_EQ(picture.BitsPerPixel(), 4);
    EXPECT_EQ(picture.PixelIndex(2, 0), 1); // native pixel 1 repeated twice
  }

  // The PNG carries the "Software" text; its deflate stream says zlib's default level (FLEVEL 2), not 9.
  answer.FileName = folder.Path("pic.png");
  dialog->SavePngClick();
  const std::string png = ReadAll(folder.Path("pic.png"));
  // The length is given because the text holds a zero byte: 12 characters, the zero and 7 more
  // make 20. Without it the string would end at the zero and the program's name would go
  // unchecked.
  EXPECT_NE(png.find(std::string("tEXtSoftware\0Pixtrel", 20)), std::string::npos);
  // The chunk's data starts 4 bytes after this position, behind the tag, with the two header bytes
  // of the zlib stream. The low half of the first is the method, and the top two bits of the
  // second are the level.
  const size_t idat = png.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  EXPECT_EQ(static_cast<uint8_t>(png[idat + 4]) & 0x0F, 8); // deflate; libpng may narrow the window
  EXPECT_EQ(static_cast<uint8_t>(png[idat + 5]) >> 6, 2);

  answer.FileName = folder.Path("pic.gif");
  dialog->SaveGifClick();
  EXPECT_EQ(ReadAll(folder.Path("pic.gif")).substr(0, 3), "GIF");
  EXPECT_EQ(answer.Requests.back().DefaultSuffix.toStdString(), "gif");

  // A cancelled dialog writes nothing.
  answer.FileName.clear();
  dialog->SaveBmpClick();
  // BMP, PNG, GIF and the cancelled request make four. The count is compared again further down,
  // to show that the refused GIF asked for no file name.
  EXPECT_EQ(answer.Requests.size(), 4u);

  dialog->CopyImageClick();
  const QImage copied = QApplication::clipboard()->image();
  EXPECT_EQ(copied.width(), 32);
  EXPECT_EQ(copied.height(), 8);
  // Must be checked before the true-colour part, which adds a message on purpose.
  EXPECT_TRUE(errors.Messages.empty());

  // A true-colour picture is no GIF: the item is off, and asking anyway warns before any save dialog.
  TFakeOffer truecolor;
  truecolor.Bits = 24;
  truecolor.Colors = 0;
  TFakeFile rgb({truecolor});
  auto rgbDialog = MakeDialog(rgb);
  EXPECT_FALSE(rgbDialog->SaveGifItem()->isEnabled());
  rgbDialog->SaveGifClick();
  ASSERT_EQ(errors.Messages.size(), 1u);
  EXPECT_EQ(errors.Messages[0], "Too many colors");
  EXPECT_EQ(answer.Requests.size(), 4u);
  // Called directly, the save raises the warning to its caller, whereas the click above ends as a
  // collected message.
  EXPECT_THROW(rgbDialog->SaveScaledBitmap(TPxPictureFormat::pfGIF, folder.Path("rgb.gif")), EWarning);
}

TEST(ImportDialog, DecodingErrorsLeaveTheConstructorOrAreShownByTheTypeBox) {
  TCollectedErrors errors;
  TFakeOffer broken;
  broken.Fails = true;
  {
    TFakeFile file({broken});
    // The first engine is decoded in the constructor, so there is no dialog yet to show the
    // message and the exception reaches the caller.
    EXPECT_THROW(MakeDialog(file), Exception);
  }
  // The working engine comes first, so that the dialog can be built and the failure happens on a
  // later choice.
  TFakeFile file({TFakeOffer{}, broken});
  auto dialog = MakeDialog(file);
  dialog->TypeBox()->setCurrentIndex(1);
  emit dialog->TypeBox()->activated(1);
  ASSERT_EQ(errors.Messages.size(), 1u);
  EXPECT_EQ(errors.Messages[0], "The screen is damaged");
  // After a failed decode the previous engine's picture is gone too, so a picture that does not
  // belong to the selected type can be neither seen nor imported.
  EXPECT_EQ(dialog->ResultBitmap(), nullptr);
  EXPECT_EQ(dialog->Preview()->Picture(), nullptr);
  // Nothing to import: the picture stays as it was.
  TModalAnswer answer([](TLoadScrForm &ADialog) { ADialog.ImportButton()->click(); });
  EXPECT_EQ(dialog->ExecuteImport().Picture, nullptr);
  // The first engine still decodes.
  dialog->TypeBox()->setCurrentIndex(0);
  emit dialog->TypeBox()->activated(0);
  EXPECT_NE(dialog->ResultBitmap(), nullptr);
}

TEST(ImportDialog, LayoutPutsThePreviewLeftOfTheControlsAndTheButtonsBelowIt) {
  TCollectedErrors errors;
  TFakeOffer offer;
  offer.Types = {ptPulsar, ptColoredLinear};
  TFakeFile file({offer, offer});
  auto dialog = MakeDialog(file);
  dialog->show(); // the value boxes follow their track bars' move events, which wait for the window
  const QRect preview = dialog->Preview()->geometry();
  // The preview keeps a 4:3 shape: a width of 400 calls for a height of 300.
  EXPECT_EQ(preview.height(), MulDiv(preview.width(), 3, 4));
  // QRect's right() is the last column inside the rectangle, x + width - 1, so this asks that the
  // label begins past the preview's last column.
  EXPECT_LT(preview.right(), dialog->TypeLabel()->x());
  EXPECT_EQ(dialog->TypeLabel()->x(), dialog->PaletteTypeLabel()->x());
  EXPECT_EQ(dialog->PixelWidthTrackBar()->x(), dialog->PaletteTypeBox()->x());
  // The value box of the track bars ends where the combo boxes end.
  const TPxIntEdit *box = dialog->PixelWidthTrackBar()->ValueEdit();
  EXPECT_EQ(box->x() + box->width(), dialog->PaletteTypeBox()->x() + dialog->PaletteTypeBox()->width());
  EXPECT_GT(dialog->PixelHeightTrackBar()->y(), dialog->PixelWidthTrackBar()->y());
  EXPECT_EQ(dialog->PixelAspectBox()->x(), dialog->PaletteTypeBox()->x());
  EXPECT_EQ(dialog->PixelAspectBox()->x() + dialog->PixelAspectBox()->width(),
            dialog->PaletteTypeBox()->x() + dialog->PaletteTypeBox()->width());
  EXPECT_GT(dialog->CalculationBox()->y(), dialog->VariantBox()->y());
  EXPECT_GT(dialog->ImportButton()->y(), preview.bottom());
  // Copy and save sit at the left of the button row, the import buttons and Cancel at its right.
  EXPECT_LT(dialog->CopyButton()->x(), dialog->SaveButton()->x());
  EXPECT_LT(dialog->SaveButton()->x(), dialog->ImportButton()->x());
  EXPECT_LT(dialog->ImportPaletteButton()->x(), dialog->CancelButton()->x());
  EXPECT_TRUE(dialog->ImportButton()->isDefault());
  EXPECT_TRUE(errors.Messages.empty());
}

// A reader's note shows below the palette grid, wrapped within the controls column and centred, for the
// engine that has one; another engine's choice hides it.
TEST(ImportDialog, TheReadersNoteShowsBelowThePalette) {
  TCollectedErrors errors;
  TFakeOffer noted;
  noted.Note = "Shown in the power-on inks, as the file stores none: a note long enough to need a second line "
               "in the column of the controls & the palette";
  TFakeOffer blank;
  blank.Colors = 0;
  blank.Bits = 24;
  blank.Note = "Shown without a palette";
  // Three situations in turn: a long note with a palette, no note, and a short note without a
  // palette.
  TFakeFile file({noted, TFakeOffer{}, blank});
  auto dialog = MakeDialog(file);
  dialog->show();
  const TLabel &note = *dialog->NoteLabel();
  const int left = dialog->PaletteTypeLabel()->x();
  const int right = dialog->PaletteTypeBox()->x() + dialog->PaletteTypeBox()->width();
  // Measured from the label's own font, so that the checks for one or two lines of text do not
  // depend on the platform's font size.
  const int line = QFontMetrics(note.font()).height();
  const auto select = [&](int AIndex) {
    dialog->TypeBox()->setCurrentIndex(AIndex);
    emit dialog->TypeBox()->activated(AIndex);
  };
  EXPECT_FALSE(note.isHidden());
  EXPECT_EQ(note.Caption().toStdString(), noted.Note);
  // The note contains an ampersand, which has to appear as it is and not turn into an underlined
  // shortcut letter.
  EXPECT_FALSE(note.ShowAccelChar());
  const TPxDestPalette &grid = *dialog->PaletteGrid();
  EXPECT_EQ(note.y(), grid.y() + grid.height() + dialog->GetUI().UnrelatedGapY());
  EXPECT_GE(note.x(), left);
  EXPECT_LE(note.x() + note.width(), right);
  EXPECT_LE(std::abs((note.x() - left) - (right - note.x() - note.width())), 1);
  EXPECT_GE(note.height(), 2 * line);
  EXPECT_LT(note.y() + note.height(), dialog->Preview()->y() + dialog->Preview()->height());
  select(1);
  EXPECT_TRUE(note.isHidden());
  // Without a palette grid the note takes the grid's place.
  select(2);
  EXPECT_FALSE(note.isHidden());
  EXPECT_EQ(note.Caption().toStdString(), "Shown without a palette");
  EXPECT_TRUE(grid.isHidden());
  // The hidden grid still has a position, and the note must move up to it instead of leaving a
  // gap.
  EXPECT_EQ(note.y(), grid.y());
  EXPECT_LT(note.height(), 2 * line);
  EXPECT_TRUE(errors.Messages.empty());
}

// What a reader finds of data that ends early shows once it has decoded, below its note, and goes with the
// imported picture to the window; a whole file's import carries nothing.
TEST(ImportDialog, DataThatEndsEarlyIsSaidAndHandedOver) {
  TCollectedErrors errors;
  const std::string early = "Fake data that ends early: the rest of the picture is its first colour";
  const std::string said = "The picture was read from " + early;
  TFakeOffer cut;
  cut.EarlyEnd = early;
  TFakeOffer noted = cut;
  noted.Note = "Shown in the power-on inks";
  // The sentence about the early end stands alone or on a new line after the reader's note, and
  // with neither the label is empty and hidden. The engine sets EarlyEnd while decoding, so a
  // dialog that read it any earlier would show nothing.
  struct {
    TFakeOffer Offer;
    std::string Label;
  } cases[] = {
      {cut, said},
      {noted, "Shown in the power-on inks\n" + said},
      {TFakeOffer{}, ""},
  };
  for (const auto &c : cases) {
    TFakeFile file({c.Offer});
    auto dialog = MakeDialog(file);
    const TLabel &note = *dialog->NoteLabel();
    EXPECT_EQ(note.Caption().toStdString(), c.Label);
    EXPECT_EQ(note.isHidden(), c.Label.empty());
    TModalAnswer answer([](TLoadScrForm &ADialog) { ADialog.ImportButton()->click(); });
    const TPxImportedPicture imported = dialog->ExecuteImport();
    EXPECT_NE(imported.Picture, nullptr);
    // The import hands over the engine's bare text, without the words the dialog puts before it in
    // its label.
    EXPECT_EQ(imported.EarlyEnd, c.Offer.EarlyEnd);
  }
  EXPECT_TRUE(errors.Messages.empty());
}

// The open picture through the main window's hook: a cancelled import keeps the picture that was open,
// an import replaces it, and palettes of a file in a +3DOS wrapper are named after that file.
TEST(ImportDialog, MainWindowOpensNativeFilesThroughTheDialog) {
  TCollectedErrors errors;
  TTempFolder folder("pximport_");
  const std::string scr = folder.Write("screen.scr", ZxScreen());
  const std::string wrapped = folder.Write("wrapped.bin", Plus3DosFile(ZxScreen()));
  TPxMemorySettingsStore store;
  TMainForm form(store);

  form.OpenFile(PX_TEST_DATA "/pictures/coffee.png");
  // Kept to compare addresses: after the cancelled import the very same bitmap must still be in
  // place, not an equal copy loaded again.
  const TBitmap32 *photo = form.Source().Bitmap();
  ASSERT_NE(photo, nullptr);
  {
    TModalAnswer answer([](TLoadScrForm &ADialog) { ADialog.CancelButton()->click(); });
    form.OpenFile(scr);
    EXPECT_EQ(TModalAnswer::Shown(), 1);
  }
  EXPECT_EQ(form.Source().Bitmap(), photo);
  EXPECT_EQ(form.Source().Name(), "coffee.png");

  // Declared outside the block because the answer runs while OpenFile is busy and the values are
  // checked after it has returned.
  std::string description, folderAsked, nameAsked;
  {
    TModalAnswer answer([&](TLoadScrForm &ADialog) {
      description = ADialog.Engine()->Description;
      // Lives just for this one save request and is gone before the import button is pressed. A
      // failed ASSERT inside the lambda leaves the lambda alone, not the test.
      TFileDialogAnswer cancel("");
      ADialog.SavePngClick();
      ASSERT_EQ(cancel.Requests.size(), 1u);
      folderAsked = cancel.Requests[0].Folder.toStdString();
      nameAsked = cancel.Requests[0].FileName.toStdString();
      ADialog.ImportButton()->click();
    });
    form.OpenFile(scr);
  }
  ASSERT_NE(form.Source().Bitmap(), nullptr);
  EXPECT_NE(form.Source().Bitmap(), photo);
  EXPECT_EQ(description, "ZX Spectrum 256x192x4 image");
  EXPECT_EQ(folderAsked, folder.Path());
  // The suggested name swaps the opened file's extension for that of the chosen format.
  EXPECT_EQ(nameAsked, "screen.png");
  EXPECT_EQ(form.Source().Bitmap()->Width(), 256);
  EXPECT_EQ(form.Source().Bitmap()->Height(), 192);
  EXPECT_EQ(form.Source().Name(), "screen.scr");

  const TBitmap32 *screen = form.Source().Bitmap();
  // Counted beforehand, because the check is that importing from the wrapper adds no palette under
  // this name. The palette has to carry the outer file's name instead.
  const int32_t payloadNames = LibraryCount("file.dat");
  {
    TModalAnswer answer([](TLoadScrForm &ADialog) { ADialog.ImportPaletteButton()->click(); });
    form.OpenFile(wrapped);
    EXPECT_EQ(TModalAnswer::Shown(), 1);
  }
  EXPECT_EQ(form.Source().Bitmap(), screen); // only the palette was imported
  EXPECT_EQ(LibraryCount("wrapped.bin"), 1);
  EXPECT_EQ(LibraryCount("file.dat"), payloadNames);
  const TPxPalette256 *palette = LibraryPalette("wrapped.bin");
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->GetCount(), 16);
  EXPECT_TRUE(errors.Messages.empty());
}

// A SymbOS picture (16 x 4, square pixels) offers the writer's three pixel aspects; the one chosen sets the
// pixel factors of the picture imported.
TEST(ImportDialog, SymbOSPicturesOfferTheirPixelAspects) {
  TCollectedErrors errors;
  TPxMemorySettingsStore store;
  TMainForm form(store);
  // The first row chooses the aspect that is already selected, and the two others double the
  // height from 4 to 8 or the width from 16 to 32.
  const struct {
    int Index;
    int32_t Width, Height;
  } rows[] = {{1, 16, 4}, {0, 16, 8}, {2, 32, 4}};
  for (const auto &row : rows) {
    QStringList items;
    int selected = -1;
    {
      TModalAnswer answer([&](TLoadScrForm &ADialog) {
        TPxPixelAspectRatioComboBox &box = *ADialog.PixelAspectBox();
        // The rows and the selection are read before anything is chosen, so they show what the
        // dialog offered by itself.
        for (int i = 0; i < box.count(); ++i)
          items << box.itemText(i);
        selected = box.currentIndex();
        box.setCurrentIndex(row.Index);
        emit box.activated(row.Index);
        ADialog.ImportButton()->click();
      });
      form.OpenFile(PX_TEST_DATA "/symbos/color.sgx");
      EXPECT_EQ(TModalAnswer::Shown(), 1);
    }
    EXPECT_EQ(items, (QStringList{"1:2", "1:1", "2:1"}));
    // The same form opens the file in each round, and the square aspect is selected again each
    // time, so the choice made in the round before does not carry over.
    EXPECT_EQ(selected, 1);
    ASSERT_NE(form.Source().Bitmap(), nullptr);
    EXPECT_EQ(form.Source().Bitmap()->Width(), row.Width) << row.Index;
    EXPECT_EQ(form.Source().Bitmap()->Height(), row.Height) << row.Index;
  }
  EXPECT_TRUE(errors.Messages.empty());
}
