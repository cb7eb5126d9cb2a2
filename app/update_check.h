#pragma once
// The update check, run once per start on a worker thread when the stored
// switch is "true" and an update server is configured.
//
// The server holds <server>/soft_ad/update.ini:
//   [finchet]
//   version   = 101                     integer; missing or not a number: 100
//   package   = quorlux_0.2.0_amd64.deb the package's file name beside it
//   sha256    = 64 hex digits           SHA-256 of the package
//   signature = 128 hex digits          Ed25519 signature of SignedVersionText
//                                       (version, package and sha256 together),
//                                       made with the project's release key
// A version not above our own is never offered. For one above it, the
// signature must hold for the version, the name and the hash as written
// (the public key is built into the program), else the user is told and
// nothing is fetched: an old package cannot be passed off as a newer one.
// Then "当前有新版本，是否要进行更新"; on Yes the package is downloaded to
// update/<package> and its SHA-256 compared with the signed one. A package
// that does not match is deleted and the user told; only a matching one is
// offered with "安装文件已下载，是否现在安装", and Yes hands it to the
// system's installer, after which the program closes.
//
// The network has a fixed time in all, however slowly a server sends:
// kVersionFileTime for update.ini, kPackageTime for the package.

#include "base/ui_port.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlux {

// The version number this program compares the server's with; also the
// default when update.ini has none. Set by the build (raised per release).
#ifndef QUORLUX_UPDATE_NUMBER
#define QUORLUX_UPDATE_NUMBER 100
#endif
inline constexpr int kOwnVersionNumber = QUORLUX_UPDATE_NUMBER;

inline constexpr const char* kVersionFile = "update.ini";
inline constexpr const char* kPackageFolder = "update";
inline constexpr const char* kRemoteFolder = "/soft_ad/";
inline constexpr const char* kNewVersionQuestion = "当前有新版本，是否要进行更新";
inline constexpr const char* kInstallQuestion = "安装文件已下载，是否现在安装";
inline constexpr const char* kPackageRefusedText = "安装文件校验失败，已删除！";
inline constexpr const char* kVersionFileRefusedText = "更新信息的签名无效（版本号或安装包名被改动），已拒绝此更新！";
inline constexpr const char* kPackageDownloadFailedText = "安装文件下载失败！";
inline constexpr const char* kInstallerFailedText = "无法启动安装程序！";

using PublicKey = std::array<uint8_t, 32>;

// The project's release key (or the build's override).
PublicKey ReleasePublicKey();
// 64 hex digits -> key; none when malformed.
std::optional<PublicKey> PublicKeyFromHex(std::string_view hex);

struct VersionFile {
  int version = kOwnVersionNumber;
  std::string package;    // checked with ValidPackageName before use
  std::string sha256;     // hex as written
  std::string signature;  // hex as written
};

// Reads update.ini-style `path`; a missing file gives the defaults.
VersionFile ReadVersionFile(const std::string& path);

// What the signature of update.ini covers: the version as a decimal number
// and the package name and hash as written, each on a line of its own after
// a fixed first line (docs/updates.md gives the exact text).
std::string SignedVersionText(int version, std::string_view package, std::string_view sha256Hex);
// Whether `v`'s signature is the release key's over its SignedVersionText.
// False also for a signature that is not 128 hex digits.
bool VersionFileSigned(const VersionFile& v, const PublicKey& key);

// A plain file name: letters, digits and . _ + ~ -, not starting with '.',
// at most 200 characters.
bool ValidPackageName(std::string_view name);

enum class PackageCheck { Ok, Unreadable, Malformed, HashMismatch };
// Checks the file at `path` against the hex hash (the signed one).
PackageCheck VerifyPackage(const std::string& path, std::string_view sha256Hex);
const char* PackageCheckName(PackageCheck c);

// Fetches one URL to a file. Called on the worker thread.
class Downloader {
 public:
  virtual ~Downloader() = default;
  // Replaces `path` only on success (HTTP 2xx, at most `maxBytes`, all of
  // it by `deadline`); false with `error` set otherwise.
  virtual bool Fetch(const std::string& url, const std::string& path, uint64_t maxBytes,
                     std::chrono::steady_clock::time_point deadline, std::string& error) = 0;
};

// What the check asks of its front end; called on the check's thread.
class UpdatePrompts {
 public:
  virtual ~UpdatePrompts() = default;
  virtual Answer Ask(std::string_view text, Buttons buttons) = 0;
  // Starts the system's installer for the package; false when it could not
  // be started.
  virtual bool Install(const std::string& packagePath) = 0;
  // The installer runs: the program closes (the closing sequence asks about
  // an unsaved picture as usual).
  virtual void RequestClose() = 0;
};

inline constexpr std::chrono::seconds kVersionFileTime{30};
inline constexpr std::chrono::seconds kPackageTime{600};

struct UpdateConfig {
  std::string server;  // "http://host:port" or with a base path; no trailing '/' needed
  PublicKey key = ReleasePublicKey();
};

enum class UpdateOutcome {
  NoServer,         // nothing configured: no network access
  NoVersionFile,    // update.ini could not be fetched
  UpToDate,         // version not above ours
  Declined,         // No to the first question
  BadVersionFile,   // newer, but no valid package name, hash or signature
  Unsigned,         // newer, but the signature does not hold: user told
  DownloadFailed,   // package could not be fetched
  Refused,          // the package's hash did not match: deleted, user told
  InstallDeclined,  // No to the second question
  InstallFailed,    // the installer did not start
  Installing,       // installer started, close requested
};
const char* UpdateOutcomeName(UpdateOutcome o);

// The whole check, on the calling (worker) thread. Files land in the
// working directory.
UpdateOutcome RunUpdateCheck(const UpdateConfig& config, Downloader& downloader, UpdatePrompts& prompts);

// The installer's command line for `packagePath`: the configured command
// split at blanks with the package appended, or pkexec apt-get install.
std::vector<std::string> InstallerCommand(const std::string& configured, const std::string& packagePath);
// Starts `argv` in its own session without waiting; false when it could not
// be started.
bool LaunchDetached(const std::vector<std::string>& argv);

}  // namespace quorlux
