/*
 * Turns raw reads from a descriptor into whole lines. Fill appends what read() returns to a
 * partial buffer and moves each newline-ended piece into a queue. WaitLine polls until that queue
 * has a line or the input ends, and PopLine takes the oldest line.
 */
#include "io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace quorlux::peer {

void Emit(const Json& event) {
  std::cout << event.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n' << std::flush;
}

bool LineReader::Fill() {
  char buf[65536];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) {
    eof_ = true;
    // At end of input an unterminated last line still counts, so a final command without a newline
    // is not lost.
    if (!partial_.empty()) lines_.push_back(std::move(partial_));
    partial_.clear();
    return false;
  }
  partial_.append(buf, static_cast<std::size_t>(n));
  std::size_t start = 0, nl;
  while ((nl = partial_.find('\n', start)) != std::string::npos) {
    lines_.push_back(partial_.substr(start, nl - start));
    start = nl + 1;
  }
  // Only the bytes after the last newline stay behind; "a\nb" queues "a" and keeps "b".
  partial_.erase(0, start);
  return true;
}

bool LineReader::WaitLine() {
  while (lines_.empty() && !eof_) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
    if (p.revents) Fill();
  }
  return !lines_.empty();
}

std::string LineReader::PopLine() {
  std::string l = std::move(lines_.front());
  lines_.pop_front();
  return l;
}

}  // namespace quorlux::peer
