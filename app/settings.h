#pragma once
// The two user choices of the tray's "配置" menu and the school's update and
// web settings, in Logininfo/quorlini.INI (working directory).
//
//   [SelfUpdate]  MenuItem1 = true|false   check for a newer version at start
//                 Server    = http://host[:port][/base]   where update.ini and
//                             the packages live (none: no network access)
//                 Installer = program that installs a package (one argument:
//                             the package path); default pkexec + apt-get
//   [SelfStaUp]   MenuItem  = true|false   start with the desktop session
//   [WebSite]     Url       = the project's web address ("官方网站")
//   [Classroom]   Passphrase = the classroom passphrase: copies with the same
//                             one seal all their traffic and see only each
//                             other (transport/class_key.h); none: the
//                             clear wire. Blanks around it are not part of it.
//
// Only the exact text "true" counts as on; the switches are read cut to 19
// characters (IniFile::kValueBytes), so longer values are off. Addresses and
// commands are read whole. Nothing is cached: every call reads the file.
// Keys missing from the user's file are looked up in the machine-wide file
// (kSystemSettingsFile), so a school can set the server once per machine.

#include <string>

namespace quorlux {

inline constexpr const char* kSettingsFile = "Logininfo//quorlini.INI";
inline constexpr const char* kSystemSettingsFile = "/etc/quorlux/quorlini.INI";
inline constexpr const char* kUpdateSection = "SelfUpdate";
inline constexpr const char* kUpdateKey = "MenuItem1";
inline constexpr const char* kAutostartSection = "SelfStaUp";
inline constexpr const char* kAutostartKey = "MenuItem";
inline constexpr const char* kServerKey = "Server";
inline constexpr const char* kInstallerKey = "Installer";
inline constexpr const char* kWebSiteSection = "WebSite";
inline constexpr const char* kWebSiteKey = "Url";
inline constexpr const char* kClassroomSection = "Classroom";
inline constexpr const char* kPassphraseKey = "Passphrase";

class Settings {
 public:
  // `path` relative to the working directory; `systemPath` empty: no
  // machine-wide file.
  explicit Settings(std::string path = kSettingsFile, std::string systemPath = kSystemSettingsFile);

  bool UpdateCheckOn() const;
  bool AutostartOn() const;
  // Stores the switch as "true" or "false"; false when the file cannot be
  // written.
  bool SetUpdateCheck(bool on) const;
  bool SetAutostart(bool on) const;

  // Empty when none is configured.
  std::string UpdateServer() const;
  std::string Installer() const;
  std::string WebSite() const;
  // UTF-8; empty when none is set.
  std::string ClassroomPassphrase() const;
  // Stores it (GBK) in the user's file, readable by its owner alone; empty
  // clears it. False when the file cannot be written or the text has no GBK
  // form. The network uses it from its next start.
  bool SetClassroomPassphrase(const std::string& utf8) const;

  const std::string& Path() const { return path_; }

 private:
  std::string Long(const char* section, const char* key) const;

  std::string path_, systemPath_;
};

// Tray item "自动更新": reads the stored switch and flips it. Returns the
// tick the item shows afterwards (the stored state; unchanged when the file
// cannot be written).
bool ToggleUpdateCheck(const Settings& settings);

}  // namespace quorlux
