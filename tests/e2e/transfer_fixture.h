#pragma once
// What the file-transfer cases share: random files of a given size, reading
// a received file back, and waiting for a copy's transfer event.

#include "group_fixture.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>

namespace quorlux::test {

class TransferE2E : public GroupE2E {
 protected:
  // Writes `size` bytes drawn from `seed` to `path` and returns them.
  static std::string MakeFile(const std::string& path, std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    std::ofstream(path, std::ios::binary) << bytes;
    return bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::optional<Json> WaitTransfer(Copy& c, const std::function<bool(const Json&)>& match,
                                          std::chrono::milliseconds t = std::chrono::seconds(20)) {
    return c.proc->WaitFor([&](const Json& e) { return e.value("event", "") == "transfer" && match(e); }, t);
  }
};

}  // namespace quorlux::test
