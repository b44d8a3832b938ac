// The order of the registered readers decides the order of equally ranked offers, which users see.
#include "PxBitmaps.h"
#include "PxPalette.h"
#include "PxSourceEngines.h"
#include "ReaderExercise.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TNames = std::vector<std::string>;

// Collects the class names in registry order and compares them with a list built in steps: literal
// names, the Spectra names spelled by three nested loops (2 widths x 4 heights x 4 kinds = 32,
// from TPxSpectraSource8x1x64x2Engine to TPxSpectraSource4x8x16x1Engine), then two more literal
// lists. A new reader needs its name inserted at the position where its module registers it, not
// simply at the end.
TEST(ReaderRegistry, RegistrationOrder) {
  TNames names;
  // ClassName hands out a string_view; emplace_back builds an owning string from it, so the two
  // lists compare by text. The loop must not sort or filter, since the sequence itself is what is
  // being tested.
  for (const TPxSourceEngineClass *cls : RegisteredReaders())
    names.emplace_back(cls->ClassName());
  // One reader a line, module by module in registration order.
  TNames expected = {
      // PxOpenPlatformZxSpectrum
      "TPxZxSpectrumBWEngine",              //
      "TPxZxSpectrumColorEngine",           //
      "TPxZxSpectrumFlashColorEngine",      //
      "TPxZxSpectrumMulticolorMLTEngine",   //
      "TPxZxSpectrumMulticolorMTLEngine",   //
      "TPxZxSpectrumMulticolorMCEngine",    //
      "TPxZxSpectrumMulticolor2Engine",     //
      "TPxZxSpectrumMulticolor2AFLEngine",  //
      "TPxZxSpectrumBWGigaEngine",          //
      "TPxZxSpectrumGigaEngine",            //
      "TPxZxSpectrumColorInterlacedEngine", //
      "TPxZxSpectrumGigaMGEngine",          //
      "TPxZxSpectrumGigaMG1Engine",         //
      "TPxZxSpectrumAtrEngine",             //
      "TPxZxSpectrumHlrEngine",             //
      "TPxZxSpectrumStlEngine",             //
      "TPxZxSpectrumTricolorEngine",        //
      "TPxZxSpectrumChrEngine",             //
      "TPxZxSpectrumSxgEngine",             //
      "TPxZxSpectrumBscEngine",             //
      "TPxZxSpectrumBmc4Engine",            //
      "TPxZxSpectrumBspEngine",             //
      "TPxZxSpectrumNextNxiEngine",         //
      "TPxZxSpectrumNextSl2Engine",         //

      // PxOpenPlatformZxSpectrumSnapshot
      "TPxZxSpectrumTAPEngine", //
      "TPxZxSpectrumTZXEngine", //
      "TPxZxSpectrumSZXEngine", //
      "TPxZxSpectrumRZXEngine", //
      "TPxZxSpectrumSPEngine",  //
      "TPxZxSpectrumSNAEngine", //
      "TPxZxSpectrumZ80Engine", //

      // PxOpenPlatformZxSpectrumUlaPlus
      "TPxZxSpectrumUlaPlusEngine", //
      "TPxTimexUlaPlusEngine",      //

      // PxOpenPlatformTimex
      "TPxTimexEngine",           //
      "TPxTimexInterlacedEngine", //
      "TPxTimexBWEngine",         //
      "TPxTimexBWGigaEngine",     //

      // PxOpenPlatformZxSpectrumSpectra
      "TPxSpectraSourceEngine", //
  };
  // The Spectra readers of one mode each: cells 8 pixels wide before 4, height 1, 2, 4, 8, then 64 x 2,
  // 64 x 1, 16 x 2, 16 x 1.
  for (const char *width : {"8", "4"})
    for (const char *height : {"1", "2", "4", "8"})
      for (const char *kind : {"64x2", "64x1", "16x2", "16x1"})
        expected.push_back(std::string("TPxSpectraSource") + width + "x" + height + "x" + kind + "Engine");
  // PxOpenPlatformElementZX
  for (const char *name : {"TPxElementZXSCRGigaEngine", "TPxElementZXSCRLayerEngine", "TPxElementZXTimexHiColorEngine",
                           "TPxElementZXTimexHiResEngine", "TPxElementZXRadastanEngine", "TPxElementZXHRCEngine",
                           "TPxElementZXHRCGigaEngine", "TPxElementZXHRCLayerEngine", "TPxElementZXHRXCEngine",
                           "TPxElementZXHRXCLayerEngine"})
    expected.push_back(name);
  // Then every other module by platform name A to Z, in the order of platforms/PxReaderModules.def.
  for (const char *name : {"TPxAgatSourceEngine",
                           "TPxAgatSource64x64x4Engine",
                           "TPxAgatSource128x128x4Engine",
                           "TPxAgatSource128x256x4Engine",
                           "TPxAgatSource256x256x1Engine",
                           "TPxAgatSource256x256x2Engine",
                           "TPxAgatSource512x256x1Engine",
                           "TPxAmstradCPCMode0SourceEngine",
                           "TPxAmstradCPCMode0ExSourceEngine",
                           "TPxAmstradCPCMode1SourceEngine",
                           "TPxAmstradCPCMode1ExSourceEngine",
                           "TPxAmstradCPCMode2SourceEngine",
                           "TPxAmstradCPCMode2ExSourceEngine",
                           "TPxAmstradCPCMode2HGBSourceEngine",
                           "TPxAmstradCPCMode5SourceEngine",
                           "TPxAmstradCPCModeRSourceEngine",
                           "TPxAmstradCPCModeB0SourceEngine",
                           "TPxAmstradCPCModeB1SourceEngine",
                           "TPxAppleIIEngine",
                           "TPxATMTurboMultiColorEngine",
                           "TPxBBCMicro0Engine",
                           "TPxBBCMicro1Engine",
                           "TPxBBCMicro2Engine",
                           "TPxBBCMicro4Engine",
                           "TPxBBCMicro5Engine",
                           "TPxBK0010BKSSourceEngine",
                           "TPxBK0010BKSExSourceEngine",
                           "TPxBK0010BKSBWSourceEngine",
                           "TPxBK0010BKSBWExSourceEngine",
                           "TPxBK0010PICSourceEngine",
                           "TPxBK0010BINSourceEngine",
                           "TPxBK0010BINBWSourceEngine",
                           "TPxCommodore64HiResBWEngine",
                           "TPxCommodore64LoResEngine",
                           "TPxCommodore64LoResPmgEngine",
                           "TPxCommodore64LoResAmiEngine",
                           "TPxCommodore64LoResGgEngine",
                           "TPxCommodore64HiResEngine",
                           "TPxCommodore64HiResJJEngine",
                           "TPxCommodore64HiResGigascreenEngine",
                           "TPxCommodore64Lp3Engine",
                           "TPxCorvetteGrfEngine",
                           "TPxCorvettePicEngine",
                           "TPxCorvetteWinEngine",
                           "TPxDVKEngine",
                           "TPxKR04Engine",
                           "TPxMS0515Engine",
                           "TPxMS0515BWEngine",
                           "TPxIrishaEngine",
                           "TPxLvovEngine",
                           "TPxMAGv2Engine",
                           "TPxSC2Engine",
                           "TPxSC3Engine",
                           "TPxSC4Engine",
                           "TPxSC5Engine",
                           "TPxSR5Engine",
                           "TPxGL5Engine",
                           "TPxCMPEngine",
                           "TPxSC6Engine",
                           "TPxGL6Engine",
                           "TPxSTPEngine",
                           "TPxPCTEngine",
                           "TPxSC7Engine",
                           "TPxSR7Engine",
                           "TPxGL7Engine",
                           "TPxSC8Engine",
                           "TPxSR8Engine",
                           "TPxGL8Engine",
                           "TPxSCAEngine",
                           "TPxGLAEngine",
                           "TPxSCCEngine",
                           "TPxGLCEngine",
                           "TPxG9BEngine",
                           "TPxOkean240SourceEngine",
                           "TPxOkean240ExSourceEngine",
                           "TPxOkean240BWSourceEngine",
                           "TPxOkean240BWExSourceEngine",
                           "TPxOricEngine",
                           "TPxPC8000SourceEngine",
                           "TPxPlayStationSourceEngine",
                           "TPxPMD85AEngine",
                           "TPxPMD85BEngine",
                           "TPxPMD85CEngine",
                           "TPxPMD85DEngine",
                           "TPxPMD85EEngine",
                           "TPxPMD85FEngine",
                           "TPxPMD85HEngine",
                           "TPxPP01Engine",
                           "TPxProfiEngine",
                           "TPxSAMCoupeMode1SS1Engine",
                           "TPxSAMCoupeMode1SSXEngine",
                           "TPxSAMCoupeMode1SS1HamEngine",
                           "TPxSAMCoupeMode2SS2Engine",
                           "TPxSAMCoupeMode2SSXEngine",
                           "TPxSAMCoupeMode2SS2HamEngine",
                           "TPxSAMCoupeMode3SS3Engine",
                           "TPxSAMCoupeMode3SSXEngine",
                           "TPxSAMCoupeMode3SS3HamEngine",
                           "TPxSAMCoupeMode4SS4Engine",
                           "TPxSAMCoupeMode4SSXEngine",
                           "TPxSAMCoupeModeSS4HamEngine",
                           "TPxSAMCoupeMode4InterlacedEngine",
                           "TPxSAMCoupeModeRAWEngine",
                           "TPxScorpiorGMX640Engine",
                           "TPxScorpiorGMX160Engine",
                           "TPxSegaMasterSystemEngine",
                           "TPxMekaSnapshotEngine",
                           "TPxSinclairQL4Engine",
                           "TPxSinclairQL8Engine",
                           "TPxSinclairQLPICEngine",
                           "TPxSpecialistEngine",
                           "TPxSymbOS4Engine",
                           "TPxTi9918AEngine",
                           "TPxTi9918A6448Engine",
                           "TPxTiG67Engine",
                           "TPxTiG6FractalEngine",
                           "TPxUKNCEngine",
                           "TPxVectorSCREngine",
                           "TPxVectorSPREngine",
                           "TPxVectorRMBEngine"})
    expected.push_back(name);
  // Comparing whole vectors checks the length and each position at once: a reader left out,
  // registered twice or swapped with its neighbour fails here. One insertion shifts the names
  // after it, so on failure look for the first position that differs.
  EXPECT_EQ(names, expected);
}

// A ZX screen's 6912 bytes whose first four read as a COPY picture of 15 x 921 pixels of 4 bits.
std::vector<uint8_t> GlPicture() {
  // The filler only has to make up the size: 6912 bytes is 6144 of ZX pixels plus 768 of
  // attributes, which is why the ZX colour readers offer this file too.
  std::vector<uint8_t> bytes(6912, 0x55);
  // Two little-endian words: the width is 15 + 0 x 256 = 15, the height 0x99 + 3 x 256 = 153 + 768
  // = 921. The pair is chosen to fill the file exactly: 15 x 921 = 13815 pixels of half a byte,
  // run together without padding between lines, take 6908 bytes rounded up, and with these 4
  // header bytes that makes 6912. Change either word and the picture no longer matches the size.
  bytes[0] = 15, bytes[1] = 0, bytes[2] = 0x99, bytes[3] = 3;
  return bytes;
}

// Files of sizes that several readers share, across the reader modules.
TEST(ReaderRegistry, OffersOfSharedSizes) {
  // A compressed SZX padded with a chunk of its own to the size of a colour screen.
  std::vector<uint8_t> szx = ReadTestFile("zxspectrum/fuse48.szx");
  // Guards the unsigned subtraction below. If the fixture grew to 6904 bytes or more there would
  // be no room for a chunk with data, and beyond that the difference would wrap to a huge length
  // while resize cut the snapshot short. ASSERT leaves the test before that can happen.
  ASSERT_LT(szx.size() + 8, 6912u);
  // The length of the chunk's data alone, so the 8 bytes of its own header (4 of name, 4 of
  // length) are taken off as well. A fixture of 2000 bytes would give 6912 - 2000 - 8 = 4904.
  const uint32_t pad = static_cast<uint32_t>(6912 - szx.size() - 8);
  // The length is stored low byte first: 4904 is 0x1328 and goes in as 0x28, 0x13, 0, 0. The upper
  // two bytes can be constant zeros because the padding is below 6912 and so fits in 16 bits.
  szx.insert(szx.end(), {'Z', 'Z', 'Z', 'Z', static_cast<uint8_t>(pad), static_cast<uint8_t>(pad >> 8), 0, 0});
  // Appends exactly the padding announced in the chunk header, as zeros. The last chunk therefore
  // ends where the file ends, and a reader stepping from chunk to chunk by their lengths meets
  // neither a cut chunk nor stray bytes.
  szx.resize(6912, 0);
  // The Spectra memory dumps of the size of a colour screen, without the ".bin" of their own.
  const TNames spectra = {"TPxSpectraSource8x8x64x1Engine:8", "TPxSpectraSource8x8x16x1Engine:8",
                          "TPxSpectraSource4x8x64x1Engine:8", "TPxSpectraSource4x8x16x1Engine:8"};
  // Completes the expected list of a 6912-byte case. The four Spectra offers go last because they
  // rank with the plain size matches (8) and their readers are registered after the ZX Spectrum
  // ones. The list is taken by value, so each row gets a list of its own and the shared four names
  // stay unchanged.
  const auto with = [&](TNames ANames) {
    ANames.insert(ANames.end(), spectra.begin(), spectra.end());
    return ANames;
  };
  // One row is a file as a reader meets it, name and content, with the offers it must draw. Rows
  // often repeat the same bytes under another name to show what the extension alone changes: the
  // padded snapshot lists its SZX reader as 9 when called x.scr and as 11 when called x.szx. The
  // array takes its size from the rows, so adding one needs no count.
  struct TCase {
    // The extension counts, compound ones included: x.flash.scr puts the flash reader ahead of the
    // plain colour reader, while x.scr leaves the two equal and in registration order.
    const char *Name;
    // The filler is part of the case, not just the size. 6912 bytes of 0x33 also draw the ATM
    // Turbo reader, which the padded snapshot of the same size and name does not, so replacing one
    // filler by another can change the offers.
    std::vector<uint8_t> Bytes;
    // Offers in ranked order, best first, with equally ranked ones in registration order. The
    // number after the colon is not itself the sort key: 9 stands ahead of 14 and 10 in the
    // x.flash.scr row. An empty list is a claim too: 49179 bytes named x.scr must be offered by
    // nobody, although the same bytes named x.sna open as a snapshot.
    TNames Expected;
  } cases[] = {
      {"x.scr", szx,
       with({"TPxZxSpectrumSZXEngine:9", "TPxZxSpectrumColorEngine:10", "TPxZxSpectrumFlashColorEngine:10"})},
      {"x.szx", szx,
       with({"TPxZxSpectrumSZXEngine:11", "TPxZxSpectrumColorEngine:8", "TPxZxSpectrumFlashColorEngine:8"})},
      {"x.flash.scr", szx,
       with({"TPxZxSpectrumSZXEngine:9", "TPxZxSpectrumFlashColorEngine:14", "TPxZxSpectrumColorEngine:10"})},
      {"x.sna", std::vector<uint8_t>(49179, 0x55), {"TPxZxSpectrumSNAEngine:11"}},
      {"x.scr", std::vector<uint8_t>(49179, 0x55), {}},
      {"x.lce",
       std::vector<uint8_t>(13824, 0x55),
       {"TPxZxSpectrumColorInterlacedEngine:10", "TPxZxSpectrumGigaEngine:8", "TPxElementZXSCRGigaEngine:8"}},
      {"x.img",
       std::vector<uint8_t>(13824, 0x55),
       {"TPxZxSpectrumGigaEngine:10", "TPxZxSpectrumColorInterlacedEngine:8", "TPxElementZXSCRGigaEngine:8"}},
      {"x.scr", std::vector<uint8_t>(6144, 0x55), {"TPxZxSpectrumBWEngine:10", "TPxZxSpectrumMulticolorMTLEngine:8"}},
      // 12288 bytes: two ZX screens' pixels, a Timex hi-colour screen (also as eLeMeNt ZX's), an eLeMeNt ZX one-bit
      // HRC screen and a Specialist screen.
      {"x.lcm",
       std::vector<uint8_t>(12288, 0x55),
       {"TPxZxSpectrumBWGigaEngine:10", "TPxZxSpectrumMulticolorMLTEngine:8", "TPxZxSpectrumMulticolorMCEngine:8",
        "TPxTimexEngine:8", "TPxElementZXTimexHiColorEngine:8", "TPxElementZXHRCEngine:8", "TPxSpecialistEngine:8"}},
      {"x.sps",
       std::vector<uint8_t>(12288, 0x55),
       {"TPxSpecialistEngine:10", "TPxZxSpectrumMulticolorMLTEngine:8", "TPxZxSpectrumMulticolorMCEngine:8",
        "TPxZxSpectrumBWGigaEngine:8", "TPxTimexEngine:8", "TPxElementZXTimexHiColorEngine:8",
        "TPxElementZXHRCEngine:8"}},
      {"x.scr",
       std::vector<uint8_t>(12288, 0x55),
       {"TPxTimexEngine:10", "TPxZxSpectrumMulticolorMLTEngine:8", "TPxZxSpectrumMulticolorMCEngine:8",
        "TPxZxSpectrumBWGigaEngine:8", "TPxElementZXTimexHiColorEngine:8", "TPxElementZXHRCEngine:8",
        "TPxSpecialistEngine:8"}},
      // 24576 bytes: a PP01 picture and a Timex interlaced pair.
      {"x.01s", std::vector<uint8_t>(24576, 0x55), {"TPxPP01Engine:10", "TPxTimexInterlacedEngine:8"}},
      {"x.scr", std::vector<uint8_t>(24576, 0x55), {"TPxTimexInterlacedEngine:8", "TPxPP01Engine:8"}},
      // 16384 bytes: Spectra's 8x1 and 4x1 screens of two attribute planes, BK-0010 black and white screens, a
      // Lvov screen without its port byte.
      {"x.bin",
       std::vector<uint8_t>(16384, 0),
       {"TPxSpectraSource8x1x64x2Engine:10", "TPxSpectraSource8x1x16x2Engine:10", "TPxSpectraSource4x1x64x2Engine:10",
        "TPxSpectraSource4x1x16x2Engine:10", "TPxAmstradCPCMode2HGBSourceEngine:8", "TPxBK0010BKSBWSourceEngine:8",
        "TPxBK0010PICSourceEngine:8", "TPxLvovEngine:8", "TPxOkean240BWSourceEngine:8", "TPxPMD85AEngine:8",
        "TPxPMD85BEngine:8", "TPxPMD85CEngine:8", "TPxPMD85DEngine:8", "TPxPMD85EEngine:8", "TPxPMD85FEngine:8",
        "TPxPMD85HEngine:8"}},
      // 6912 bytes that are also a 15 x 921 MSX COPY picture: content and size beat size and extension.
      {"x.scr", GlPicture(),
       with({"TPxGL5Engine:9", "TPxGL7Engine:9", "TPxZxSpectrumColorEngine:10", "TPxZxSpectrumFlashColorEngine:10"})},
      // 8192 bytes: an Apple II hi-res page alone.
      {"x.hgr", std::vector<uint8_t>(8192, 0), {"TPxAppleIIEngine:10"}},
      {"x.bin", std::vector<uint8_t>(8192, 0), {"TPxAppleIIEngine:8"}},
      // 8000 bytes: an Oric HIRES screen and an Irisha 320 x 200 screen.
      {"x.hir", std::vector<uint8_t>(8000, 0x40), {"TPxOricEngine:10", "TPxIrishaEngine:8"}},
      {"x.hrs", std::vector<uint8_t>(8000, 0x40), {"TPxOricEngine:10", "TPxIrishaEngine:8"}},
      {"x.pic", std::vector<uint8_t>(8000, 0x40), {"TPxIrishaEngine:10", "TPxOricEngine:8"}},
      // 16000 bytes: an Irisha 640 x 200 screen and both MC 0515 screens.
      {"x.pic", std::vector<uint8_t>(16000, 0x55), {"TPxIrishaEngine:10", "TPxMS0515Engine:8", "TPxMS0515BWEngine:8"}},
      {"x.scr", std::vector<uint8_t>(16000, 0x55), {"TPxMS0515Engine:10", "TPxMS0515BWEngine:10", "TPxIrishaEngine:8"}},
      // 16384 and 16385 bytes: a Lvov screen without and with its port byte, and BK-0010 screens.
      {"x.lvs",
       std::vector<uint8_t>(16384, 0),
       {"TPxLvovEngine:10", "TPxSpectraSource8x1x64x2Engine:8", "TPxSpectraSource8x1x16x2Engine:8",
        "TPxSpectraSource4x1x64x2Engine:8", "TPxSpectraSource4x1x16x2Engine:8", "TPxAmstradCPCMode2HGBSourceEngine:8",
        "TPxBK0010BKSBWSourceEngine:8", "TPxBK0010PICSourceEngine:8", "TPxOkean240BWSourceEngine:8",
        "TPxPMD85AEngine:8", "TPxPMD85BEngine:8", "TPxPMD85CEngine:8", "TPxPMD85DEngine:8", "TPxPMD85EEngine:8",
        "TPxPMD85FEngine:8", "TPxPMD85HEngine:8"}},
      {"x.pic",
       std::vector<uint8_t>(16384, 0),
       {"TPxBK0010PICSourceEngine:10", "TPxSpectraSource8x1x64x2Engine:8", "TPxSpectraSource8x1x16x2Engine:8",
        "TPxSpectraSource4x1x64x2Engine:8", "TPxSpectraSource4x1x16x2Engine:8", "TPxAmstradCPCMode2HGBSourceEngine:8",
        "TPxBK0010BKSBWSourceEngine:8", "TPxLvovEngine:8", "TPxOkean240BWSourceEngine:8", "TPxPMD85AEngine:8",
        "TPxPMD85BEngine:8", "TPxPMD85CEngine:8", "TPxPMD85DEngine:8", "TPxPMD85EEngine:8", "TPxPMD85FEngine:8",
        "TPxPMD85HEngine:8"}},
      {"x.lvs",
       std::vector<uint8_t>(16385, 0),
       {"TPxLvovEngine:10", "TPxBK0010BKSSourceEngine:8", "TPxOkean240SourceEngine:8"}},
      {"x.bks",
       std::vector<uint8_t>(16385, 0),
       {"TPxBK0010BKSSourceEngine:10", "TPxLvovEngine:8", "TPxOkean240SourceEngine:8"}},
      // 16384 bytes: an Okean-240 monochrome screen, BK screens and a PMD 85 screen of every palette type.
      {"x.oks",
       std::vector<uint8_t>(16384, 0x55),
       {"TPxOkean240BWSourceEngine:10", "TPxSpectraSource8x1x64x2Engine:8", "TPxSpectraSource8x1x16x2Engine:8",
        "TPxSpectraSource4x1x64x2Engine:8", "TPxSpectraSource4x1x16x2Engine:8", "TPxAmstradCPCMode2HGBSourceEngine:8",
        "TPxBK0010BKSBWSourceEngine:8", "TPxBK0010PICSourceEngine:8", "TPxLvovEngine:8", "TPxPMD85AEngine:8",
        "TPxPMD85BEngine:8", "TPxPMD85CEngine:8", "TPxPMD85DEngine:8", "TPxPMD85EEngine:8", "TPxPMD85FEngine:8",
        "TPxPMD85HEngine:8"}},
      {"x.85c",
       std::vector<uint8_t>(16384, 0x55),
       {"TPxPMD85CEngine:10", "TPxSpectraSource8x1x64x2Engine:8", "TPxSpectraSource8x1x16x2Engine:8",
        "TPxSpectraSource4x1x64x2Engine:8", "TPxSpectraSource4x1x16x2Engine:8", "TPxAmstradCPCMode2HGBSourceEngine:8",
        "TPxBK0010BKSBWSourceEngine:8", "TPxBK0010PICSourceEngine:8", "TPxLvovEngine:8", "TPxOkean240BWSourceEngine:8",
        "TPxPMD85AEngine:8", "TPxPMD85BEngine:8", "TPxPMD85DEngine:8", "TPxPMD85EEngine:8", "TPxPMD85FEngine:8",
        "TPxPMD85HEngine:8"}},
      // 6912 bytes of "3": an ATM Turbo ".grf" of 408 x 51 pixels whose 51 runs of 51 cover its attributes
      // exactly; its checked content ranks above the ZX screens' size and extension.
      {"x.scr", std::vector<uint8_t>(6912, 0x33),
       with({"TPxATMTurboMultiColorEngine:9", "TPxZxSpectrumColorEngine:10", "TPxZxSpectrumFlashColorEngine:10"})},
      // 20480 and 10240 bytes: the BBC Micro screens of modes 0, 1, 2 and of modes 4, 5.
      {"x.bb1",
       std::vector<uint8_t>(20480, 0x55),
       {"TPxBBCMicro1Engine:10", "TPxBBCMicro0Engine:8", "TPxBBCMicro2Engine:8"}},
      {"x.as5", std::vector<uint8_t>(10240, 0x55), {"TPxBBCMicro5Engine:10", "TPxBBCMicro4Engine:8"}},
      // 32768 bytes: a Scorpion GMX 640 x 200 file, both Sinclair QL screens, extended BK-0011 and Okean-240
      // black-and-white screens; the extension decides.
      {"x.c",
       std::vector<uint8_t>(32768, 0x55),
       {"TPxScorpiorGMX640Engine:10", "TPxBK0010BKSBWExSourceEngine:8", "TPxOkean240BWExSourceEngine:8",
        "TPxSinclairQL4Engine:8", "TPxSinclairQL8Engine:8"}},
      {"x.scr4",
       std::vector<uint8_t>(32768, 0x55),
       {"TPxSinclairQL4Engine:10", "TPxBK0010BKSBWExSourceEngine:8", "TPxOkean240BWExSourceEngine:8",
        "TPxScorpiorGMX640Engine:8", "TPxSinclairQL8Engine:8"}},
      {"x.qs8",
       std::vector<uint8_t>(32768, 0x55),
       {"TPxSinclairQL8Engine:10", "TPxBK0010BKSBWExSourceEngine:8", "TPxOkean240BWExSourceEngine:8",
        "TPxScorpiorGMX640Engine:8", "TPxSinclairQL4Engine:8"}},
      {"x.scr",
       std::vector<uint8_t>(32768, 0x55),
       {"TPxBK0010BKSBWExSourceEngine:8", "TPxOkean240BWExSourceEngine:8", "TPxScorpiorGMX640Engine:8",
        "TPxSinclairQL4Engine:8", "TPxSinclairQL8Engine:8"}},
  };
  // EXPECT lets the remaining rows run after a failure. The message gives name and size because
  // names repeat, but three rows are x.scr of 6912 bytes (the snapshot, the COPY picture and the
  // bytes of 0x33); tell those apart by the expected list printed with the failure.
  for (const TCase &c : cases)
    EXPECT_EQ(Offers(c.Name, c.Bytes), c.Expected) << c.Name << ", " << c.Bytes.size() << " bytes";
}

} // namespace

namespace {

// The sweeps' own check: a decoded pixel beyond the colour table it is saved with is reported at the
// place GetPixel reads it, also in a mirrored bitmap and in every depth of indexed picture.
class TBeyondReader final : public TPxSourceEngineClass {
public:
  // The depth and mirroring are fixed per reader object, so one class serves the six combinations
  // of the test below. ABits should be 1, 4 or 8; GetBitmap treats other values as 8.
  TBeyondReader(int32_t ABits, bool AMirror) : FBits(ABits), FMirror(AMirror) {}
  // This name opens the message the test expects, so the two must be changed together.
  std::string_view ClassName() const override { return "TBeyondReader"; }
  // Accepts whatever it is offered without looking at it. A refusal would stop ExerciseReaders at
  // recognition, and the bad pixel would never be decoded.
  uint8_t CanOpen(TPxLoadSource &) const override { return 1; }
  std::unique_ptr<TPxSourceEngine> Create(TPxLoadSource &ASource) const override {
    // TEngine may be used here although it is declared further down, since bodies of member
    // functions are compiled as if after the whole class. It is private to this reader, but its
    // public constructor is what make_unique needs.
    return std::make_unique<TEngine>(*this, ASource, FBits, FMirror);
  }

private:
  // The engine produces a picture that is sound except for one pixel value, so the colour check is
  // the one that has to speak up.
  class TEngine final : public TPxSourceEngine {
  public:
    TEngine(const TPxSourceEngineClass &AClass, TPxLoadSource &ASource, int32_t ABits, bool AMirror)
        : TPxSourceEngine(AClass, ASource), FBits(ABits), FMirror(AMirror) {
      // The announced size, from which GetBitmap also makes the bitmap; were the two to differ,
      // the sweep would have a wrong size to report instead of the pixel. An odd width leaves the
      // last byte of a line partly used at 1 and 4 bits (13 bits in 2 bytes, 13 half bytes in 7).
      Width = 13;
      Height = 3;
    }
    std::unique_ptr<TPxBitmap> GetBitmap() override {
      TPxPalette256 palette;
      // A single colour makes 0 the only valid index. Index 1 is then the first one beyond the
      // table and still fits in a 1-bit pixel, so the same fault can be planted at each depth.
      palette.AddStdRGB({0, 0, 0});
      std::unique_ptr<TPxBitmap> bitmap;
      if (FBits == 1)
        bitmap = std::make_unique<TPxBitmap1>(Width, Height, &palette);
      else if (FBits == 4)
        bitmap = std::make_unique<TPxBitmap4>(Width, Height, &palette);
      else
        bitmap = std::make_unique<TPxBitmap8>(Width, Height, &palette);
      // Set before mirroring, so column 9 is meant in the unmirrored picture. It lies off the
      // middle column (6), otherwise both orientations would report the same place, and row 2 is
      // the last one, so a check that stopped a line early would miss it.
      bitmap->SetPixel(9, 2, 1);
      // Mirroring makes column x read as 13 - 1 - x, so the pixel stored at 9 is met at 3 while
      // its row stays 2.
      bitmap->SetMirror(FMirror);
      return bitmap;
    }

  private:
    // Copies of the reader's settings: a nested class has no enclosing object to read them from,
    // so Create passes them in.
    int32_t FBits;
    bool FMirror;
  };
  int32_t FBits;
  bool FMirror;
};

// Runs the sweep on a reader known to misbehave, and so shows that an empty result elsewhere means
// something. It covers three depths, each plain and mirrored.
TEST(ReaderExercise, ReportsAPixelBeyondTheColourTable) {
  const uint8_t bytes[4] = {};
  for (int32_t bits : {1, 4, 8})
    for (bool mirror : {false, true}) {
      // Lives for one round of the loop, which is long enough: ExerciseReaders gets its address in
      // a list made for that call and the reader is not put in the registry.
      const TBeyondReader reader(bits, mirror);
      // ADecode keeps its default of true, without which the offer would only be constructed and
      // the pixel never seen. The comparison is with the full text, for instance "TBeyondReader
      // decodes pixel (3, 2) is 1, beyond the 1 colours" when mirrored, so rewording the message
      // in ExerciseReaders means changing it here.
      EXPECT_EQ(ExerciseReaders({&reader}, "beyond.scr", bytes, sizeof bytes),
                std::string("TBeyondReader decodes pixel (") + (mirror ? "3" : "9") + ", 2) is 1, beyond the 1 colours")
          << bits << " bits, mirror " << mirror;
    }
}

} // namespace
