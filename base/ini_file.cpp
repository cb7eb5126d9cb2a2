/*
 * Reads and rewrites single values of an INI file by scanning its lines on every call, with no
 * cache. Names are converted from UTF-8 to GBK and matched without ASCII case, and values are
 * converted back. Read stops at the first matching key of a matching section. Write edits the line
 * list in memory: it replaces the first match, or inserts after the section's last non-blank line,
 * or appends a new section, then rewrites the whole file with CR LF endings.
 */
#include "base/ini_file.h"

#include "base/text_codec.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace quorlux {
namespace {

// An all-blank line gives an empty view; otherwise e >= b, so the result is at least one character
// long.
std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  std::size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// Folds only the bytes 'A' to 'Z'; every other byte, GBK lead bytes included, must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A missing or unreadable file yields no lines, which Read treats as an absent key and Write as an
// empty file. A trailing CR is dropped here and added back when Write saves.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// "[name]" -> name; anything else -> npos-marked empty optional.
bool SectionName(std::string_view line, std::string_view& name) {
  // A line such as "[net] ; note" still counts as a section, since only the text up to the first
  // ']' is taken as the name.
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return false;
  std::size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  name = Trim(line.substr(1, close - 1));
  return true;
}

// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c"; a line starting with ';'
// never yields a key.
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';') return false;
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  return true;
}

void MakeParentFolders(const std::string& path) {
  for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
    mkdir(path.substr(0, pos).c_str(), 0755);
}

}  // namespace

// Backslashes become '/' before the duplicate check, so a backslash followed by a slash also
// collapses to a single '/'.
std::string NormalisePath(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

IniFile::IniFile(std::string_view path) : path_(NormalisePath(path)) {}

// Keys above the first section never match, because inSection starts false; a later header with
// the same name turns matching on again.
std::string IniFile::Read(std::string_view section, std::string_view key,
                         std::string_view fallback, std::size_t maxBytes) const {
  std::string gbkSection = Utf8ToGbk(section), gbkKey = Utf8ToGbk(key);
  bool inSection = false;
  for (const std::string& line : ReadLines(path_)) {
    std::string_view name, k, v;
    if (SectionName(line, name)) {
      inSection = SameName(name, gbkSection);
    } else if (inSection && KeyValue(line, k, v) && SameName(k, gbkKey)) {
      // Quotes are stripped only when both ends carry the same quote character. The cut to
      // maxBytes then counts GBK bytes, before the value is converted to UTF-8.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
      return GbkToUtf8(CutGbk(v, maxBytes));
    }
  }
  return std::string(fallback);
}

bool IniFile::Write(std::string_view section, std::string_view key, std::string_view value) const {
  std::string gbkSection = Utf8ToGbk(section), gbkKey = Utf8ToGbk(key);
  std::string entry = gbkKey + "=" + Utf8ToGbk(value);
  std::vector<std::string> lines = ReadLines(path_);

  bool inSection = false, done = false;
  std::size_t sectionEnd = std::string::npos;  // index after the section's last entry
  for (std::size_t i = 0; i < lines.size() && !done; ++i) {
    std::string_view name, k, v;
    if (SectionName(lines[i], name)) {
      // The scan stops once it passes the matching section, so a later header with the same name
      // is neither searched nor extended.
      if (inSection) break;
      inSection = SameName(name, gbkSection);
      if (inSection) sectionEnd = i + 1;
    } else if (inSection) {
      if (KeyValue(lines[i], k, v) && SameName(k, gbkKey)) {
        lines[i] = entry;
        done = true;
      } else if (!Trim(lines[i]).empty()) {
        // Any non-blank line, comments included, moves the insertion point, so a new key goes
        // after the section's last non-blank line and before any blank lines that follow it.
        sectionEnd = i + 1;
      }
    }
  }
  if (!done) {
    if (sectionEnd == std::string::npos) {
      lines.push_back("[" + gbkSection + "]");
      lines.push_back(entry);
    } else {
      // Example: "[a]" at index 0 and "x=1" at index 1 give sectionEnd 2, so the new entry becomes
      // the third line.
      lines.insert(lines.begin() + static_cast<long>(sectionEnd), entry);
    }
  }

  // The folders are made and the whole text is assembled before the truncating open, so the file
  // is emptied only when the new contents are ready to write.
  MakeParentFolders(path_);
  std::ostringstream text;
  for (const std::string& line : lines) text << line << "\r\n";
  std::ofstream out(path_, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << text.str();
  return static_cast<bool>(out);
}

}  // namespace quorlux
