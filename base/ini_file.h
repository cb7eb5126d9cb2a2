#pragma once
// One value of an INI file, with the semantics of Windows profile files:
// section and key names match without regard to ASCII case, blanks around
// names and values are ignored, a value wrapped in matching quotes loses
// them, lines before the first section and comment lines (';') are skipped.
// Files hold GBK bytes; the interface speaks UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorlux {

class IniFile {
 public:
  // Values read are cut to this many bytes (GBK), never inside a character.
  static constexpr std::size_t kValueBytes = 19;

  // `path` is relative to the working directory; '\' and "//" are accepted
  // as separators.
  explicit IniFile(std::string_view path);

  // The value, or `fallback` when the file, section or key is missing.
  std::string Read(std::string_view section, std::string_view key,
                   std::string_view fallback = {}, std::size_t maxBytes = kValueBytes) const;

  // Sets the value, creating the folder, the file, the section or the key as
  // needed and keeping every other line. False when the file cannot be
  // written.
  bool Write(std::string_view section, std::string_view key, std::string_view value) const;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// '\' becomes '/', repeated separators collapse: "Logininfo//a.INI" and
// "Logininfo\a.INI" both give "Logininfo/a.INI".
std::string NormalisePath(std::string_view path);

}  // namespace quorlux
