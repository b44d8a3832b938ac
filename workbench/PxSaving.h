// Writing a finished conversion to disk: the native streams with their companion files, and the
// preview with its frames as BMP, PNG or GIF.  Used by the save actions, the batch runner and the
// developer tool.  Runs on the thread that owns the result (main or batch thread).
#pragma once

#include <cstdint>
#include <string>

class TPxBitmapList;
class TPxPicture;
class TPxStream;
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

// A preview's pixel memory as a picture of the same depth and colour table (rows top-down).
TPxPicture PxDIBToPicture(const TPxDIB &ADIB);

// Writes the picture; PNG with the "Software" text chunk at compression level 9; GIF only for 8 bits
// or fewer (an Exception otherwise).  The file is replaced.
void PxSavePicture(const TPxDIB &ADIB, const std::string &AFileName, TPxPictureFormat AFormat);
// The preview under AFileName and each frame i under PxFrameFileName(AFileName, i).
void PxSavePictureWithFrames(const TPxDIB &ADIB, const TPxBitmapList *AFrames, const std::string &AFileName,
                             TPxPictureFormat AFormat);

// Saves a stream under AFileName: AdjustFileName (when AAdjust) and SetFileName get the bare name, the
// bytes replace the file, and every companion is saved the same way under PxCompanionFileName.  ABeforeWrite, when
// given, is called with each full path before it is written (it may raise to refuse the file).
void PxSaveStream(TPxStream &AStream, const std::string &AFileName, bool AAdjust,
                  void (*ABeforeWrite)(const std::string &, void *) = nullptr, void *AContext = nullptr);
