#include "files/folder_usage.h"

#include <sys/stat.h>

#include <filesystem>
#include <utility>

namespace quorlux {

namespace {

// Directory times come from a clock that steps coarsely (a few ms); a time
// this close to the scan may be shared by a change made after it.
constexpr int64_t kFreshNs = 200'000'000;

int64_t Ns(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

}  // namespace

FolderUsage::FolderUsage(std::string folder, std::chrono::milliseconds maxAge)
    : folder_(std::move(folder)), maxAge_(maxAge) {}

uint64_t FolderUsage::Bytes() {
  struct stat st {};
  if (stat(folder_.c_str(), &st) != 0) {
    cached_ = false;
    return 0;
  }
  const auto now = std::chrono::steady_clock::now();
  if (cached_ && st.st_dev == dev_ && st.st_ino == ino_ && Ns(st.st_mtim) == Ns(mtime_) &&
      now - scannedAt_ < maxAge_)
    return bytes_;

  timespec start{};
  clock_gettime(CLOCK_REALTIME, &start);
  uint64_t total = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
    std::error_code sizeError;
    if (entry.is_regular_file(sizeError)) {
      uint64_t size = entry.file_size(sizeError);
      if (!sizeError) total += size;
    }
  }
  ++scans_;
  bytes_ = total;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  mtime_ = st.st_mtim;
  scannedAt_ = now;
  cached_ = Ns(st.st_mtim) < Ns(start) - kFreshNs;
  return total;
}

}  // namespace quorlux
