/*
 * Drives RunUpdateCheck with a fake downloader that serves bodies from a URL map and with scripted
 * prompts, checking the UpdateOutcome of each run. The version file comes from soft_ad/update.ini
 * under the server address, and only a version above 100 leads on. A signed text of version,
 * package name and hash must match the served fields under the fixture's public key before the
 * user is asked. After a yes the package is fetched into update/ in the fixture folder and its
 * hash checked, and a second yes hands it to the installer and asks the program to close.
 */
#include "../base/temp_dir.h"
#include "app/update_check.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace quorlux;

namespace {

constexpr const char* kServer = "http://10.231.0.9:8080";

// sodium_bin2hex writes a closing NUL, so the buffer holds n*2+1 chars and the NUL is popped
// afterwards: 32 bytes give 64 hex digits.
std::string Hex(const unsigned char* p, std::size_t n) {
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}

// A throwaway key pair per test run.
struct KeyPair {
  // sodium_init must succeed before any key is made; it returns 1 when already done, which also
  // passes.
  KeyPair() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk.data(), sk);
  }
  PublicKey pk{};
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
};

// The server: URL -> body; a missing URL fails like a 404.
class FakeServer final : public Downloader {
 public:
  // A body larger than maxBytes fails like a missing URL, so a size limit shows up as a failed
  // download; each call is recorded with its deadline, failing ones included.
  bool Fetch(const std::string& url, const std::string& path, uint64_t maxBytes,
             std::chrono::steady_clock::time_point deadline, std::string& error) override {
    fetched.push_back(url);
    deadlines.push_back(deadline);
    auto it = files.find(url);
    if (it == files.end() || it->second.size() > maxBytes) {
      error = "404";
      return false;
    }
    std::ofstream(path, std::ios::binary) << it->second;
    return true;
  }
  std::map<std::string, std::string> files;
  std::vector<std::string> fetched;
  std::vector<std::chrono::steady_clock::time_point> deadlines;
};

class ScriptedPrompts final : public UpdatePrompts {
 public:
  // An Ok-only box is a notice and takes no scripted answer; a question with no answer left gets
  // No, so an unscripted run stops at the first question.
  Answer Ask(std::string_view text, Buttons b) override {
    asked.emplace_back(text);
    if (b == Buttons::Ok) return Answer::Ok;
    if (answers.empty()) return Answer::No;
    Answer a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  bool Install(const std::string& path) override {
    installed.push_back(path);
    // Records whether the package was still on disk at the moment it was handed over.
    installedExisted = std::filesystem::exists(path);
    return installerStarts;
  }
  void RequestClose() override { ++closeRequests; }

  std::vector<std::string> asked;
  std::vector<Answer> answers;
  std::vector<std::string> installed;
  bool installedExisted = false;
  bool installerStarts = true;
  int closeRequests = 0;
};

std::string Sha256Hex(const std::string& body) {
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(body.data()), body.size());
  return Hex(hash, sizeof hash);
}

// update.ini as docs/updates.md describes it: the signature covers the
// version, the package name and the hash `signed*`; the file itself may
// say otherwise (`version`, `package`, the hash of `body`).
struct Signed {
  int version;
  std::string package, sha256;
};
// Signs an LF text built from what while serving CRLF fields built from version, package and the
// hash of body, so a test can make the two disagree; the 64-byte signature is served as 128 hex
// digits.
std::string ServedFile(int version, const std::string& package, const std::string& body, const Signed& what,
                        const unsigned char* sk) {
  const std::string text = "quorlux update\nversion=" + std::to_string(what.version) + "\npackage=" + what.package +
                           "\nsha256=" + what.sha256 + "\n";
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(), sk);
  return "[finchet]\r\nversion=" + std::to_string(version) + "\r\npackage=" + package +
         "\r\nsha256=" + Sha256Hex(body) + "\r\nsignature=" + Hex(sig, sizeof sig) + "\r\n";
}

// A version file signed as served, for the package `body`.
std::string VersionFileFor(int version, const std::string& package, const std::string& body,
                           const unsigned char* sk) {
  // Signs exactly what is served, giving a file the check accepts.
  return ServedFile(version, package, body, {version, package, Sha256Hex(body)}, sk);
}

class UpdateCheck : public ::testing::Test {
 protected:
  UpdateOutcome Run() {
    UpdateConfig config{kServer, keys_.pk};
    return RunUpdateCheck(config, server_, prompts_);
  }
  // Puts the version file and the package at their URLs; servedBody may differ from signedBody to
  // model a package changed on the way, and sk defaults to the fixture's key.
  void Offer(int version, const std::string& servedBody, const std::string& signedBody,
             const unsigned char* sk = nullptr, const std::string& name = "quorlux_9.0_amd64.deb") {
    server_.files[std::string(kServer) + "/soft_ad/update.ini"] =
        VersionFileFor(version, name, signedBody, sk ? sk : keys_.sk);
    server_.files[std::string(kServer) + "/soft_ad/" + name] = servedBody;
  }
  // Matches only the default package name used by Offer.
  std::string PackagePath() const { return tmp_.dir() + "/update/quorlux_9.0_amd64.deb"; }

  TempDirFixture tmp_;
  KeyPair keys_;
  FakeServer server_;
  ScriptedPrompts prompts_;
  // 5008 bytes starting with the ar archive header, so cutting at 4000 or changing byte 100 gives
  // a different hash.
  const std::string body_ = std::string("!<arch>\n") + std::string(5000, 'x');
};

}  // namespace

// An empty server address ends the check before any fetch or question.
TEST_F(UpdateCheck, NoServerMeansNoNetworkAccess) {
  UpdateConfig config{"", keys_.pk};
  EXPECT_EQ(RunUpdateCheck(config, server_, prompts_), UpdateOutcome::NoServer);
  EXPECT_TRUE(server_.fetched.empty());
  EXPECT_TRUE(prompts_.asked.empty());
}

TEST_F(UpdateCheck, VersionNotAboveOursAsksNothing) {
  struct Case {
    const char* file;
    UpdateOutcome want;
  } cases[] = {
      {"[finchet]\nversion=100\n", UpdateOutcome::UpToDate},
      {"[finchet]\nversion=99\n", UpdateOutcome::UpToDate},
      {"[finchet]\n", UpdateOutcome::UpToDate},                   // key missing: 100
      {"[other]\nversion=500\n", UpdateOutcome::UpToDate},        // section missing
      {"[finchet]\nversion=abc\n", UpdateOutcome::UpToDate},      // not a number: 100
      {"[finchet]\nversion=-200\n", UpdateOutcome::UpToDate},
      {"[finchet]\nversion=99999999999\n", UpdateOutcome::UpToDate},  // out of range
      {"", UpdateOutcome::UpToDate},
  };
  // These files carry no signature, yet each comes out UpToDate without a question, so a version
  // that is missing, unparsable, out of range or not above 100 ends the check before any signature
  // is looked at.
  for (const Case& c : cases) {
    server_.files[std::string(kServer) + "/soft_ad/update.ini"] = c.file;
    EXPECT_EQ(Run(), c.want) << c.file;
  }
  EXPECT_TRUE(prompts_.asked.empty());
}

// Only update.ini is fetched before the question, so a No costs no package download.
TEST_F(UpdateCheck, NewerVersionAsksAndNoEndsTheCheck) {
  Offer(101, body_, body_);
  EXPECT_EQ(Run(), UpdateOutcome::Declined);
  EXPECT_EQ(prompts_.asked, std::vector<std::string>{"当前有新版本，是否要进行更新"});
  EXPECT_EQ(server_.fetched.size(), 1u) << "no package fetched";
}

// Two yeses: the package lands in the fixture's update folder, still exists when the installer
// gets it, and the program is asked to close once.
TEST_F(UpdateCheck, VerifiedPackageIsOfferedAndHandedToTheInstaller) {
  Offer(101, body_, body_);
  prompts_.answers = {Answer::Yes, Answer::Yes};
  EXPECT_EQ(Run(), UpdateOutcome::Installing);
  EXPECT_EQ(prompts_.asked, (std::vector<std::string>{"当前有新版本，是否要进行更新", "安装文件已下载，是否现在安装"}));
  EXPECT_EQ(prompts_.installed, std::vector<std::string>{PackagePath()});
  EXPECT_TRUE(prompts_.installedExisted);
  EXPECT_EQ(prompts_.closeRequests, 1);
}

TEST_F(UpdateCheck, SecondNoKeepsTheProgramRunning) {
  Offer(101, body_, body_);
  prompts_.answers = {Answer::Yes, Answer::No};
  EXPECT_EQ(Run(), UpdateOutcome::InstallDeclined);
  EXPECT_TRUE(prompts_.installed.empty());
  EXPECT_EQ(prompts_.closeRequests, 0);
}

TEST_F(UpdateCheck, PackagesThatFailTheChecksAreDeletedAndTheUserTold) {
  std::string tampered = body_;
  tampered[100] = 'y';
  struct Case {
    const char* what;
    std::string served;
  } cases[] = {
      {"tampered on the way", tampered},
      {"cut short", body_.substr(0, 4000)},
  };
  // prompts_ is reset per case so the question list starts empty; the version file signs body_
  // while the served package differs, so the download is deleted and the failure notice replaces
  // the install question.
  for (const Case& c : cases) {
    prompts_ = ScriptedPrompts();
    prompts_.answers = {Answer::Yes, Answer::Yes};
    Offer(101, c.served, body_);
    EXPECT_EQ(Run(), UpdateOutcome::Refused) << c.what;
    EXPECT_EQ(prompts_.asked, (std::vector<std::string>{"当前有新版本，是否要进行更新", "安装文件校验失败，已删除！"}))
        << c.what;
    EXPECT_FALSE(std::filesystem::exists(PackagePath())) << c.what;
    EXPECT_TRUE(prompts_.installed.empty()) << c.what;
  }
}

TEST_F(UpdateCheck, AVersionFileChangedAfterSigningIsRefusedBeforeAnythingIsFetched) {
  KeyPair stranger;
  const std::string old = "!<arch>\nold release";
  const std::string name = "quorlux_9.0_amd64.deb";
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      // An old release's own signed file with its number raised.
      {"version raised", ServedFile(999, "quorlux_0.1_amd64.deb", old, {50, "quorlux_0.1_amd64.deb", Sha256Hex(old)},
                                     keys_.sk)},
      {"package renamed", ServedFile(101, name, body_, {101, "quorlux_0.1_amd64.deb", Sha256Hex(body_)}, keys_.sk)},
      {"another package's hash", ServedFile(101, name, body_, {101, name, Sha256Hex(old)}, keys_.sk)},
      {"signed with another key", VersionFileFor(101, name, body_, stranger.sk)},
  };
  // Each case makes one signed field disagree with the served file or signs with a stranger's key;
  // the check reports Unsigned, shows kVersionFileRefusedText and fetches nothing after
  // update.ini.
  for (const Case& c : cases) {
    prompts_ = ScriptedPrompts();
    prompts_.answers = {Answer::Yes, Answer::Yes};
    server_.fetched.clear();
    server_.files[std::string(kServer) + "/soft_ad/update.ini"] = c.file;
    EXPECT_EQ(Run(), UpdateOutcome::Unsigned) << c.what;
    EXPECT_EQ(prompts_.asked, std::vector<std::string>{kVersionFileRefusedText}) << c.what;
    EXPECT_EQ(server_.fetched.size(), 1u) << c.what << ": no package fetched";
    EXPECT_TRUE(prompts_.installed.empty()) << c.what;
  }
}

// Correctly signed files for versions 50 and 100 are not newer than 100, so nothing is asked.
TEST_F(UpdateCheck, AnOldReleasesSignedFileIsNeverOffered) {
  for (int version : {50, 100}) {
    Offer(version, body_, body_);
    prompts_.answers = {Answer::Yes, Answer::Yes};
    EXPECT_EQ(Run(), UpdateOutcome::UpToDate) << version;
  }
  EXPECT_TRUE(prompts_.asked.empty());
}

// Two fetches happen, update.ini and then the package; each deadline lies after the start and no
// later than its own allowance after the run ended.
TEST_F(UpdateCheck, EveryFetchEndsByItsDeadline) {
  Offer(101, body_, body_);
  prompts_.answers = {Answer::Yes, Answer::No};
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(Run(), UpdateOutcome::InstallDeclined);
  const auto after = std::chrono::steady_clock::now();
  ASSERT_EQ(server_.deadlines.size(), 2u);
  EXPECT_GT(server_.deadlines[0], before);
  EXPECT_LE(server_.deadlines[0], after + kVersionFileTime) << "update.ini";
  EXPECT_LE(server_.deadlines[1], after + kPackageTime) << "the package";
}

TEST_F(UpdateCheck, VersionFileWithoutUsablePackageFieldsAsksNothing) {
  const std::string good = VersionFileFor(101, "quorlux_9.0_amd64.deb", body_, keys_.sk);
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // Each case keeps the file signed but breaks one field: a package name with a path, a leading
  // dot or nothing, a hash two digits too long, a signature that is not hex, or no hash and
  // signature at all; each gives BadVersionFile without a question.
  const std::string cases[] = {
      replace("package=quorlux_9.0_amd64.deb", "package=../../etc/evil.deb"),
      replace("package=quorlux_9.0_amd64.deb", "package=.hidden"),
      replace("package=quorlux_9.0_amd64.deb", "package="),
      replace("sha256=", "sha256=00"),
      replace("signature=", "signature=zz"),
      "[finchet]\nversion=101\npackage=quorlux_9.0_amd64.deb\n",
  };
  for (const std::string& file : cases) {
    server_.files[std::string(kServer) + "/soft_ad/update.ini"] = file;
    EXPECT_EQ(Run(), UpdateOutcome::BadVersionFile) << file;
  }
  EXPECT_TRUE(prompts_.asked.empty());
}

// The fake server has no update.ini, so the failed fetch ends the check; the local update.ini with
// a higher version is not used.
TEST_F(UpdateCheck, AFailedFetchEndsTheCheckEvenWithAnOldCopy) {
  std::ofstream("update.ini") << "[finchet]\nversion=150\n";
  EXPECT_EQ(Run(), UpdateOutcome::NoVersionFile);
  EXPECT_TRUE(prompts_.asked.empty());
}

TEST_F(UpdateCheck, MissingPackageAndInstallerFailuresAreReported) {
  Offer(101, body_, body_);
  // Removing the package URL makes the second fetch fail after the first yes; its notice is the
  // last box shown.
  server_.files.erase(std::string(kServer) + "/soft_ad/quorlux_9.0_amd64.deb");
  prompts_.answers = {Answer::Yes};
  EXPECT_EQ(Run(), UpdateOutcome::DownloadFailed);
  EXPECT_EQ(prompts_.asked.back(), "安装文件下载失败！");

  prompts_ = ScriptedPrompts();
  prompts_.answers = {Answer::Yes, Answer::Yes};
  // The installer cannot start, so the check reports that and requests no close.
  prompts_.installerStarts = false;
  Offer(101, body_, body_);
  EXPECT_EQ(Run(), UpdateOutcome::InstallFailed);
  EXPECT_EQ(prompts_.asked.back(), "无法启动安装程序！");
  EXPECT_EQ(prompts_.closeRequests, 0);
}

// Names that are empty, start with a dot, or hold a slash, backslash, blank or non-ASCII character
// are refused, while dots, tildes and pluses inside a name are allowed; 201 characters are too
// long.
TEST(UpdatePackage, NamesAreSingleHarmlessFileNames) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"quorlux_0.2.0_amd64.deb", true}, {"quorlux_1.0~rc1+deb12_amd64.deb", true},
      {"", false},  {".deb", false}, {"..", false}, {"a/b.deb", false}, {"a b.deb", false},
      {"a\\b.deb", false}, {"€.deb", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ValidPackageName(c.name), c.ok) << c.name;
  EXPECT_FALSE(ValidPackageName(std::string(201, 'a')));
}

TEST(UpdatePackage, InstallerCommandAppendsThePackage) {
  using V = std::vector<std::string>;
  // An empty setting falls back to pkexec apt-get install -y; otherwise the setting is split on
  // blanks and tabs, outer blanks dropped, and the package path appended last.
  EXPECT_EQ(InstallerCommand("", "/h/update/p.deb"), (V{"pkexec", "apt-get", "install", "-y", "/h/update/p.deb"}));
  EXPECT_EQ(InstallerCommand("  /usr/bin/gdebi-gtk ", "/p.deb"), (V{"/usr/bin/gdebi-gtk", "/p.deb"}));
  EXPECT_EQ(InstallerCommand("pkexec\tdpkg -i", "/p.deb"), (V{"pkexec", "dpkg", "-i", "/p.deb"}));
}

// The built-in release key does not equal a value-initialized PublicKey; PublicKeyFromHex rejects
// a hex string of the wrong length and 64 characters that are not hex digits.
TEST(UpdatePackage, ReleaseKeyIsAValidKey) {
  PublicKey zero{};
  EXPECT_NE(ReleasePublicKey(), zero);
  EXPECT_FALSE(PublicKeyFromHex("abc"));
  EXPECT_FALSE(PublicKeyFromHex(std::string(64, 'g')));
}
