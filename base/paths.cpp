/*
 * Chooses the program's working and resource folders from environment variables and the
 * executable's location, and creates chains of folders. EnterHomeDir changes the process's current
 * directory, so relative paths resolve there only after it has run. ResourcePath joins a name onto
 * whatever ResourceDir finds; ResourceDir probes the file system on every call.
 */
#include "base/paths.h"

#include "base/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef QUORLUX_SOURCE_RESOURCES
#define QUORLUX_SOURCE_RESOURCES "resources"
#endif
#ifndef QUORLUX_INSTALLED_RESOURCES
#define QUORLUX_INSTALLED_RESOURCES "/usr/local/share/quorlux"
#endif

namespace quorlux {
namespace {

bool IsDir(const std::string& p) {
  struct stat st{};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

// An empty variable counts as unset. With HOME also empty, the result is "/.local/share/quorlux".
std::string HomeDirFromEnvironment() {
  if (std::string h = Env("QUORLUX_HOME"); !h.empty()) return h;
  if (std::string x = Env("XDG_DATA_HOME"); !x.empty()) return x + "/quorlux";
  return Env("HOME") + "/.local/share/quorlux";
}

bool MakeFolders(const std::string& path) {
  std::string p = NormalisePath(path);
  // The search starts at index 1 so that a leading '/' gives no empty first part. The last pass
  // uses npos, which makes part the whole path. EEXIST is tolerated, and the final IsDir rejects a
  // path that exists as a plain file.
  for (std::size_t pos = p.find('/', 1);; pos = p.find('/', pos + 1)) {
    std::string part = p.substr(0, pos);
    if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
  }
  return IsDir(p);
}

bool EnterHomeDir(const std::string& dir, std::string& error) {
  if (!MakeFolders(dir)) {
    error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (chdir(dir.c_str()) != 0) {
    error = "cannot enter " + dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string ResourceDir() {
  if (std::string r = Env("QUORLUX_RESOURCES"); !r.empty()) return r;
  char exe[4096] = {};
  // readlink does not NUL-terminate, so the length n is used and one byte of the buffer is left
  // spare.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, static_cast<std::size_t>(n));
    dir = dir.substr(0, dir.rfind('/'));
    std::string installed = dir + "/../share/quorlux";
    if (IsDir(installed)) return installed;
  }
  if (IsDir(QUORLUX_SOURCE_RESOURCES)) return QUORLUX_SOURCE_RESOURCES;
  return QUORLUX_INSTALLED_RESOURCES;
}

std::string ResourcePath(const std::string& relative) {
  std::string rel = NormalisePath(relative);
  // A leading '/' is dropped, so an absolute-looking name still lands inside the resource folder.
  if (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
  return ResourceDir() + "/" + rel;
}

}  // namespace quorlux
