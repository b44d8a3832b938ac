/*
 * Checks the in-memory output streams and the byte-order helpers used to fill and read such data.
 * A stream list owns its streams in the order they were added, and each stream can own companion
 * streams of its own. The list also carries the reasons why a file was left out, apart from the
 * streams themselves. Saving goes through two virtual hooks, first adjusting the file name and
 * then handing it to the stream. The remaining tests pin down exact byte positions for swapping,
 * reading, writing and appending values, and the bounds checks of the checked reads.
 */
#include "PxStreams.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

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
    // A zero fill goes through Add, which must clear the new bytes itself; other fills go through
    // AddFilled. A negative size gives an empty stream, as size 0 does.
    TPxStream &s = c.Fill == 0 ? list.Add("scr", c.Size) : list.AddFilled("scr", c.Size, c.Fill);
    EXPECT_EQ(s.Bytes(), c.Bytes) << "size " << c.Size;
    // The position stays at 0 even after filling, so a first write starts at the beginning of the
    // stream.
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_EQ(s.SubStreamCount(), 0);
  }
  // One list serves all the cases, so the empty streams count as entries too.
  EXPECT_EQ(list.Count(), 4);
}

TEST(StreamList, KeepsOrderExtensionsAndRaisesForBadIndexes) {
  TPxStreamList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list.GetStream(0), EListError);
  list.Add("lce", 6912);
  // AddStream takes ownership and returns the index of the new entry, here 1 because "lce" holds
  // index 0.
  EXPECT_EQ(list.AddStream(std::make_unique<TPxStream>("pal")), 1);
  EXPECT_EQ(list.GetExtension(0), "lce");
  EXPECT_EQ(list.GetExtension(1), "pal");
  EXPECT_EQ(list.GetStream(0).GetSize(), 6912);
  EXPECT_THROW(list.GetExtension(2), EListError);
  EXPECT_THROW(list.GetStream(-1), EListError);
  // A null stream is refused before it takes a place, so the count below stays at 2.
  EXPECT_THROW(list.AddStream(nullptr), Exception);
  EXPECT_EQ(list.Count(), 2);
}

TEST(StreamList, FailedAddLeavesNothingBehind) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer aborts on an allocation this large instead of raising";
#endif
  TPxStreamList list;
  // The stream must not stay in the list when sizing it raises, or a later save would meet a
  // half-made entry.
  EXPECT_ANY_THROW(list.Add("big", INT64_MAX)); // no memory for it
  EXPECT_EQ(list.Count(), 0);
}

namespace {

// A platform stream that writes the output name into its header, as some formats require.
class TNamedStream : public TPxStream {
public:
  TNamedStream() : TPxStream("hdr") { SetSize(8); }
  // The name is changed in place, so the caller passes the changed name on to SetFileName.
  void AdjustFileName(std::string &fileName) override { fileName = UpperCase(fileName); }
  void SetFileName(const std::string &fileName) override {
    // Rewinding makes the name land at the start of the header wherever the position was before.
    SetPosition(0);
    // At most 8 bytes are written, so a long name is cut and the header keeps its size; a shorter
    // one such as "PIC" replaces only the first three bytes.
    WriteBuffer(fileName.data(), std::min<int64_t>(8, static_cast<int64_t>(fileName.size())));
  }
};

} // namespace

// Files a mode left out of a result: the list is made for them when there is none, and the reasons read
// as one text; a result without native files says why, or that the mode has no format of its own.
TEST(StreamList, FilesLeftOutAndWhyNoNativeFileWasWritten) {
  std::unique_ptr<TPxStreamList> streams;
  // The list pointer is still null here, and both text functions must accept that.
  EXPECT_EQ(PxLeftOutText(streams.get()), "");
  EXPECT_EQ(PxNoNativeFileReason(streams.get(), "Common", "Palette"),
            "Common \"Palette\" has no file format of its own");
  PxLeaveOut(streams, "spr", "the .spr file needs 256 x 256 pixels, not 194 x 194");
  ASSERT_TRUE(streams);
  PxLeaveOut(streams, "rmb", "the .rmb file needs a width that is a multiple of 8, not 194");
  // A file left out is a note on the list, not a stream, so code that loops over Count never sees
  // it.
  EXPECT_EQ(streams->Count(), 0);
  ASSERT_EQ(streams->LeftOut().size(), 2u);
  EXPECT_EQ(streams->LeftOut()[0].Extension, "spr");
  const std::string both = "the .spr file needs 256 x 256 pixels, not 194 x 194; the .rmb file needs a width that is a "
                           "multiple of 8, not 194";
  EXPECT_EQ(PxLeftOutText(streams.get()), both);
  // Once reasons are recorded they replace the general sentence, and the two mode names no longer
  // appear in the text.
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
  // The calls go through the base class reference, so the plain stream shows the default behaviour
  // and the second one its overrides.
  for (int32_t i = 0; i < list.Count(); ++i) {
    std::string name = "pic";
    list.GetStream(i).AdjustFileName(name);
    // This must follow AdjustFileName: the header then receives "PIC", not the "pic" the loop
    // started with.
    list.GetStream(i).SetFileName(name);
    EXPECT_EQ(name, i == 0 ? "pic" : "PIC");
  }
  // The default SetFileName writes nothing, so the plain stream's two bytes are still zero.
  EXPECT_EQ(list.GetStream(0).Bytes(), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(list.GetStream(1).Memory()), 3), "PIC");
}

TEST(Stream, CompanionStreamsAreOwnedAndIndexed) {
  TPxStream main("mg1");
  EXPECT_EQ(main.SubStreamCount(), 0);
  EXPECT_THROW(main.GetSubStream(0), EListError);
  TPxStream &pal = main.AddNewSubStream("pl1", 32);
  EXPECT_EQ(pal.GetSize(), 32);
  // Ownership passes to the main stream, and the companion follows "pl1" at index 1, keeping its
  // own extension.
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
  // Evaluated while compiling, so SwapWord has to stay constexpr.
  static_assert(SwapWord(0x0102) == 0x0201);
}

TEST(ByteOrder, ValuesInBothOrders) {
  // Five bytes let a 32-bit value be read at offset 1 as well, where it ends on the last byte.
  // Little-endian takes 0x34 as the lowest byte there and gives 0x9A785634; big-endian takes it as
  // the highest and gives 0x3456789A.
  const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  struct {
    size_t Offset;
    uint16_t Le16, Be16;
    uint32_t Le24, Le32, Be32;
  } cases[] = {
      {0, 0x3412, 0x1234, 0x563412, 0x78563412, 0x12345678},
      {1, 0x5634, 0x3456, 0x785634, 0x9A785634, 0x3456789A},
  };
  for (const auto &c : cases) {
    const uint8_t *at = bytes + c.Offset;
    EXPECT_EQ(LE16(at), c.Le16) << c.Offset;
    EXPECT_EQ(BE16(at), c.Be16) << c.Offset;
    EXPECT_EQ(LE24(at), c.Le24) << c.Offset;
    EXPECT_EQ(LE32(at), c.Le32) << c.Offset;
    EXPECT_EQ(BE32(at), c.Be32) << c.Offset;
  }
  // The top bit comes out unsigned, not sign-extended.
  const uint8_t high[] = {0xFF, 0xFE, 0xFD, 0xFC};
  EXPECT_EQ(LE32(high), 0xFCFDFEFFu);
  EXPECT_EQ(BE32(high), 0xFFFEFDFCu);
  EXPECT_EQ(LE16(high), 0xFEFF);
  static_assert(BE16(std::array<uint8_t, 2>{1, 2}.data()) == 0x0102);
}

TEST(ByteOrder, PutWritesOnlyItsBytesAndRoundTrips) {
  struct {
    // All four writers share this signature, so the 16-bit ones also receive a 32-bit value and
    // must keep just its low half: 0x89ABCDEF is stored as 0xCDEF.
    void (*Put)(uint8_t *, uint32_t);
    size_t Width;
    std::vector<uint8_t> Written; // of 0x89ABCDEF at offset 1 of five 0xEE bytes
  } cases[] = {
      {PutLE16, 2, {0xEE, 0xEF, 0xCD, 0xEE, 0xEE}},
      {PutBE16, 2, {0xEE, 0xCD, 0xEF, 0xEE, 0xEE}},
      {PutLE32, 4, {0xEE, 0xEF, 0xCD, 0xAB, 0x89}},
      {PutBE32, 4, {0xEE, 0x89, 0xAB, 0xCD, 0xEF}},
  };
  for (const auto &c : cases) {
    std::vector<uint8_t> bytes(5, 0xEE);
    // Writing at offset 1 leaves a 0xEE byte in front, and two behind a 16-bit value, which would
    // show a write outside its width.
    c.Put(bytes.data() + 1, 0x89ABCDEF);
    EXPECT_EQ(bytes, c.Written) << c.Width;
  }
  uint8_t buffer[4] = {};
  PutLE16(buffer, 0xBEEF);
  EXPECT_EQ(LE16(buffer), 0xBEEF);
  PutBE16(buffer, 0xBEEF);
  EXPECT_EQ(BE16(buffer), 0xBEEF);
  PutLE32(buffer, 0xDEADBEEF);
  EXPECT_EQ(LE32(buffer), 0xDEADBEEFu);
  PutBE32(buffer, 0xDEADBEEF);
  EXPECT_EQ(BE32(buffer), 0xDEADBEEFu);

  std::vector<uint8_t> grown = {0xEE};
  // Appending adds two bytes at the end and leaves the existing 0xEE alone. The low half 0xCDEF
  // becomes EF CD, then CD EF from the big-endian call.
  AppendLE16(grown, 0x89ABCDEF);
  AppendBE16(grown, 0x89ABCDEF);
  EXPECT_EQ(grown, (std::vector<uint8_t>{0xEE, 0xEF, 0xCD, 0xCD, 0xEF}));
}

TEST(ByteOrder, CheckedReadsRefuseValuesPastTheEnd) {
  const std::vector<uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05};
  const std::span<const uint8_t> all(bytes);
  struct {
    size_t Offset;
    // With five bytes, a 16-bit value fits up to offset 3 and a 32-bit one up to offset 1.
    bool Fits16, Fits32;
  } cases[] = {
      // At 1 a 32-bit value and at 3 a 16-bit one end on the last byte; at 2 and at 4 they are one byte
      // short; SIZE_MAX must not wrap around.
      {0, true, true},   {1, true, true},   {2, true, false},         {3, true, false},
      {4, false, false}, {5, false, false}, {SIZE_MAX, false, false},
  };
  for (const auto &c : cases) {
    // The preset pattern shows whether a refused read leaves its output variable untouched.
    uint16_t le16 = 0xAAAA, be16 = 0xAAAA;
    uint32_t le32 = 0xAAAAAAAA, be32 = 0xAAAAAAAA;
    EXPECT_EQ(ReadLE16(all, c.Offset, le16), c.Fits16) << c.Offset;
    EXPECT_EQ(ReadBE16(all, c.Offset, be16), c.Fits16) << c.Offset;
    EXPECT_EQ(ReadLE32(all, c.Offset, le32), c.Fits32) << c.Offset;
    EXPECT_EQ(ReadBE32(all, c.Offset, be32), c.Fits32) << c.Offset;
    // The unchecked reader is called only when the value fits, so no pointer is formed from an
    // offset such as SIZE_MAX.
    EXPECT_EQ(le16, c.Fits16 ? LE16(bytes.data() + c.Offset) : 0xAAAA) << c.Offset;
    EXPECT_EQ(be16, c.Fits16 ? BE16(bytes.data() + c.Offset) : 0xAAAA) << c.Offset;
    EXPECT_EQ(le32, c.Fits32 ? LE32(bytes.data() + c.Offset) : 0xAAAAAAAAu) << c.Offset;
    EXPECT_EQ(be32, c.Fits32 ? BE32(bytes.data() + c.Offset) : 0xAAAAAAAAu) << c.Offset;
  }
  uint16_t value = 7;
  EXPECT_FALSE(ReadLE16({}, 0, value));
  // One byte is present but two are needed; no partial value may reach the variable, which still
  // holds 7 afterwards.
  EXPECT_FALSE(ReadLE16(all.first(1), 0, value));
  EXPECT_EQ(value, 7);
}
