#pragma once
// JSON lines in and out of the headless peer.

#include <nlohmann/json.hpp>

#include <deque>
#include <string>

namespace quorlux::peer {

using Json = nlohmann::json;

// One event on standard output, flushed at once.
void Emit(const Json& event);

// Complete lines from a file descriptor, read without blocking the caller
// beyond what poll() said is there.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  int fd() const { return fd_; }
  // Reads what is available; false at end of input.
  bool Fill();
  // Blocks until at least one line or end of input; false at end of input.
  bool WaitLine();
  bool HasLine() const { return !lines_.empty(); }
  std::string PopLine();
  bool AtEnd() const { return eof_; }

 private:
  int fd_;
  std::string partial_;
  std::deque<std::string> lines_;
  bool eof_ = false;
};

}  // namespace quorlux::peer
