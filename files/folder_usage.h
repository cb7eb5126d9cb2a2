#pragma once
// How many bytes the regular files directly in one folder hold, without
// listing the folder every time it is asked: the folder is scanned again
// only when it is another folder (the working folder changed), when its
// modification time moved (an entry was added, removed or renamed: a
// received file lands by renaming its side file), or when the last scan is
// older than a bound, which also catches files that grew in place (another
// program writing into the folder). A scan done while the folder's time is
// too fresh to be trusted (within the file system's clock step of the scan)
// is not kept.
//
// Single thread (the file transfer's, the app thread).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace quorlux {

class FolderUsage {
 public:
  explicit FolderUsage(std::string folder, std::chrono::milliseconds maxAge = std::chrono::seconds(30));

  // The bytes of the regular files in the folder (0 when it does not exist).
  uint64_t Bytes();
  // How many times the folder was listed (tests).
  int Scans() const { return scans_; }

 private:
  std::string folder_;
  std::chrono::milliseconds maxAge_;
  bool cached_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  timespec mtime_{};
  std::chrono::steady_clock::time_point scannedAt_{};
  uint64_t bytes_ = 0;
  int scans_ = 0;
};

}  // namespace quorlux
