#include "PxStreams.h"

#include <gtest/gtest.h>

#include "SysUtils.h"
#include "zorvSwap.h"

TEST(StreamList, AddSizesAndFillsNewStreams) {
  struct {
    int64_t Size;
    uint8_t Fill;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {0, 0, {}},
      {-5, 0xFF, {}},
      {3, 0, {0, 0, 0}},
      {4, 0xFF, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  TPxStreamList list;
  for (const auto &c : cases) {
    TPxStream &s = c.Fill == 0 ? list.Add("scr", c.Size) : list.AddFilled("scr", c.Size, c.Fill);
    EXPECT_EQ(s.Bytes(), c.Bytes) << "size " << c.Size;
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_EQ(s.SubStreamCount(), 0);
  }
  EXPECT_EQ(list.Count(), 4);
}

TEST(StreamList, KeepsOrderExtensionsAndRaisesForBadIndexes) {
  TPxStreamList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list.GetStream(0), EListError);
  list.Add("lce", 6912);
  EXPECT_EQ(list.AddStream(std::make_unique<TPxStream>("pal")), 1);
  EXPECT_EQ(list.GetExtension(0), "lce");
  EXPECT_EQ(list.GetExtension(1), "pal");
  EXPECT_EQ(list.GetStream(0).GetSize(), 6912);
  EXPECT_THROW(list.GetExtension(2), EListError);
  EXPECT_THROW(list.GetStream(-1), EListError);
  EXPECT_THROW(list.AddStream(nullptr), Exception);
  EXPECT_EQ(list.Count(), 2);
}

TEST(StreamList, FailedAddLeavesNothingBehind) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer aborts on an allocation this large instead of raising";
#endif
  TPxStreamList list;
  EXPECT_ANY_THROW(list.Add("big", INT64_MAX)); // no memory for it
  EXPECT_EQ(list.Count(), 0);
}

namespace {

// A platform stream that writes the output name into its header, as some formats require.
class TNamedStream : public TPxStream {
public:
  TNamedStream() : TPxStream("hdr") { SetSize(8); }
  void AdjustFileName(std::string &fileName) override { fileName = UpperCase(fileName); }
  void SetFileName(const std::string &fileName) override {
    SetPosition(0);
    WriteBuffer(fileName.data(), std::min<int64_t>(8, static_cast<int64_t>(fileName.size())));
  }
};

} // namespace

// Files a mode left out of a result: the list is made for them when there is none, and the reasons read
// as one text; a result without native files says why, or that the mode has no format of its own.
TEST(StreamList, FilesLeftOutAndWhyNoNativeFileWasWritten) {
  std::unique_ptr<TPxStreamList> streams;
  EXPECT_EQ(PxLeftOutText(streams.get()), "");
  EXPECT_EQ(PxNoNativeFileReason(streams.get(), "Common", "Palette"),
            "Common \"Palette\" has no file format of its own");
  PxLeaveOut(streams, "spr", "the .spr file needs 256 x 256 pixels, not 194 x 194");
  ASSERT_TRUE(streams);
  PxLeaveOut(streams, "rmb", "the .rmb file needs a width that is a multiple of 8, not 194");
  EXPECT_EQ(streams->Count(), 0);
  ASSERT_EQ(streams->LeftOut().size(), 2u);
  EXPECT_EQ(streams->LeftOut()[0].Extension, "spr");
  const std::string both = "the .spr file needs 256 x 256 pixels, not 194 x 194; the .rmb file needs a width that is a "
                           "multiple of 8, not 194";
  EXPECT_EQ(PxLeftOutText(streams.get()), both);
  EXPECT_EQ(PxNoNativeFileReason(streams.get(), "Vector-06C", "256x256x4"), both);
  // With a file written, there is no reason for no native file, but the one left out is still told.
  streams->Add("rmb", 4);
  EXPECT_EQ(PxNoNativeFileReason(streams.get(), "Vector-06C", "256x256x4"), "");
  EXPECT_EQ(PxLeftOutText(streams.get()), both);
}

TEST(Stream, SavingHooksReachSubclassesThroughTheList) {
  TPxStreamList list;
  list.Add("plain", 2);
  list.AddStream(std::make_unique<TNamedStream>());
  for (int32_t i = 0; i < list.Count(); ++i) {
    std::string name = "pic";
    list.GetStream(i).AdjustFileName(name);
    list.GetStream(i).SetFileName(name);
    EXPECT_EQ(name, i == 0 ? "pic" : "PIC");
  }
  EXPECT_EQ(list.GetStream(0).Bytes(), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(list.GetStream(1).Memory()), 3), "PIC");
}

TEST(Stream, CompanionStreamsAreOwnedAndIndexed) {
  TPxStream main("mg1");
  EXPECT_EQ(main.SubStreamCount(), 0);
  EXPECT_THROW(main.GetSubStream(0), EListError);
  TPxStream &pal = main.AddNewSubStream("pl1", 32);
  EXPECT_EQ(pal.GetSize(), 32);
  main.AddSubStream(std::make_unique<TNamedStream>());
  EXPECT_EQ(main.SubStreamCount(), 2);
  EXPECT_EQ(main.GetSubStream(0).Extension(), "pl1");
  EXPECT_EQ(main.GetSubStream(1).Extension(), "hdr");
  EXPECT_THROW(main.GetSubStream(2), EListError);
}

TEST(Swap, SwapWordExchangesTheBytes) {
  struct {
    uint16_t In, Out;
  } cases[] = {{0x1234, 0x3412}, {0x00FF, 0xFF00}, {0xFF00, 0x00FF}, {0, 0}, {0xABAB, 0xABAB}};
  for (auto c : cases)
    EXPECT_EQ(SwapWord(c.In), c.Out) << std::hex << c.In;
  static_assert(SwapWord(0x0102) == 0x0201);
}
