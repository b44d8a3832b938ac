// Writing a finished conversion to disk: the native streams with their companion files, and the
// preview with its frames as BMP, PNG or GIF.  Used by the save actions, the batch runner and the
// developer tool.  Runs on the thread that owns the result (main or batch thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TPxBitmapList;
class TPxPicture;
class TPxStream;
class TSafeFileSave;
class TStream;
struct TPxDIB;

enum class TPxPictureFormat : uint8_t { pfBMP = 0, pfPNG = 1, pfGIF = 2 };

// The folder part of a path with its trailing '/' ("" for a bare name), and the bare name.
std::string PxExtractFilePath(const std::string &AFileName);
std::string PxExtractFileName(const std::string &AFileName);
// AFileName with the extension of its bare name replaced by AExtension (which carries its dot), or
// AExtension appended when it has none.
std::string PxChangeFileExt(const std::string &AFileName, const std::string &AExtension);
// The name of a companion (extension ACompanionExtension, no dot) of a stream whose own extension is
// AExtension, saved under AFileName: when the bare name ends with "." + AExtension (any case) that whole
// extension is replaced, so that "pic.odd.ss4" gets "pic.eve.ss4"; otherwise the last extension is.
std::string PxCompanionFileName(const std::string &AFileName, const std::string &AExtension,
                                const std::string &ACompanionExtension);
// name.i.ext for frame AIndex of a picture saved as name.ext.
std::string PxFrameFileName(const std::string &AFileName, int32_t AIndex);
// The absolute path with links, "." and ".." resolved as far as it exists: two names of one file give
// the same text (used to refuse writing over a file being read).  A link to a name not there yet gives
// that name's path, where a save through the link would make the file.
std::string PxCanonicalPath(const std::string &APath);

// A preview's pixel memory as a picture of the same depth and colour table (rows top-down).
TPxPicture PxDIBToPicture(const TPxDIB &ADIB);

// Every save below goes through TSafeFileSave (Classes.h): the files of one save are written to
// temporary files and renamed over their targets only when all of them were written, so a failure (a
// full disk) leaves every target as it was and raises an error naming the file and the reason.

// The zlib level of the pictures a user saves (window, batch), and a fast one for pictures that are only
// looked at or compared (the developer tool's previews): the same pixels, written several times faster.
inline constexpr int PxSavedPngLevel = 9;
inline constexpr int PxFastPngLevel = 1;

// Writes the picture into AStream; PNG with the "Software" text chunk at compression level APngLevel; GIF
// only for 8 bits or fewer (an Exception otherwise).
void PxWritePicture(const TPxDIB &ADIB, TStream &AStream, TPxPictureFormat AFormat, int APngLevel = PxSavedPngLevel);
// Adds the picture's file to ASave.
void PxAddPicture(TSafeFileSave &ASave, const TPxDIB &ADIB, const std::string &AFileName, TPxPictureFormat AFormat,
                  int APngLevel = PxSavedPngLevel);
// The picture alone as one save.
void PxSavePicture(const TPxDIB &ADIB, const std::string &AFileName, TPxPictureFormat AFormat);
// The preview under AFileName and each frame i under PxFrameFileName(AFileName, i), as one save.
void PxSavePictureWithFrames(const TPxDIB &ADIB, const TPxBitmapList *AFrames, const std::string &AFileName,
                             TPxPictureFormat AFormat);

// What a stream save calls with each full path before the file is added (it may raise to refuse it).
using TPxBeforeWrite = void (*)(const std::string &, void *);

// Adds a stream under AFileName to ASave: AdjustFileName (when AAdjust) and SetFileName get the bare
// name, the bytes go to the file, and every companion is added the same way under the name that
// PxCompanionFileName gives.  Appends each full path to AWritten (when given), in the order added.
void PxAddStream(TSafeFileSave &ASave, TPxStream &AStream, const std::string &AFileName, bool AAdjust,
                 TPxBeforeWrite ABeforeWrite = nullptr, void *AContext = nullptr,
                 std::vector<std::string> *AWritten = nullptr);
// The stream with its companions as one save; returns the paths written, in order.
std::vector<std::string> PxSaveStream(TPxStream &AStream, const std::string &AFileName, bool AAdjust,
                                      TPxBeforeWrite ABeforeWrite = nullptr, void *AContext = nullptr);
