/*
 * Converts text between UTF-8 and GBK with iconv, substituting a marker for anything that cannot
 * be converted instead of failing. It also reads and writes fixed-size GBK fields. Convert opens a
 * converter on each call and drains its output through a 1 KiB buffer. CutGbk keeps byte limits
 * from splitting a double-byte character.
 */
#include "base/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace quorlux {
namespace {

bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// One conversion with iconv; `onBad` replaces an input sequence the target or
// source cannot take and the converter skips `skip` bytes of input.
std::string Convert(const char* to, const char* from, std::string_view in,
                    std::string_view onBad, bool fromGbk) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  // When iconv has no such conversion, the input is returned unconverted.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  out.reserve(in.size() * 2);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buf[1024];
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(buf, dst - buf);
    if (r == static_cast<size_t>(-1)) {
      // E2BIG only means the buffer filled up; its bytes are already appended, so the loop goes
      // round again with a fresh buffer.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip one character of input.
      size_t skip = 1;
      if (fromGbk) {
        // A GBK lead byte that has a byte after it is skipped as a pair. A UTF-8 lead byte skips
        // its sequence length, for example 0xE4 skips 3, but never more than the bytes that
        // remain.
        if (IsGbkLead(static_cast<unsigned char>(*src)) && srcLeft >= 2) skip = 2;
      } else {
        unsigned char c = static_cast<unsigned char>(*src);
        skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (skip > srcLeft) skip = srcLeft;
      }
      out.append(onBad);
      src += skip;
      srcLeft -= skip;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  return Convert("GBK", "UTF-8", utf8, "?", false);
}

std::string GbkToUtf8(std::string_view gbk) {
  return Convert("UTF-8", "GBK", gbk, "\xEF\xBF\xBD", true);
}

std::string_view CutGbk(std::string_view gbk, std::size_t maxBytes) {
  std::size_t i = 0;
  while (i < gbk.size()) {
    // A lead byte at the very end counts as a single byte. Example: a byte A, then a lead, then a
    // trail, with maxBytes 2. A fits (i becomes 1), but the pair would reach 3 > 2, so only A is
    // returned.
    std::size_t len = IsGbkLead(static_cast<unsigned char>(gbk[i])) && i + 1 < gbk.size() ? 2 : 1;
    if (i + len > maxBytes) break;
    i += len;
  }
  return gbk.substr(0, i);
}

std::string_view FieldText(const char* field, std::size_t fieldSize) {
  const void* nul = std::memchr(field, 0, fieldSize);
  std::size_t len = nul ? static_cast<const char*>(nul) - field : fieldSize;
  return {field, len};
}

void SetField(char* field, std::size_t fieldSize, std::string_view utf8) {
  if (fieldSize == 0) return;
  std::string gbk = Utf8ToGbk(utf8);
  // fieldSize - 1 leaves room for the terminating NUL; memset supplies the NUL and the zero fill
  // behind the text.
  std::string_view cut = CutGbk(gbk, fieldSize - 1);
  std::memset(field, 0, fieldSize);
  std::memcpy(field, cut.data(), cut.size());
}

}  // namespace quorlux
