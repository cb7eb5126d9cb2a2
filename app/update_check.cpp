/*
 * Runs the update check: fetches update.ini, verifies its Ed25519 signature against the built-in
 * release key, asks the user, downloads the package and checks its SHA-256 with libsodium, then
 * starts the installer. RunUpdateCheck drives each step through the Downloader and UpdatePrompts
 * interfaces and stops at the first failure, returning that step's outcome. The helpers for
 * parsing, naming, signing text and hashing are also callable alone, and InstallerCommand with
 * LaunchDetached builds and starts the installer's process.
 */
#include "app/update_check.h"

#include "base/ini_file.h"
#include "base/log_file.h"
#include "base/paths.h"

#include <sodium.h>
#include <spawn.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>

extern char** environ;

namespace quorlux {

namespace {

constexpr std::size_t kLongValueBytes = 512;
// Byte caps passed to the downloader: 64 KiB for update.ini, 512 MiB for the package.
constexpr uint64_t kMaxVersionFileBytes = 64 * 1024;
constexpr uint64_t kMaxPackageBytes = 512ull * 1024 * 1024;

// Demands exactly two digits per byte; with no ignore set, sodium_hex2bin stops at the first
// non-hex character, and the length check rejects such a partial result.
bool FromHex(std::string_view hex, uint8_t* out, std::size_t outBytes) {
  if (hex.size() != outBytes * 2) return false;
  std::size_t len = 0;
  return sodium_hex2bin(out, outBytes, hex.data(), hex.size(), nullptr, &len, nullptr) == 0 &&
         len == outBytes;
}

std::string Trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

// Decimal digits only, within int; anything else is "no number".
std::optional<int> ParseVersion(const std::string& text) {
  std::string t = Trimmed(text);
  // At most nine digits keeps v within int, since 999999999 fits; " 0101 " parses as 101.
  if (t.empty() || t.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string JoinUrl(std::string server, std::string_view path) {
  while (!server.empty() && server.back() == '/') server.pop_back();
  return server + std::string(path);
}

std::string WorkingDir() {
  char buf[4096];
  // Falls back to "." when getcwd fails, for example on a path longer than the buffer.
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

}  // namespace

std::optional<PublicKey> PublicKeyFromHex(std::string_view hex) {
  PublicKey key{};
  if (!FromHex(hex, key.data(), key.size())) return std::nullopt;
  return key;
}

// The key is parsed once, on the first call, and kept in a function-local static.
PublicKey ReleasePublicKey() {
#ifdef QUORLUX_UPDATE_PUBLIC_KEY
  // A build for tests or for a school's own release key.
  static const std::optional<PublicKey> key = PublicKeyFromHex(QUORLUX_UPDATE_PUBLIC_KEY);
#else
  // The project's release key; its secret half is kept off the repository.
  static const std::optional<PublicKey> key =
      PublicKeyFromHex("ad257b4126a77654f4134737e7548fcac046c79fcd0d5b0651a56ded82181f3a");
#endif
  return key.value_or(PublicKey{});
}

VersionFile ReadVersionFile(const std::string& path) {
  IniFile ini(path);
  VersionFile v;
  // A version that is missing or not a number leaves the default, kOwnVersionNumber, which the
  // check treats as up to date.
  if (std::optional<int> n = ParseVersion(ini.Read("finchet", "version", "", 32))) v.version = *n;
  v.package = ini.Read("finchet", "package", "", kLongValueBytes);
  v.sha256 = ini.Read("finchet", "sha256", "", kLongValueBytes);
  v.signature = ini.Read("finchet", "signature", "", kLongValueBytes);
  return v;
}

bool ValidPackageName(std::string_view name) {
  // Without slashes the name stays inside update/, and a leading dot rules out "." and "..".
  if (name.empty() || name.size() > 200 || name.front() == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '+' || c == '~' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// For version 101, package p.deb and hash h the text is "quorlux
// update\nversion=101\npackage=p.deb\nsha256=h\n"; the version is rewritten in decimal, so "0101"
// in the file is verified as "101".
std::string SignedVersionText(int version, std::string_view package, std::string_view sha256Hex) {
  return "quorlux update\nversion=" + std::to_string(version) + "\npackage=" + std::string(package) +
         "\nsha256=" + std::string(sha256Hex) + "\n";
}

bool VersionFileSigned(const VersionFile& v, const PublicKey& key) {
  // libsodium must be initialised before use; repeated calls are allowed.
  if (sodium_init() < 0) return false;
  uint8_t sig[crypto_sign_BYTES];
  if (!FromHex(v.signature, sig, sizeof sig)) return false;
  const std::string text = SignedVersionText(v.version, v.package, v.sha256);
  return crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                     key.data()) == 0;
}

PackageCheck VerifyPackage(const std::string& path, std::string_view sha256Hex) {
  if (sodium_init() < 0) return PackageCheck::Unreadable;
  uint8_t want[crypto_hash_sha256_BYTES];
  if (!FromHex(sha256Hex, want, sizeof want)) return PackageCheck::Malformed;
  std::ifstream in(path, std::ios::binary);
  if (!in) return PackageCheck::Unreadable;
  // The whole file is read into memory and hashed in one pass; sodium_memcmp then compares the
  // hashes in constant time.
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return PackageCheck::Unreadable;
  uint8_t got[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(got, bytes.data(), bytes.size());
  if (sodium_memcmp(got, want, sizeof got) != 0) return PackageCheck::HashMismatch;
  return PackageCheck::Ok;
}

const char* PackageCheckName(PackageCheck c) {
  switch (c) {
    case PackageCheck::Ok: return "ok";
    case PackageCheck::Unreadable: return "unreadable";
    case PackageCheck::Malformed: return "malformed";
    case PackageCheck::HashMismatch: return "hash mismatch";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

const char* UpdateOutcomeName(UpdateOutcome o) {
  switch (o) {
    case UpdateOutcome::NoServer: return "no_server";
    case UpdateOutcome::NoVersionFile: return "no_version_file";
    case UpdateOutcome::UpToDate: return "up_to_date";
    case UpdateOutcome::Declined: return "declined";
    case UpdateOutcome::BadVersionFile: return "bad_version_file";
    case UpdateOutcome::Unsigned: return "unsigned";
    case UpdateOutcome::DownloadFailed: return "download_failed";
    case UpdateOutcome::Refused: return "refused";
    case UpdateOutcome::InstallDeclined: return "install_declined";
    case UpdateOutcome::InstallFailed: return "install_failed";
    case UpdateOutcome::Installing: return "installing";
  }
  return "";
}

UpdateOutcome RunUpdateCheck(const UpdateConfig& config, Downloader& downloader, UpdatePrompts& prompts) {
  if (config.server.empty()) return UpdateOutcome::NoServer;
  std::string error;
  // A failed fetch ends the check: a stale local copy must not ask again
  // for a version that cannot be fetched.
  if (!downloader.Fetch(JoinUrl(config.server, std::string(kRemoteFolder) + kVersionFile), kVersionFile,
                        kMaxVersionFileBytes, std::chrono::steady_clock::now() + kVersionFileTime, error)) {
    AppLog().Write("更新检查: " + error, 4);
    return UpdateOutcome::NoVersionFile;
  }
  VersionFile v = ReadVersionFile(kVersionFile);
  // A version equal to ours is not offered either.
  if (v.version <= kOwnVersionNumber) return UpdateOutcome::UpToDate;
  // 64 and 128 are the hex lengths of a 32-byte SHA-256 hash and a 64-byte Ed25519 signature.
  if (!ValidPackageName(v.package) || v.sha256.size() != 64 || v.signature.size() != 128) {
    AppLog().Write("更新检查: update.ini 缺少有效的 package, sha256 或 signature", 2);
    return UpdateOutcome::BadVersionFile;
  }
  // The signature is checked before any question, so the user is never offered an update that is
  // not signed.
  if (!VersionFileSigned(v, config.key)) {
    AppLog().Write("更新检查: update.ini 的签名与版本 " + std::to_string(v.version) + "、安装包 " + v.package +
                       " 不符，已拒绝",
                   2);
    prompts.Ask(kVersionFileRefusedText, Buttons::Ok);
    return UpdateOutcome::Unsigned;
  }
  if (prompts.Ask(kNewVersionQuestion, Buttons::YesNo) != Answer::Yes) return UpdateOutcome::Declined;

  MakeFolders(kPackageFolder);
  // An absolute path built from the working directory, so the installer gets the full path.
  const std::string local = WorkingDir() + "/" + kPackageFolder + "/" + v.package;
  if (!downloader.Fetch(JoinUrl(config.server, kRemoteFolder + v.package), local, kMaxPackageBytes,
                        std::chrono::steady_clock::now() + kPackageTime, error)) {
    AppLog().Write("更新检查: " + error, 2);
    prompts.Ask(kPackageDownloadFailedText, Buttons::Ok);
    return UpdateOutcome::DownloadFailed;
  }
  PackageCheck check = VerifyPackage(local, v.sha256);
  if (check != PackageCheck::Ok) {
    // A package that fails the check is deleted before the user is told.
    std::remove(local.c_str());
    AppLog().Write("更新检查: " + v.package + " 被拒绝 (" + PackageCheckName(check) + ")", 2);
    prompts.Ask(kPackageRefusedText, Buttons::Ok);
    return UpdateOutcome::Refused;
  }
  if (prompts.Ask(kInstallQuestion, Buttons::YesNo) != Answer::Yes) return UpdateOutcome::InstallDeclined;
  if (!prompts.Install(local)) {
    prompts.Ask(kInstallerFailedText, Buttons::Ok);
    return UpdateOutcome::InstallFailed;
  }
  AppLog().Write("更新检查: 安装 " + v.package, 2);
  // Closing is requested only after the installer has started.
  prompts.RequestClose();
  return UpdateOutcome::Installing;
}

// Splits only at spaces and tabs, with no quoting; "sudo  dpkg -i" gives {"sudo","dpkg","-i",pkg},
// and an empty or all-blank command gives pkexec apt-get install -y pkg.
std::vector<std::string> InstallerCommand(const std::string& configured, const std::string& packagePath) {
  std::vector<std::string> argv;
  std::string word;
  for (char c : configured) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) argv.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) argv.push_back(std::move(word));
  if (argv.empty()) argv = {"pkexec", "apt-get", "install", "-y"};
  argv.push_back(packagePath);
  return argv;
}

bool LaunchDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // POSIX_SPAWN_SETSID starts the child in a session of its own; posix_spawnp searches PATH, and
  // the child is never waited for.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0;
}

}  // namespace quorlux
