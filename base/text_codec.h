#pragma once
// Text at the program's boundaries. Inside the program text is UTF-8;
// records on the wire and the program's files hold code page 936 (GBK).
// Convert only where text crosses such a boundary.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorlux {

// UTF-8 -> GBK. Characters GBK cannot hold become '?'.
std::string Utf8ToGbk(std::string_view utf8);

// GBK -> UTF-8. Malformed bytes become U+FFFD; never fails.
std::string GbkToUtf8(std::string_view gbk);

// Longest prefix of `gbk` of at most `maxBytes` bytes that does not split a
// double-byte character.
std::string_view CutGbk(std::string_view gbk, std::size_t maxBytes);

// The text of a fixed-size NUL-terminated field: the bytes up to the first NUL
// or to the field's end, whichever comes first (a hostile field may have no
// NUL at all).
std::string_view FieldText(const char* field, std::size_t fieldSize);

template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) { return FieldText(field, N); }

// Writes `utf8` into a fixed-size GBK field: converted, cut to fieldSize - 1
// bytes on a character boundary, NUL-terminated, the rest zero-filled.
void SetField(char* field, std::size_t fieldSize, std::string_view utf8);

template <std::size_t N>
void SetField(char (&field)[N], std::string_view utf8) { SetField(field, N, utf8); }

// A GBK field read back as UTF-8.
template <std::size_t N>
std::string FieldUtf8(const char (&field)[N]) { return GbkToUtf8(FieldText(field, N)); }

}  // namespace quorlux
