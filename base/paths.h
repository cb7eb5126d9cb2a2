#pragma once
// Where the program's files live.
//  - Working directory (logs, Logininfo, RecvFile, bmp, saved pictures):
//    $QUORLUX_HOME, else $XDG_DATA_HOME/quorlux, else ~/.local/share/quorlux.
//    The program changes into it at start, so every relative path lands there.
//  - Read-only resources (stamp, finchetico, res, UserSkin, help):
//    $QUORLUX_RESOURCES, else <prefix>/share/quorlux next to an installed
//    binary, else the source tree's resources/ folder.

#include <string>

namespace quorlux {

// The working directory chosen from the environment (not created).
std::string HomeDirFromEnvironment();

// Creates `dir` with its parents if missing and changes into it. False with
// `error` set when either fails.
bool EnterHomeDir(const std::string& dir, std::string& error);

// Absolute folder of the read-only resources, without a trailing '/'.
std::string ResourceDir();

// ResourceDir() + "/" + relative (with '\' turned into '/').
std::string ResourcePath(const std::string& relative);

// Creates every folder of `path` that is missing ("a/b/c" makes a, a/b, a/b/c).
bool MakeFolders(const std::string& path);

}  // namespace quorlux
