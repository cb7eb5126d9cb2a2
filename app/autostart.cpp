/*
 * Finds where the program file and the per-user autostart desktop entry live, builds the entry's
 * text, and writes or removes that entry. ToggleAutostart ties these steps to the stored setting
 * and to the UI. The entry is first written to a sibling ".tmp" file and then renamed over the
 * target, so a failed write leaves no half-written entry. Switching on first checks that the
 * program is a regular file with a usable path, and removes the entry again if the setting cannot
 * be stored.
 */
#include "app/autostart.h"

#include "base/paths.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace quorlux {

std::string InstalledProgramPath() {
  char buf[PATH_MAX];
  // readlink does not add a terminating NUL, so one byte is kept spare and the string is built
  // from the length n. A failed or empty read yields an empty path.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string self(buf, static_cast<std::size_t>(n));
  std::size_t slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  // Only the running file's folder is kept: /opt/q/old-name gives /opt/q/quorlux.
  return self.substr(0, slash) + "/" + kProgramFileName;
}

std::string AutostartEntryPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // Only an absolute XDG_CONFIG_HOME is taken. An unset, empty or relative value falls back to
  // HOME.
  if (config && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    base = std::string(home) + "/.config";
  }
  return base + "/autostart/quorlux.desktop";
}

std::string AutostartEntryText(const std::string& programPath) {
  // Exec: a quoted argument escapes " ` $ \ with '\'; the key's own
  // escaping doubles that '\' again; '%' is written "%%".
  std::string exec = "\"";
  for (char c : programPath) {
    // Two backslashes go before the character. For example, '$' is stored as \\$, which the key's
    // unescaping turns into \$ for the quoted argument.
    if (c == '"' || c == '`' || c == '$') exec += "\\\\";
    // A backslash becomes four backslashes: the key's unescaping halves them to two, and the
    // argument quoting halves those to one.
    if (c == '\\') exec += "\\\\\\";
    if (c == '%') exec += '%';
    exec += c;
  }
  exec += '"';
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quorlux\n"
         "Comment=Quorlux(局域网版)\n"
         "Exec=" + exec + "\n"
         "Icon=quorlux\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool UsableInAutostartEntry(const std::string& programPath) {
  for (char c : programPath) {
    auto byte = static_cast<unsigned char>(c);
    // A byte below 0x20, or DEL, rejects the path. Bytes from 0x80 upward, such as UTF-8 text,
    // pass.
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return !programPath.empty();
}

bool WriteAutostartEntry(const std::string& entryPath, const std::string& programPath) {
  if (!UsableInAutostartEntry(programPath)) return false;
  std::size_t slash = entryPath.rfind('/');
  // The entry's folder must exist, or be created, before the temporary file can be opened in it.
  if (slash == std::string::npos || !MakeFolders(entryPath.substr(0, slash))) return false;
  std::string tmp = entryPath + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << AutostartEntryText(programPath);
    // The flush makes write errors show on the stream before the block closes it. On a failure the
    // temporary file is removed.
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  // rename replaces any existing entry in one step.
  if (std::rename(tmp.c_str(), entryPath.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

bool RemoveAutostartEntry(const std::string& entryPath) {
  if (entryPath.empty()) return true;
  // An entry that is already absent counts as removed.
  return std::remove(entryPath.c_str()) == 0 || errno == ENOENT;
}

bool ToggleAutostart(const Settings& settings, UiPort& ui, const AutostartPlaces& places) {
  struct stat st{};
  // The program file is checked up front, but the result only matters when switching on.
  bool programThere = !places.programPath.empty() && stat(places.programPath.c_str(), &st) == 0 &&
                      S_ISREG(st.st_mode);
  if (settings.AutostartOn()) {
    // The result of the removal is ignored here: the stored switch is set to false either way.
    RemoveAutostartEntry(places.entryPath);
    settings.SetAutostart(false);
    return false;
  }
  // If any condition fails, the stored setting is left unchanged and the failure message is shown.
  if (!programThere || !UsableInAutostartEntry(places.programPath) || places.entryPath.empty() ||
      !WriteAutostartEntry(places.entryPath, places.programPath)) {
    ui.MessageBox(kAutostartFailedText, Buttons::Ok);
    return false;
  }
  if (!settings.SetAutostart(true)) {
    // The switch could not be stored: a later toggle would switch on again
    // instead of off, so do not leave an entry the user cannot remove here.
    RemoveAutostartEntry(places.entryPath);
    ui.MessageBox(kAutostartFailedText, Buttons::Ok);
    return false;
  }
  return true;
}

}  // namespace quorlux
