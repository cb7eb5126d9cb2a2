// quorl-sign: makes the update files a school's update server offers.
//
//   quorl-sign keygen <secret-key-file>
//       Writes a new Ed25519 key pair's secret half (hex, mode 0600) and
//       prints the public half (hex). Keep the secret file off any server
//       and out of any repository.
//   quorl-sign sign <secret-key-file> <package> <version-number> <update.ini>
//       Writes the version file: the version number, <package>'s file name,
//       its SHA-256, and the signature of those three together (the text
//       app/update_check.h's SignedVersionText gives), so that none of them
//       can be changed on the server. Copy update.ini and the package
//       together into the server's soft_ad/ folder.
//   quorl-sign public <secret-key-file>
//       Prints the public half of an existing secret key.

#include "app/update_check.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Usage() {
  std::cerr << "usage: quorl-sign keygen <secret-key-file>\n"
               "       quorl-sign public <secret-key-file>\n"
               "       quorl-sign sign <secret-key-file> <package> <version-number> <update.ini>\n";
  return 2;
}

std::string Hex(const unsigned char* data, std::size_t n) {
  std::string out(n * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, n);
  out.pop_back();
  return out;
}

bool ReadSecret(const std::string& path, unsigned char (&sk)[crypto_sign_SECRETKEYBYTES]) {
  std::ifstream in(path);
  std::string hex;
  in >> hex;
  std::size_t len = 0;
  if (!in || sodium_hex2bin(sk, sizeof sk, hex.data(), hex.size(), nullptr, &len, nullptr) != 0 ||
      len != sizeof sk) {
    std::cerr << "quorl-sign: " << path << " holds no secret key\n";
    return false;
  }
  return true;
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  if (argc < 3) return Usage();
  const std::string cmd = argv[1];
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];

  if (cmd == "keygen" && argc == 3) {
    crypto_sign_keypair(pk, sk);
    umask(077);
    std::FILE* f = std::fopen(argv[2], "wx");  // never overwrite a key
    if (!f) {
      std::perror(argv[2]);
      return 1;
    }
    std::fprintf(f, "%s\n", Hex(sk, sizeof sk).c_str());
    if (std::fclose(f) != 0) return 1;
    std::cout << Hex(pk, sizeof pk) << '\n';
    return 0;
  }
  if (cmd == "public" && argc == 3) {
    if (!ReadSecret(argv[2], sk)) return 1;
    crypto_sign_ed25519_sk_to_pk(pk, sk);
    std::cout << Hex(pk, sizeof pk) << '\n';
    return 0;
  }
  if (cmd == "sign" && argc == 6) {
    if (!ReadSecret(argv[2], sk)) return 1;
    const std::string package = argv[3];
    const std::string version = argv[4];
    if (version.empty() || version.size() > 9 || version.find_first_not_of("0123456789") != std::string::npos) {
      std::cerr << "quorl-sign: the version number must be a whole number\n";
      return 2;
    }
    std::ifstream in(package, std::ios::binary);
    if (!in) {
      std::perror(package.c_str());
      return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = BaseName(package);
    if (!quorlux::ValidPackageName(name)) {
      std::cerr << "quorl-sign: " << name << " is not a name the program accepts (letters, digits, . _ + ~ -)\n";
      return 2;
    }
    unsigned char hash[crypto_hash_sha256_BYTES], sig[crypto_sign_BYTES];
    crypto_hash_sha256(hash, bytes.data(), bytes.size());
    const std::string hashHex = Hex(hash, sizeof hash);
    const std::string text = quorlux::SignedVersionText(std::stoi(version), name, hashHex);
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(), sk);
    std::ofstream out(argv[5], std::ios::binary | std::ios::trunc);
    out << "[finchet]\r\n"
        << "version=" << std::stoi(version) << "\r\n"
        << "package=" << name << "\r\n"
        << "sha256=" << hashHex << "\r\n"
        << "signature=" << Hex(sig, sizeof sig) << "\r\n";
    out.close();
    if (!out) {
      std::perror(argv[5]);
      return 1;
    }
    return 0;
  }
  return Usage();
}
