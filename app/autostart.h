#pragma once
// Starting with the desktop session: the per-user XDG autostart entry
// $XDG_CONFIG_HOME/autostart/quorlux.desktop (default ~/.config/...), whose
// Exec is the program file's absolute path. The program file's name is
// fixed ("quorlux" in the running program's folder), whatever name the
// running file has, so a renamed copy cannot register itself.

#include "app/settings.h"
#include "base/ui_port.h"

#include <string>

namespace quorlux {

inline constexpr const char* kAutostartFailedText = "创建自启动失败！";
inline constexpr const char* kProgramFileName = "quorlux";

// Folder of the running program + "/quorlux" (from /proc/self/exe).
std::string InstalledProgramPath();

// $XDG_CONFIG_HOME/autostart/quorlux.desktop, or $HOME/.config/... when
// XDG_CONFIG_HOME is unset, empty or relative. Empty when neither is known.
std::string AutostartEntryPath();

// The entry's text for `programPath` (quoted for the Exec key as the
// desktop entry format asks).
std::string AutostartEntryText(const std::string& programPath);

// Whether `programPath` can stand in the entry's Exec line: not empty and
// without control characters (a line break would start a key of its own;
// the desktop entry format has no escape for most of them).
bool UsableInAutostartEntry(const std::string& programPath);

// Writes the entry (creating its folders); false on any failure, and for a
// program path that is not UsableInAutostartEntry.
bool WriteAutostartEntry(const std::string& entryPath, const std::string& programPath);
// Removes the entry; true when it is gone afterwards.
bool RemoveAutostartEntry(const std::string& entryPath);

// Tray item "开机自启动". The stored switch decides, not the tick: on means
// switch off (entry removed, "false" stored); off means switch on, which
// needs the program file at `programPath` (a path without control
// characters) and a written entry, else "创建自启动失败！" and nothing
// changes. Returns the tick afterwards.
struct AutostartPlaces {
  std::string programPath = InstalledProgramPath();
  std::string entryPath = AutostartEntryPath();
};
bool ToggleAutostart(const Settings& settings, UiPort& ui, const AutostartPlaces& places = {});

}  // namespace quorlux
