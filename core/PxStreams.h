// The native output of a conversion: in-memory files, each with the extension it is saved under and
// optional companion files (a palette, a second frame) saved beside it.
// Filled by the conversion's thread (jobs may write disjoint parts of one stream's memory); read by the
// main thread only after the conversion has finished.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Classes.h"

class TPxStreamList;

// One output file.  Platform modules subclass it to change the file's name or write it into a header.
class TPxStream : public TMemoryStream {
public:
  explicit TPxStream(std::string extension);
  ~TPxStream() override;

  // The extension without the dot ("lce").
  const std::string &Extension() const { return FExtension; }

  // Called by the saving code, in this order, with the bare output file name before it writes the
  // stream: the first may change the name, the second may store it.  Both do nothing here.
  virtual void AdjustFileName(std::string &fileName);
  virtual void SetFileName(const std::string &fileName);

  // Companion files, owned by this stream.
  TPxStream &AddSubStream(std::unique_ptr<TPxStream> stream);
  TPxStream &AddNewSubStream(const std::string &extension, int64_t size);
  int32_t SubStreamCount() const;
  // Raises EListError for an index outside the list.
  TPxStream &GetSubStream(int32_t index) const;

private:
  std::string FExtension;
  std::unique_ptr<TPxStreamList> FSubStreams; // created on first use
};

// The output files of one conversion, in the order they were added; owns them.
class TPxStreamList {
public:
  TPxStreamList() = default;
  ~TPxStreamList();
  TPxStreamList(const TPxStreamList &) = delete;
  TPxStreamList &operator=(const TPxStreamList &) = delete;

  // Takes the stream over (a subclass of the platform's own); returns its index.
  int32_t AddStream(std::unique_ptr<TPxStream> stream);
  // A new stream of size bytes, all zero (size 0 or negative: empty), position 0.  On failure (out of
  // memory) nothing is added and the exception passes on.
  TPxStream &Add(const std::string &extension, int64_t size);
  // As Add, every byte set to fill.
  TPxStream &AddFilled(const std::string &extension, int64_t size, uint8_t fill);

  int32_t Count() const { return static_cast<int32_t>(FStreams.size()); }
  // Raise EListError for an index outside the list.
  const std::string &GetExtension(int32_t index) const { return GetStream(index).Extension(); }
  TPxStream &GetStream(int32_t index) const;

  // Files the mode writes for other pictures or settings but left out of this result: the extension of
  // the first of them (what the save command is named after) and why, as a clause of the user's message
  // ("the .spr file needs 256 x 256 pixels, not 194 x 194").
  struct TLeftOut {
    std::string Extension;
    std::string Reason;
  };
  void AddLeftOut(std::string extension, std::string reason);
  const std::vector<TLeftOut> &LeftOut() const { return FLeftOut; }

private:
  std::vector<std::unique_ptr<TPxStream>> FStreams;
  std::vector<TLeftOut> FLeftOut;
};

// Records in the conversion's list (made when there is none yet) that the file of that extension was
// left out, and why.
void PxLeaveOut(std::unique_ptr<TPxStreamList> &streams, std::string extension, std::string reason);

// Why a result holds no native file: "" when the list (nullptr: none) holds a file; otherwise the reasons
// of the files left out joined by "; " ("the .spr file needs 256 x 256 pixels, not 194 x 194; the .rmb
// file ..."), or, when the mode gave none, that it has no file format of its own.
std::string PxNoNativeFileReason(const TPxStreamList *streams, std::string_view platform, std::string_view mode);
// The reasons of the files left out, joined by "; " ("" when none was).
std::string PxLeftOutText(const TPxStreamList *streams);
