// GBK text as it arrives in records and files, and UTF-8 from the user.

#include "base/text_codec.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string utf8 = quorlux::GbkToUtf8(in);
  const std::string gbk = quorlux::Utf8ToGbk(utf8);
  // What we made from GBK converts back and forth without change.
  if (quorlux::GbkToUtf8(gbk) != utf8 && gbk.find('?') == std::string::npos) std::abort();
  quorlux::Utf8ToGbk(in);  // the input read as (maybe broken) UTF-8
  for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{19}, size / 2}) {
    if (quorlux::CutGbk(in, limit).size() > limit) std::abort();
  }
  char field[20];
  quorlux::SetField(field, utf8);
  if (quorlux::FieldText(field).size() > 19) std::abort();
  return 0;
}
