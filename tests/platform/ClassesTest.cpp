#include "Classes.h"

#include <filesystem>
#include <gtest/gtest.h>

TEST(MemoryStream, ReadWriteSeek) {
  TMemoryStream s;
  const char text[] = "abcdef";
  s.WriteBuffer(text, 6);
  EXPECT_EQ(s.GetSize(), 6);
  EXPECT_EQ(s.GetPosition(), 6);
  s.SetPosition(2);
  char buf[4] = {};
  EXPECT_EQ(s.Read(buf, 10), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(s.Read(buf, 1), 0);
  s.SetPosition(10); // beyond the end is allowed; writing fills the gap with zeros
  s.WriteBuffer("x", 1);
  EXPECT_EQ(s.GetSize(), 11);
  EXPECT_EQ(s.Memory()[8], 0);
  EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  s.SetPosition(9);
  EXPECT_THROW(s.ReadBuffer(buf, 3), EReadError);
}

TEST(FileStream, RoundTripAndOpenError) {
  auto path = std::filesystem::temp_directory_path() / "pixtrel_classes_test.bin";
  TMemoryStream out(std::vector<uint8_t>{1, 2, 3});
  out.SaveToFile(path.string());
  TMemoryStream in;
  in.LoadFromFile(path.string());
  EXPECT_EQ(in.Bytes(), (std::vector<uint8_t>{1, 2, 3}));
  std::filesystem::remove(path);
  try {
    TFileStream f((path.string() + ".missing"), TFileMode::fmOpenRead);
    FAIL();
  } catch (const EFOpenError &e) {
    EXPECT_NE(std::string(e.what()).find("pixtrel_classes_test.bin.missing"), std::string::npos);
  }
}
