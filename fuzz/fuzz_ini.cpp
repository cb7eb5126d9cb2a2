// INI files: the input is the file's content; section and key names come
// from the input too. Reads must stay within their byte limit; a write
// followed by a read gives the value back (cut as reads cut).

#include "base/ini_file.h"
#include "base/text_codec.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "fuzz-ini-" + std::to_string(getpid()) + ".INI";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  // Names: the first two lines' first 12 bytes (often a section and a key).
  auto piece = [&](std::size_t n) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t nl = all.find('\n', start);
      if (nl == std::string_view::npos) return std::string_view{};
      start = nl + 1;
    }
    return all.substr(start, std::min<std::size_t>(12, all.size() - start));
  };
  quorlux::IniFile ini(path);
  for (auto [s, k] : {std::pair{std::string_view("Login"), std::string_view("name")},
                      std::pair{piece(0), piece(1)}}) {
    std::string v = ini.Read(s, k, "fallback");
    if (v != "fallback" && quorlux::Utf8ToGbk(v).size() > quorlux::IniFile::kValueBytes) std::abort();
  }
  ini.Write("Fuzz", "key", "值value");
  if (ini.Read("Fuzz", "key") != "值value") std::abort();
  std::remove(path.c_str());
  return 0;
}
