#include "Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

int64_t TStream::GetSize() {
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void *buffer, int64_t count) {
  if (count != 0 && Read(buffer, count) != count)
    throw EReadError();
}

void TStream::WriteBuffer(const void *buffer, int64_t count) {
  if (count != 0 && Write(buffer, count) != count)
    throw EWriteError();
}

int64_t TStream::CopyFrom(TStream &source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.GetSize();
  }
  int64_t result = count;
  uint8_t buffer[65536];
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, sizeof buffer);
    source.ReadBuffer(buffer, n);
    WriteBuffer(buffer, n);
    count -= n;
  }
  return result;
}

int64_t TMemoryStream::Read(void *buffer, int64_t count) {
  if (count <= 0 || FPosition >= GetSize())
    return 0;
  int64_t n = std::min(count, GetSize() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void *buffer, int64_t count) {
  if (count <= 0)
    return 0;
  int64_t end = FPosition + count;
  if (end > GetSize())
    FData.resize(static_cast<size_t>(end));
  std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPosition : GetSize();
  int64_t pos = base + offset;
  if (pos < 0)
    throw EStreamError("Invalid stream position");
  FPosition = pos;
  return pos;
}

void TMemoryStream::SetSize(int64_t newSize) {
  if (newSize < 0)
    throw EStreamError("Invalid stream size");
  FData.resize(static_cast<size_t>(newSize));
  FPosition = std::min(FPosition, newSize);
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream &source) {
  source.SetPosition(0);
  int64_t size = source.GetSize();
  SetSize(size);
  if (size > 0)
    source.ReadBuffer(FData.data(), size);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream &dest) const {
  dest.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TMemoryStream::LoadFromFile(const std::string &fileName) {
  TFileStream f(fileName, TFileMode::fmOpenRead);
  LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::string &fileName) const {
  TFileStream f(fileName, TFileMode::fmCreate);
  SaveToStream(f);
}

TFileStream::TFileStream(const std::string &fileName, TFileMode mode) : FFileName(fileName) {
  const char *m = "rb";
  switch (mode) {
  case TFileMode::fmOpenRead: m = "rb"; break;
  case TFileMode::fmOpenWrite:
  case TFileMode::fmOpenReadWrite: m = "r+b"; break;
  case TFileMode::fmCreate: m = "w+b"; break;
  }
  FFile = std::fopen(fileName.c_str(), m);
  if (!FFile) {
    const char *verb = mode == TFileMode::fmCreate ? "create" : "open";
    throw EFOpenError(std::string("Cannot ") + verb + " file \"" + fileName + "\". " + std::strerror(errno));
  }
}

TFileStream::~TFileStream() {
  if (FFile)
    std::fclose(FFile);
}

int64_t TFileStream::Read(void *buffer, int64_t count) {
  if (count <= 0)
    return 0;
  return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), FFile));
}

int64_t TFileStream::Write(const void *buffer, int64_t count) {
  if (count <= 0)
    return 0;
  return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), FFile));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  if (fseeko(FFile, offset, whence) != 0)
    throw EStreamError("Invalid stream position");
  return static_cast<int64_t>(ftello(FFile));
}

void TFileStream::SetSize(int64_t newSize) {
  std::fflush(FFile);
  if (ftruncate(fileno(FFile), newSize) != 0)
    throw EWriteError();
}
