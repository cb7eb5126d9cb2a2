/*
 * Reads and writes the user's settings file through IniFile on every call. Switches count as on
 * only when they hold exactly "true". Longer values such as addresses, commands and the passphrase
 * are read up to 2048 bytes and fall back to the machine-wide file.
 */
#include "app/settings.h"

#include "base/ini_file.h"
#include "base/text_codec.h"

#include <sys/stat.h>

namespace quorlux {

namespace {

// Read limit for addresses, commands and the passphrase, well above the short default that IniFile
// applies to the switches.
constexpr std::size_t kLongValueBytes = 2048;

bool IsOn(const std::string& value) { return value == "true"; }

}  // namespace

Settings::Settings(std::string path, std::string systemPath)
    : path_(std::move(path)), systemPath_(std::move(systemPath)) {}

bool Settings::UpdateCheckOn() const { return IsOn(IniFile(path_).Read(kUpdateSection, kUpdateKey)); }

bool Settings::AutostartOn() const { return IsOn(IniFile(path_).Read(kAutostartSection, kAutostartKey)); }

bool Settings::SetUpdateCheck(bool on) const {
  return IniFile(path_).Write(kUpdateSection, kUpdateKey, on ? "true" : "false");
}

bool Settings::SetAutostart(bool on) const {
  return IniFile(path_).Write(kAutostartSection, kAutostartKey, on ? "true" : "false");
}

std::string Settings::Long(const char* section, const char* key) const {
  // A marker no real value can hold tells "missing" from "empty".
  static const std::string kMissing = "\x01missing";
  std::string v = IniFile(path_).Read(section, key, kMissing, kLongValueBytes);
  if (v == kMissing && !systemPath_.empty())
    v = IniFile(systemPath_).Read(section, key, kMissing, kLongValueBytes);
  return v == kMissing ? std::string() : v;
}

std::string Settings::UpdateServer() const { return Long(kUpdateSection, kServerKey); }
std::string Settings::Installer() const { return Long(kUpdateSection, kInstallerKey); }
std::string Settings::WebSite() const { return Long(kWebSiteSection, kWebSiteKey); }
std::string Settings::ClassroomPassphrase() const { return Long(kClassroomSection, kPassphraseKey); }

bool Settings::SetClassroomPassphrase(const std::string& utf8) const {
  // A character GBK lacks would be stored as something else, and the key
  // derived from what is read back would differ from the other copies'.
  if (GbkToUtf8(Utf8ToGbk(utf8)) != utf8) return false;
  // An INI value ends at its line, so a passphrase with a line break is refused.
  if (utf8.find_first_of("\r\n") != std::string::npos) return false;
  if (!IniFile(path_).Write(kClassroomSection, kPassphraseKey, utf8)) return false;
  // Leaves the file readable and writable by its owner alone after each successful write; chmod's
  // result is not checked, so the call still returns true.
  chmod(NormalisePath(path_).c_str(), S_IRUSR | S_IWUSR);
  return true;
}

// Returns the new state when it was written, else the old one; for example, a stored "true" in a
// read-only file gives true.
bool ToggleUpdateCheck(const Settings& settings) {
  bool wasOn = settings.UpdateCheckOn();
  if (!settings.SetUpdateCheck(!wasOn)) return wasOn;
  return !wasOn;
}

}  // namespace quorlux
