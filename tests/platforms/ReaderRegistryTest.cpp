// The order of the registered readers decides the order of equally ranked offers, which users see.
#include "PxSourceEngines.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

namespace {

using TNames = std::vector<std::string>;

TEST(ReaderRegistry, RegistrationOrder) {
  TNames names;
  for (const TPxSourceEngineClass *cls : RegisteredReaders())
    names.emplace_back(cls->ClassName());
  // One reader a line, module by module in registration order.
  EXPECT_EQ(names, (TNames{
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
                       // PxOpenPlatformBK0010
                       "TPxBK0010BKSSourceEngine",     //
                       "TPxBK0010BKSExSourceEngine",   //
                       "TPxBK0010BKSBWSourceEngine",   //
                       "TPxBK0010BKSBWExSourceEngine", //
                       "TPxBK0010PICSourceEngine",     //
                       "TPxBK0010BINSourceEngine",     //
                       "TPxBK0010BINBWSourceEngine",   //
                       // PxOpenPlatformDVK
                       "TPxDVKEngine", //
                       // PxOpenPlatformElektronikaKR04
                       "TPxKR04Engine", //
                       // PxOpenPlatformElectronikaMS0515
                       "TPxMS0515Engine",   //
                       "TPxMS0515BWEngine", //
                       // PxOpenPlatformPC8000
                       "TPxPC8000SourceEngine", //
                       // PxOpenPlatformPP01
                       "TPxPP01Engine", //
                       // PxOpenPlatformSpecialist
                       "TPxSpecialistEngine", //
                       // PxOpenPlatformUKNC
                       "TPxUKNCEngine", //
                   }));
}

// Files of sizes that several readers share, across the reader modules.
TEST(ReaderRegistry, OffersOfSharedSizes) {
  // A compressed SZX padded with a chunk of its own to the size of a colour screen.
  std::vector<uint8_t> szx = ReadTestFile("zxspectrum/fuse48.szx");
  ASSERT_LT(szx.size() + 8, 6912u);
  const uint32_t pad = static_cast<uint32_t>(6912 - szx.size() - 8);
  szx.insert(szx.end(), {'Z', 'Z', 'Z', 'Z', static_cast<uint8_t>(pad), static_cast<uint8_t>(pad >> 8), 0, 0});
  szx.resize(6912, 0);
  struct TCase {
    const char *Name;
    std::vector<uint8_t> Bytes;
    TNames Expected;
  } cases[] = {
      {"x.scr", szx, {"TPxZxSpectrumSZXEngine:9", "TPxZxSpectrumColorEngine:10", "TPxZxSpectrumFlashColorEngine:10"}},
      {"x.szx", szx, {"TPxZxSpectrumSZXEngine:11", "TPxZxSpectrumColorEngine:8", "TPxZxSpectrumFlashColorEngine:8"}},
      {"x.flash.scr",
       szx,
       {"TPxZxSpectrumSZXEngine:9", "TPxZxSpectrumFlashColorEngine:14", "TPxZxSpectrumColorEngine:10"}},
      {"x.sna", std::vector<uint8_t>(49179, 0x55), {"TPxZxSpectrumSNAEngine:11"}},
      {"x.scr", std::vector<uint8_t>(49179, 0x55), {}},
      {"x.lce",
       std::vector<uint8_t>(13824, 0x55),
       {"TPxZxSpectrumColorInterlacedEngine:10", "TPxZxSpectrumGigaEngine:8"}},
      {"x.img",
       std::vector<uint8_t>(13824, 0x55),
       {"TPxZxSpectrumGigaEngine:10", "TPxZxSpectrumColorInterlacedEngine:8"}},
      {"x.scr", std::vector<uint8_t>(6144, 0x55), {"TPxZxSpectrumBWEngine:10", "TPxZxSpectrumMulticolorMTLEngine:8"}},
      // 12288 bytes: two ZX screens' pixels, a Timex hi-colour screen and a Specialist screen.
      {"x.lcm",
       std::vector<uint8_t>(12288, 0x55),
       {"TPxZxSpectrumBWGigaEngine:10", "TPxZxSpectrumMulticolorMLTEngine:8", "TPxZxSpectrumMulticolorMCEngine:8",
        "TPxTimexEngine:8", "TPxSpecialistEngine:8"}},
      {"x.sps",
       std::vector<uint8_t>(12288, 0x55),
       {"TPxSpecialistEngine:10", "TPxZxSpectrumMulticolorMLTEngine:8", "TPxZxSpectrumMulticolorMCEngine:8",
        "TPxZxSpectrumBWGigaEngine:8", "TPxTimexEngine:8"}},
      {"x.scr",
       std::vector<uint8_t>(12288, 0x55),
       {"TPxTimexEngine:10", "TPxZxSpectrumMulticolorMLTEngine:8", "TPxZxSpectrumMulticolorMCEngine:8",
        "TPxZxSpectrumBWGigaEngine:8", "TPxSpecialistEngine:8"}},
      // 24576 bytes: a PP01 picture and a Timex interlaced pair.
      {"x.01s", std::vector<uint8_t>(24576, 0x55), {"TPxPP01Engine:10", "TPxTimexInterlacedEngine:8"}},
      {"x.scr", std::vector<uint8_t>(24576, 0x55), {"TPxTimexInterlacedEngine:8", "TPxPP01Engine:8"}},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(Offers(c.Name, c.Bytes), c.Expected) << c.Name << ", " << c.Bytes.size() << " bytes";
}

} // namespace
