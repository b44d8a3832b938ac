// JPEG reading through libjpeg.  libjpeg reports errors through error_exit, which leaves by longjmp:
// the functions that call into libjpeg under a setjmp hold no C++ object with a destructor, and the
// source manager catches stream exceptions before they would cross libjpeg's C frames.
#include "Classes.h"
#include "PxPicture.h"
#include "SysUtils.h"
#include "TBitmap32.h"

#include <csetjmp>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// libjpeg decodes a picture stored in several scans (progressive, or its components in scans of their own)
// only once every scan is in, so it holds the whole picture's coefficients, two bytes a sample, whatever
// size the picture is read at.  Its memory is bounded instead of the picture's size: decoding may hold what
// a picture of the working size needs at most, four components at full resolution (CMYK: 8 bytes a pixel,
// 256 MiB for 2^25 pixels), with a sixteenth more for the blocks' padding at the edges and a few MB for
// libjpeg's own row buffers and tables.  So every picture within the working size decodes, and a larger one
// does when its colour subsampling makes it cheaper (8400 x 4200 pixels in 4:2:0 need 106 MB); past that
// libjpeg stops with its own error before it sizes the coefficients, instead of growing with the claim.
constexpr int64_t JpegBufferBytes = int64_t{8} << 20;
int64_t JpegMemoryLimit(int64_t AWorkingPixels) {
  return AWorkingPixels * 8 + AWorkingPixels / 2 + JpegBufferBytes;
}

struct TJpegError {
  jpeg_error_mgr Mgr; // first: libjpeg sees only this part
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
  TPxPictureEnd DataEnd; // set by a warning that the data ended early
};

struct TJpegSource {
  jpeg_source_mgr Mgr; // first: libjpeg sees only this part
  TStream *Stream;
  std::exception_ptr Error; // a stream exception caught in a callback
  JOCTET Buffer[65536];
};

// libjpeg walks every block of a scan's components for each scan, even one that holds no data, and no
// count of scans is too many for it: a file of 10,000 empty scans of 10 bytes each after a picture claiming
// 8192 x 4096 pixels took half a minute.  Real pictures are stored in about ten (a progressive colour
// photo) and come nowhere near this limit; past it the file is refused, having cost at most this many
// walks, less than two and a half times what a picture of 100 scans costs.
constexpr int JpegMaxScans = 256;

// Stops decoding at the first scan past JpegMaxScans.  libjpeg calls it for each row of blocks it reads,
// also while jpeg_start_decompress reads every scan of a picture stored in several, and for each
// jpeg_read_scanlines.
struct TJpegProgress {
  jpeg_progress_mgr Mgr; // first: libjpeg sees only this part
  bool TooManyScans;
};

void JpegProgressMonitor(j_common_ptr cinfo) {
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > JpegMaxScans) {
    reinterpret_cast<TJpegProgress *>(cinfo->progress)->TooManyScans = true;
    ERREXIT(cinfo, JERR_NOTIMPL);
  }
}

struct TJpegDecoder {
  jpeg_decompress_struct Info{};
  TJpegError Error{};
  TJpegSource Source{};
  TJpegProgress Progress{};
  bool Created = false;
  bool Cmyk = false;
  long MemoryLimit = 0; // the most libjpeg may hold (0: no limit)
  ~TJpegDecoder() {
    if (Created)
      jpeg_destroy_decompress(&Info);
  }
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto *error = reinterpret_cast<TJpegError *>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->Message);
  std::longjmp(error->Jump, 1);
}

// Warnings go unsaid but one: a scan whose entropy data meets a marker before it is complete (a file cut
// short with its end marker kept), which libjpeg decodes as zeros.  Zeros in the scan bringing the first
// component's first values make the rest of the picture grey; in a later scan they leave what the earlier
// ones brought.  Other warnings (extraneous bytes, odd markers) are common in the files of real cameras.
// libjpeg's warning of a file that ends comes only from its own source managers: JpegFillInput refuses it.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level != -1 || cinfo->err->msg_code != JWRN_HIT_MARKER || !cinfo->is_decompressor)
    return;
  const auto *info = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto *error = reinterpret_cast<TJpegError *>(cinfo->err);
  const bool first =
      info->Ss == 0 && info->Ah == 0 && info->comps_in_scan > 0 && info->cur_comp_info[0]->component_index == 0;
  if (first || error->DataEnd == TPxPictureEnd::peWhole)
    error->DataEnd = first ? TPxPictureEnd::peJpegGrey : TPxPictureEnd::peJpegDetail;
}

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// A file that ends before its pictures does is an error, not a picture padded with grey.
boolean JpegFillInput(j_decompress_ptr cinfo) {
  auto *source = reinterpret_cast<TJpegSource *>(cinfo->src);
  int64_t got = 0;
  try {
    got = source->Stream->Read(source->Buffer, sizeof source->Buffer);
  } catch (...) {
    source->Error = std::current_exception();
  }
  if (got <= 0)
    ERREXIT(cinfo, JERR_INPUT_EOF);
  source->Mgr.next_input_byte = source->Buffer;
  source->Mgr.bytes_in_buffer = static_cast<size_t>(got);
  return TRUE;
}

void JpegSkipInput(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr *mgr = cinfo->src;
  while (count > static_cast<long>(mgr->bytes_in_buffer)) {
    count -= static_cast<long>(mgr->bytes_in_buffer);
    JpegFillInput(cinfo);
  }
  if (count > 0) {
    mgr->next_input_byte += count;
    mgr->bytes_in_buffer -= static_cast<size_t>(count);
  }
}

// Reads the header and chooses the output colours.  C style: left by longjmp on errors.
bool JpegReadHeader(TJpegDecoder *d) {
  if (setjmp(d->Error.Jump))
    return false;
  jpeg_create_decompress(&d->Info);
  d->Created = true;
  d->Info.mem->max_memory_to_use = d->MemoryLimit;
  d->Progress.Mgr.progress_monitor = JpegProgressMonitor;
  d->Info.progress = &d->Progress.Mgr;
  d->Info.src = &d->Source.Mgr;
  jpeg_read_header(&d->Info, TRUE);
  d->Cmyk = d->Info.jpeg_color_space == JCS_CMYK || d->Info.jpeg_color_space == JCS_YCCK;
  d->Info.out_color_space = d->Cmyk ? JCS_CMYK : JCS_EXT_BGR;
  return true;
}

// Starts decoding: sizes libjpeg's buffers and, for a picture in several scans, reads every scan into its
// coefficients.  C style: left by longjmp on errors.
bool JpegStart(TJpegDecoder *d) {
  if (setjmp(d->Error.Jump))
    return false;
  jpeg_start_decompress(&d->Info);
  const int components = d->Cmyk ? 4 : 3;
  if (d->Info.output_components != components || d->Info.output_width != d->Info.image_width ||
      d->Info.output_height != d->Info.image_height)
    ERREXIT(&d->Info, JERR_CONVERSION_NOTIMPL);
  return true;
}

// Decodes every row into the working copy (blue, green, red); cmykRow holds one CMYK row when needed.
// C style: left by longjmp on errors.
bool JpegReadRows(TJpegDecoder *d, TPxPictureRows *rows, uint8_t *cmykRow) {
  if (setjmp(d->Error.Jump))
    return false;
  while (d->Info.output_scanline < d->Info.output_height) {
    const int32_t y = static_cast<int32_t>(d->Info.output_scanline);
    JSAMPROW row = d->Cmyk ? cmykRow : rows->Row(y);
    if (jpeg_read_scanlines(&d->Info, &row, 1) != 1)
      ERREXIT(&d->Info, JERR_INPUT_EOF);
    if (d->Cmyk) {
      // CMYK as Adobe stores it, inverted: each channel is (255 - ink), so colour = C * K / 255.
      uint8_t *dst = rows->Row(y);
      for (JDIMENSION x = 0; x < d->Info.output_width; ++x, dst += 3) {
        const unsigned c = cmykRow[4 * x], m = cmykRow[4 * x + 1], ye = cmykRow[4 * x + 2], k = cmykRow[4 * x + 3];
        dst[0] = static_cast<uint8_t>((ye * k + 127) / 255);
        dst[1] = static_cast<uint8_t>((m * k + 127) / 255);
        dst[2] = static_cast<uint8_t>((c * k + 127) / 255);
      }
    }
    rows->RowDone(y);
  }
  return true;
}

// The bytes of the coefficients libjpeg holds for a picture in several scans: each component's blocks,
// rounded up to whole units of its sampling factors, 64 samples of 2 bytes each.
int64_t JpegCoefficientBytes(const jpeg_decompress_struct &AInfo) {
  int64_t bytes = 0;
  for (int c = 0; c < AInfo.num_components; ++c) {
    const jpeg_component_info &component = AInfo.comp_info[c];
    const int64_t h = component.h_samp_factor, v = component.v_samp_factor;
    bytes += (component.width_in_blocks + h - 1) / h * h * ((component.height_in_blocks + v - 1) / v * v) * DCTSIZE2 *
             int64_t{sizeof(JCOEF)};
  }
  return bytes;
}

std::string Megabytes(int64_t ABytes) {
  return std::to_string((ABytes + 999999) / 1000000) + " MB";
}

[[noreturn]] void JpegFailed(const TJpegDecoder &d) {
  if (d.Source.Error)
    std::rethrow_exception(d.Source.Error);
  if (d.Progress.TooManyScans)
    throw Exception("The JPEG picture is stored in more than " + std::to_string(JpegMaxScans) +
                    " scans, too many to decode (a photo needs about ten)");
  if (d.Error.Mgr.msg_code == JERR_NO_BACKING_STORE)
    throw Exception("The JPEG picture is too large to decode (" + std::to_string(d.Info.image_width) + " x " +
                    std::to_string(d.Info.image_height) +
                    " pixels): a picture stored in several scans is decoded whole, and this one needs about " +
                    Megabytes(JpegCoefficientBytes(d.Info)) + " where at most " + Megabytes(d.MemoryLimit) +
                    " are allowed");
  throw Exception(std::string("Invalid JPEG picture: ") + d.Error.Message);
}

} // namespace

void LoadJpegPicture(TStream &stream, TPxPicture &picture, int64_t AWorkingPixels) {
  auto d = std::make_unique<TJpegDecoder>();
  d->Info.err = jpeg_std_error(&d->Error.Mgr);
  d->Error.Mgr.error_exit = JpegErrorExit;
  d->Error.Mgr.emit_message = JpegEmitMessage;
  d->Source.Stream = &stream;
  d->Source.Mgr.init_source = JpegInitSource;
  d->Source.Mgr.fill_input_buffer = JpegFillInput;
  d->Source.Mgr.skip_input_data = JpegSkipInput;
  d->Source.Mgr.resync_to_restart = jpeg_resync_to_restart;
  d->Source.Mgr.term_source = JpegTermSource;
  if (AWorkingPixels > 0 && AWorkingPixels <= int64_t{1} << 40)
    d->MemoryLimit = static_cast<long>(JpegMemoryLimit(AWorkingPixels));
  if (!JpegReadHeader(d.get()))
    JpegFailed(*d);
  CheckPictureSides("JPEG", d->Info.image_width, d->Info.image_height);
  CheckPictureSize(d->Info.image_width, d->Info.image_height);
  if (!JpegStart(d.get()))
    JpegFailed(*d);

  TPxPicture result;
  TPxPictureRows rows(result, AWorkingPixels);
  rows.Start(static_cast<int32_t>(d->Info.image_width), static_cast<int32_t>(d->Info.image_height), 24);
  std::vector<uint8_t> cmykRow(d->Cmyk ? static_cast<size_t>(d->Info.image_width) * 4 : 0);
  if (!JpegReadRows(d.get(), &rows, cmykRow.data()))
    JpegFailed(*d);
  rows.Finish();
  result.SetDataEnd(d->Error.DataEnd);
  picture = std::move(result);
}
