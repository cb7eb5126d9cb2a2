// update.ini as an update server could serve it: read, checked and run
// through the whole update check with a server that serves the input and a
// user who says no. The first input byte chooses whether the harness signs
// the fields it reads with the key the check trusts (bit 0), as a genuine
// release would be signed, or leaves the file's own signature.
//
// Invariants: the user is asked about a new version only for a file whose
// signature holds and whose version is above ours; a signed file stays
// signed only for exactly the fields signed.

#include "app/update_check.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace quorlux;

namespace {

struct Keys {
  Keys() {
    if (sodium_init() < 0) std::abort();
    unsigned char seed[crypto_sign_SEEDBYTES] = {1, 2, 3};
    crypto_sign_seed_keypair(pk.data(), sk, seed);
  }
  PublicKey pk{};
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
};

std::string Hex(const unsigned char* p, std::size_t n) {
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), p, n);
  out.pop_back();
  return out;
}

std::string SignatureOf(const Keys& keys, int version, const std::string& package, const std::string& sha256) {
  const std::string text = SignedVersionText(version, package, sha256);
  unsigned char sig[crypto_sign_BYTES];
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(), keys.sk);
  return Hex(sig, sizeof sig);
}

class Server final : public Downloader {
 public:
  explicit Server(std::string ini) : ini_(std::move(ini)) {}
  bool Fetch(const std::string& url, const std::string& path, uint64_t maxBytes, std::chrono::steady_clock::time_point,
             std::string& error) override {
    if (url.find("/soft_ad/update.ini") == std::string::npos || ini_.size() > maxBytes) {
      error = "404";
      return false;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << ini_;
    return true;
  }

 private:
  std::string ini_;
};

class SaysNo final : public UpdatePrompts {
 public:
  Answer Ask(std::string_view text, Buttons) override {
    askedNewVersion = askedNewVersion || text == kNewVersionQuestion;
    return Answer::No;
  }
  bool Install(const std::string&) override { std::abort(); }
  void RequestClose() override { std::abort(); }
  bool askedNewVersion = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Keys keys;
  static const std::string dir = "fuzz-update-" + std::to_string(getpid());
  static const bool entered = [] {
    std::string made = dir;
    return mkdir(made.c_str(), 0700) == 0 || errno == EEXIST ? chdir(made.c_str()) == 0 : false;
  }();
  if (!entered || size < 1) return 0;
  const bool signHere = data[0] & 1;
  std::string ini(reinterpret_cast<const char*>(data + 1), size - 1);

  // What the check would read from this file.
  {
    std::ofstream("probe.ini", std::ios::binary | std::ios::trunc) << ini;
  }
  VersionFile v = ReadVersionFile("probe.ini");
  if (signHere) {
    v.signature = SignatureOf(keys, v.version, v.package, v.sha256);
    if (!VersionFileSigned(v, keys.pk)) std::abort();
    VersionFile raised = v;
    raised.version = v.version + (v.version < 1000000 ? 1 : -1);
    VersionFile renamed = v;
    renamed.package += "x";
    if (VersionFileSigned(raised, keys.pk) || VersionFileSigned(renamed, keys.pk)) std::abort();
    ini += "\n[finchet]\nsignature=" + v.signature + "\n";  // a repeated key: the check reads what it reads
  }
  const bool signedAsRead = [&] {
    std::ofstream("probe.ini", std::ios::binary | std::ios::trunc) << ini;
    VersionFile again = ReadVersionFile("probe.ini");
    return VersionFileSigned(again, keys.pk) && again.version > kOwnVersionNumber;
  }();

  UpdateConfig config;
  config.server = "http://10.0.0.9";
  config.key = keys.pk;
  Server server(ini);
  SaysNo prompts;
  UpdateOutcome outcome = RunUpdateCheck(config, server, prompts);
  if (prompts.askedNewVersion && !signedAsRead) std::abort();
  if (outcome == UpdateOutcome::Declined && !prompts.askedNewVersion) std::abort();
  return 0;
}
