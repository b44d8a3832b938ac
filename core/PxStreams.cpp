/*
 * Keeps a conversion's output files in memory as a tree: a list owns its streams, and a stream may
 * own a further list of companions. New streams enter through AddStream and are reached by index
 * through GetStream, which checks the bounds. Beside them the list carries the reasons for files
 * left out, which become the user's message only when it holds no stream.
 */
#include "PxStreams.h"

#include <cstring>

#include "PxColor.h"
#include "SysUtils.h"

TPxStream::TPxStream(std::string extension) : FExtension(std::move(extension)) {}

TPxStream::~TPxStream() = default;

void TPxStream::AdjustFileName(std::string &) {}

void TPxStream::SetFileName(const std::string &) {}

TPxStream &TPxStream::AddSubStream(std::unique_ptr<TPxStream> stream) {
  if (!FSubStreams)
    FSubStreams = std::make_unique<TPxStreamList>();
  // The reference stays valid as more companions are added, since a growing list moves its
  // pointers and not the streams.
  return FSubStreams->GetStream(FSubStreams->AddStream(std::move(stream)));
}

TPxStream &TPxStream::AddNewSubStream(const std::string &extension, int64_t size) {
  if (!FSubStreams)
    FSubStreams = std::make_unique<TPxStreamList>();
  return FSubStreams->Add(extension, size);
}

int32_t TPxStream::SubStreamCount() const {
  return FSubStreams ? FSubStreams->Count() : 0;
}

TPxStream &TPxStream::GetSubStream(int32_t index) const {
  // With no list yet every index is outside, so this raises the same error as GetStream.
  if (!FSubStreams)
    RaiseListIndexError(index);
  return FSubStreams->GetStream(index);
}

TPxStreamList::~TPxStreamList() {
  // Resets explicitly because the vector's own destructor promises no order.
  for (auto &stream : FStreams) // first to last
    stream.reset();
}

int32_t TPxStreamList::AddStream(std::unique_ptr<TPxStream> stream) {
  if (!stream)
    RaiseInternalError();
  FStreams.push_back(std::move(stream));
  return Count() - 1;
}

TPxStream &TPxStreamList::Add(const std::string &extension, int64_t size) {
  return AddFilled(extension, size, 0);
}

TPxStream &TPxStreamList::AddFilled(const std::string &extension, int64_t size, uint8_t fill) {
  auto stream = std::make_unique<TPxStream>(extension);
  // Filled before it joins the list, so a failed allocation leaves the list unchanged.
  if (size > 0) {
    stream->SetSize(size);
    std::memset(stream->Memory(), fill, static_cast<size_t>(size));
  }
  return GetStream(AddStream(std::move(stream)));
}

TPxStream &TPxStreamList::GetStream(int32_t index) const {
  if (index < 0 || index >= Count())
    RaiseListIndexError(index);
  return *FStreams[static_cast<size_t>(index)];
}

void TPxStreamList::AddLeftOut(std::string extension, std::string reason) {
  FLeftOut.push_back({std::move(extension), std::move(reason)});
}

void PxLeaveOut(std::unique_ptr<TPxStreamList> &streams, std::string extension, std::string reason) {
  if (!streams)
    streams = std::make_unique<TPxStreamList>();
  streams->AddLeftOut(std::move(extension), std::move(reason));
}

std::string PxLeftOutText(const TPxStreamList *streams) {
  std::string text;
  if (!streams)
    return text;
  // The separator depends on the text so far: reasons "a" and "b" give "a; b", and an empty first
  // reason leaves no leading "; ".
  for (const TPxStreamList::TLeftOut &file : streams->LeftOut())
    text.append(text.empty() ? "" : "; ").append(file.Reason);
  return text;
}

std::string PxNoNativeFileReason(const TPxStreamList *streams, std::string_view platform, std::string_view mode) {
  // One stream is enough for an empty answer, even when other files were left out.
  if (streams && streams->Count() > 0)
    return {};
  const std::string leftOut = PxLeftOutText(streams);
  if (!leftOut.empty())
    return leftOut;
  return std::string(platform) + " \"" + std::string(mode) + "\" has no file format of its own";
}
