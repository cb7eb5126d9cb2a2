/*
 * Loads or creates the local Ed25519 key pair, signs and checks identity proofs, and keeps the
 * pinned public key of each user id, all through libsodium. The key file holds a tag line and the
 * hex of the 32-byte seed, and the pair is always rebuilt from that seed. Both sides build the
 * same 48-byte proof message, so only the signature travels. KnownKeys holds its pins in memory
 * and rewrites the whole file on each change through WriteOwnerOnly.
 */
#include "session/identity_key.h"

#include "base/log_file.h"
#include "base/paths.h"

#include <sodium.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace quorlux {

namespace {

constexpr char kKeyFileTag[] = "quorlux-identity-key-1";
constexpr char kProofTag[8] = {'Q', 'X', 'I', 'D', 'P', 'R', 'F', '1'};

bool SodiumReady() {
  // The function-local static runs sodium_init once; every entry point here calls this before
  // using libsodium.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string FolderOf(const std::string& path) {
  // A path without a slash gives an empty folder, so WriteOwnerOnly creates no folder.
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Writes `text` to `path` readable by its owner only: a temporary file
// beside it, then a rename over it.
// `sync`: on disk before the rename (the key: losing it makes the user a
// stranger to everyone who pinned him); the pins skip it, being cheap to
// learn again and written on the app thread.
bool WriteOwnerOnly(const std::string& path, const std::string& text, std::string& error, bool sync) {
  const std::string folder = FolderOf(path);
  if (!folder.empty() && !MakeFolders(folder)) {
    error = "cannot create " + folder;
    return false;
  }
  const std::string tmp = path + ".tmp";
  std::remove(tmp.c_str());  // a leftover might carry wider permissions
  // O_EXCL fails if the temporary name reappeared after the remove, O_NOFOLLOW refuses a symbolic
  // link there, and the mode grants only the owner read and write.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    error = "cannot write " + tmp + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  // write may take fewer bytes than asked, so the loop resumes at `done`; EINTR retries, and a
  // zero or negative return stops with failure.
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // Sync and close failures fold into ok, and close runs even after a failed write, so the
  // descriptor is always closed.
  if (sync) ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  // The rename happens only when every step succeeded; otherwise the temporary file is removed and
  // the target keeps its old contents.
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// -1 marks a non-hex character, and ParseHex then rejects the whole text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string HexText(const uint8_t* data, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // High nibble first: byte 0x3f gives "3f".
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

template <std::size_t N>
std::optional<std::array<uint8_t, N>> ParseHex(const std::string& text) {
  // Only exactly 2 * N characters pass, so for N = 32 any extra character, such as a trailing
  // space, fails.
  if (text.size() != 2 * N) return std::nullopt;
  std::array<uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return out;
}
// The template is defined only in this file, so other files reach ParseHex<32> through this
// explicit instantiation.
template std::optional<std::array<uint8_t, 32>> ParseHex<32>(const std::string&);

IdentityKey IdentityKey::Generate() {
  std::array<uint8_t, 32> seed{};
  SodiumReady();
  randombytes_buf(seed.data(), seed.size());
  IdentityKey k = FromSeed(seed);
  // The seed is wiped once the pair exists; the first half of the secret key still holds it.
  sodium_memzero(seed.data(), seed.size());
  return k;
}

IdentityKey IdentityKey::FromSeed(const std::array<uint8_t, 32>& seed) {
  SodiumReady();
  IdentityKey k;
  crypto_sign_seed_keypair(k.publicKey.data(), k.secretKey.data(), seed.data());
  return k;
}

std::optional<IdentityKey> LoadOrCreateIdentityKey(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A failed open alone does not make a new key: when stat finds the file, it exists but cannot
    // be opened, and replacing it could discard a good key.
    struct stat st{};
    if (stat(path.c_str(), &st) == 0) {
      error = path + " exists but cannot be read";
      return std::nullopt;
    }
    IdentityKey k = IdentityKey::Generate();
    // Only the first 32 bytes of the secret key are written; in libsodium's layout they are the
    // seed, and FromSeed rebuilds the public half on load.
    std::string text = std::string(kKeyFileTag) + "\n" + HexText(k.secretKey.data(), 32) + "\n";
    bool written = WriteOwnerOnly(path, text, error, true);
    // Wiped whether or not the write worked, since the text holds the seed in hex.
    sodium_memzero(text.data(), text.size());
    if (!written) return std::nullopt;
    return k;
  }
  std::string tag, seedHex;
  std::getline(in, tag);
  std::getline(in, seedHex);
  auto seed = ParseHex<32>(seedHex);
  sodium_memzero(seedHex.data(), seedHex.size());
  // A wrong tag, a missing second line or a seed that is not exactly 64 hex digits all end here,
  // leaving the file untouched.
  if (tag != kKeyFileTag || !seed) {
    error = path + " does not hold an identity key (delete it to make a new key; users who pinned the old one "
                   "must then forget it)";
    return std::nullopt;
  }
  IdentityKey k = IdentityKey::FromSeed(*seed);
  sodium_memzero(seed->data(), seed->size());
  return k;
}

std::array<uint8_t, 48> IdentityProofMessage(uint32_t userId, uint32_t audienceIpv4, const ProofNonce& nonce) {
  std::array<uint8_t, 48> m{};
  std::memcpy(m.data(), kProofTag, 8);
  // The id goes in byte by byte, low byte first, so every host builds the same message: id
  // 0x01020304 fills bytes 8 to 11 with 04 03 02 01.
  for (int i = 0; i < 4; ++i) m[8 + i] = static_cast<uint8_t>(userId >> (8 * i));
  std::memcpy(m.data() + 12, &audienceIpv4, 4);  // already in network order
  // The nonce takes bytes 16 to 47, filling the 48 bytes exactly.
  std::memcpy(m.data() + 16, nonce.data(), nonce.size());
  return m;
}

ProofSignature SignIdentityProof(const IdentityKey& key, uint32_t userId, uint32_t audienceIpv4,
                                 const ProofNonce& nonce) {
  SodiumReady();
  const auto m = IdentityProofMessage(userId, audienceIpv4, nonce);
  ProofSignature sig{};
  crypto_sign_detached(sig.data(), nullptr, m.data(), m.size(), key.secretKey.data());
  return sig;
}

bool VerifyIdentityProof(const PublicKey& key, uint32_t userId, uint32_t audienceIpv4, const ProofNonce& nonce,
                         const ProofSignature& signature) {
  SodiumReady();
  const auto m = IdentityProofMessage(userId, audienceIpv4, nonce);
  // Zero means the signature matches; a different id, address or nonce gives a different message
  // and fails.
  return crypto_sign_verify_detached(signature.data(), m.data(), m.size(), key.data()) == 0;
}

ProofNonce NewProofNonce() {
  SodiumReady();
  ProofNonce n{};
  randombytes_buf(n.data(), n.size());
  return n;
}

// ---------------------------------------------------------------- KnownKeys

void KnownKeys::Load() {
  // Cleared first, so a reload keeps no pins the file no longer holds, even when the file is
  // missing.
  pins_.clear();
  if (path_.empty()) return;
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;  // nobody pinned yet
  std::string line;
  int lineNo = 0, damaged = 0;
  // Reading stops once kMaxPins distinct ids are held; a repeated id keeps the key from its last
  // line.
  while (std::getline(in, line) && pins_.size() < kMaxPins) {
    ++lineNo;
    // Drops a trailing carriage return so lines ending in CR LF still parse.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string idText, keyText, rest;
    fields >> idText >> keyText;
    char* end = nullptr;
    unsigned long id = idText.empty() ? 0 : std::strtoul(idText.c_str(), &end, 10);
    auto key = ParseHex<32>(keyText);
    // The empty check comes first, so `end` is read only after strtoul set it; "12x" leaves end at
    // 'x' and fails, and so does a third field on the line.
    if (idText.empty() || *end != '\0' || id > UINT32_MAX || !key || (fields >> rest)) {
      // At most five damaged lines are logged one by one; any beyond that are only counted in the
      // total logged after the loop.
      if (++damaged <= 5) AppLog().Write(path_ + " 第 " + std::to_string(lineNo) + " 行损坏, 已跳过", 2);
      continue;
    }
    pins_[static_cast<uint32_t>(id)] = *key;
  }
  if (damaged > 5) AppLog().Write(path_ + " 共有 " + std::to_string(damaged) + " 行损坏", 2);
}

std::optional<PublicKey> KnownKeys::Find(uint32_t userId) const {
  auto it = pins_.find(userId);
  if (it == pins_.end()) return std::nullopt;
  return it->second;
}

bool KnownKeys::Pin(uint32_t userId, const PublicKey& key) {
  // A full table refuses only a new id; replacing the key of an already pinned id still goes
  // through.
  if (!pins_.count(userId) && pins_.size() >= kMaxPins) {
    AppLog().Write("已记住的用户密钥过多, 用户 " + std::to_string(userId) + " 的密钥未记住", 2);
    return false;
  }
  pins_[userId] = key;
  return Save();
}

bool KnownKeys::Forget(uint32_t userId) {
  if (pins_.erase(userId) == 0) return false;
  // Save's result is not returned: Forget reports only whether a pin existed.
  Save();
  return true;
}

bool KnownKeys::Save() const {
  if (path_.empty()) return true;
  std::string text = "# quorlux known identity keys: user id, Ed25519 public key\n";
  // The map keeps ids in ascending order, so the same pins always produce the same text.
  for (const auto& [id, key] : pins_) text += std::to_string(id) + " " + HexText(key.data(), key.size()) + "\n";
  std::string error;
  if (!WriteOwnerOnly(path_, text, error, false)) {
    AppLog().Write("用户密钥表写入失败: " + error, 2);
    return false;
  }
  return true;
}

}  // namespace quorlux
