#include "SysUtils.h"

#include <cmath>
#include <string>

#include <iconv.h>

namespace {

struct TErrorText {
  uint32_t Code;
  const char *Text;
};

// The codes the program raises or meets, with texts worded after the system's own.
constexpr TErrorText ErrorTexts[] = {
    {0, "The operation completed successfully."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {8, "Not enough memory resources are available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {32, "The process cannot access the file because it is being used by another process."},
    {38, "Reached the end of the file."},
    {50, "The request is not supported."},
    {80, "The file exists."},
    {86, "The specified network password is not correct."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {126, "The specified module could not be found."},
    {1223, "The operation was canceled by the user."},
    {1235, "The request was aborted."},
};

} // namespace

std::string SysErrorMessage(uint32_t errorCode) {
  for (const TErrorText &e : ErrorTexts)
    if (e.Code == errorCode)
      return e.Text;
  return {};
}

static std::string DefaultOSErrorMessage(uint32_t errorCode) {
  std::string text = SysErrorMessage(errorCode);
  return text.empty() ? "System Error.  Code: " + std::to_string(errorCode) + "." : text;
}

EOSError::EOSError(uint32_t errorCode) : Exception(DefaultOSErrorMessage(errorCode)), FErrorCode(errorCode) {}

void RaiseLastOSError(uint32_t errorCode) {
  throw EOSError(errorCode);
}

void RaiseListIndexError(int64_t index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

int64_t Round(double value) noexcept {
  return static_cast<int64_t>(std::nearbyint(value));
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) noexcept {
  if (c == 0)
    return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  // Round half away from zero: add half the divisor with the sign of the quotient.
  bool negative = (p < 0) != (c < 0);
  int64_t ap = p < 0 ? -p : p;
  int64_t ac = c < 0 ? -static_cast<int64_t>(c) : c;
  int64_t q = (ap + ac / 2) / ac;
  int64_t r = negative ? -q : q;
  if (r > INT32_MAX || r < INT32_MIN)
    return -1;
  return static_cast<int32_t>(r);
}

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32)
    ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
    --e;
  return std::string(s.substr(b, e - b));
}

namespace {

// One conversion descriptor for one call.  Without the converter (a C library built without its
// character-set modules) only the bytes below 0x80 convert.
class TIconv {
public:
  TIconv(const char *ATo, const char *AFrom) : FHandle(iconv_open(ATo, AFrom)) {}
  ~TIconv() {
    if (Valid())
      iconv_close(FHandle);
  }
  TIconv(const TIconv &) = delete;
  TIconv &operator=(const TIconv &) = delete;

  bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
  // Appends the conversion of the whole of AChar to AOut; false (and nothing appended) when it fails.
  bool Convert(std::string_view AChar, std::string &AOut) {
    if (!Valid())
      return false;
    iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
    char buffer[16];
    char *in = const_cast<char *>(AChar.data());
    size_t inLeft = AChar.size();
    char *out = buffer;
    size_t outLeft = sizeof(buffer);
    if (iconv(FHandle, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
      return false;
    // Flush any shift state (none in these two sets) so that the character is complete.
    if (iconv(FHandle, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1))
      return false;
    AOut.append(buffer, static_cast<size_t>(out - buffer));
    return true;
  }

private:
  iconv_t FHandle;
};

// The bytes of the UTF-8 character at AText[AAt] (a lead byte of 0x80 or more): its length, or 0 when the
// bytes there are no character.
size_t Utf8CharLength(std::string_view AText, size_t AAt) {
  const auto lead = static_cast<unsigned char>(AText[AAt]);
  const size_t length = (lead >= 0xF0 && lead <= 0xF4) ? 4 : (lead >= 0xE0 && lead <= 0xEF) ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || AAt + length > AText.size())
    return 0;
  for (size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(AText[AAt + k]) & 0xC0) != 0x80)
      return 0;
  return length;
}

// The same for code page 932: two bytes after a lead byte of a two-byte character, else one.
size_t CodePage932CharLength(std::string_view AText, size_t AAt) {
  const auto lead = static_cast<unsigned char>(AText[AAt]);
  const bool twoBytes = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
  return twoBytes && AAt + 1 < AText.size() ? 2 : 1;
}

// Converts character by character: bytes below 0x80 as they are, every other character through the
// converter, "?" for one that it cannot convert and for each byte that is no character.
std::string ConvertCharacters(std::string_view AText, const char *ATo, const char *AFrom,
                              size_t (*ACharLength)(std::string_view, size_t)) {
  TIconv converter(ATo, AFrom);
  std::string result;
  size_t i = 0;
  while (i < AText.size()) {
    if (static_cast<unsigned char>(AText[i]) < 0x80) {
      result += AText[i++];
      continue;
    }
    const size_t length = ACharLength(AText, i);
    if (length == 0 || !converter.Convert(AText.substr(i, length), result))
      result += '?';
    i += length == 0 ? 1 : length;
  }
  return result;
}

} // namespace

std::string Utf8ToCodePage932(std::string_view AText) {
  return ConvertCharacters(AText, "CP932", "UTF-8", Utf8CharLength);
}

std::string CodePage932ToUtf8(std::string_view AText) {
  return ConvertCharacters(AText, "UTF-8", "CP932", CodePage932CharLength);
}

std::string CodePage1252ToUtf8(std::string_view AText) {
  // Windows' "bestfit1252" table for 0x80..0x9F.
  static constexpr char16_t High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string result;
  result.reserve(AText.size());
  for (char c : AText) {
    const auto byte = static_cast<unsigned char>(c);
    const char32_t code = byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : byte;
    if (code < 0x80)
      result += static_cast<char>(code);
    else if (code < 0x800) {
      result += static_cast<char>(0xC0 | (code >> 6));
      result += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      result += static_cast<char>(0xE0 | (code >> 12));
      result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      result += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return result;
}

std::string CodePage1252ToUtf8Defined(std::string_view AText) {
  std::string text(AText);
  for (char &c : text)
    if (const auto byte = static_cast<unsigned char>(c);
        byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D)
      c = '?';
  return CodePage1252ToUtf8(text);
}

static char LowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
static char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool SameText(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i]))
      return false;
  return true;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char &c : r)
    c = LowerChar(c);
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char &c : r)
    c = UpperChar(c);
  return r;
}
