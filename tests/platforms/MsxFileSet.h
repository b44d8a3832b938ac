// Files in memory that open together: the first is the file being opened, the others its companions in
// the same folder (second pages, palette files), found by name ignoring case as on disk.
#pragma once

#include "PxSourceEngines.h"
#include "PxTextCompare.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TMsxFileSet final : public TPxLoadSource {
public:
  explicit TMsxFileSet(std::vector<std::pair<std::string, std::vector<uint8_t>>> AFiles) : FFiles(std::move(AFiles)) {
    for (auto &[name, bytes] : FFiles) {
      auto rec = std::make_unique<TPxLoadSourceRec>();
      rec->Name = name;
      rec->Ext = PxLowerExtension(name);
      rec->Data = bytes.data();
      rec->Size = static_cast<int32_t>(bytes.size());
      FRecs.push_back(std::move(rec));
    }
    SetFile(FRecs[0]->Name, FRecs[0]->Data, FRecs[0]->Size);
  }
  const TPxLoadSourceRec *GetFile(std::string_view AName) const override {
    for (const auto &rec : FRecs)
      if (PxSameText(rec->Name, AName))
        return rec.get();
    return nullptr;
  }

private:
  std::vector<std::pair<std::string, std::vector<uint8_t>>> FFiles;
  std::vector<std::unique_ptr<TPxLoadSourceRec>> FRecs;
};
