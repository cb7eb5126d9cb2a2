#pragma once
// Append-only, time-stamped text file of two-line entries:
//   "YYYY-MM-DD HH:MM" CR LF " " text CR LF
// in GBK. A file longer than 1,048,576 bytes is deleted before the next entry
// and started anew. Every entry opens and closes the file, so nothing is
// buffered. Thread-safe: one lock covers the whole of one write.

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace quorlux {

class LogFile {
 public:
  static constexpr long kMaxBytes = 1048576;
  static constexpr int kDefaultThreshold = 4;

  // `fileName` lives in the folder "Log" below the working directory.
  explicit LogFile(std::string_view fileName);

  // Appends `utf8Text` if level <= threshold. The file is opened (created,
  // cut back) even when the level filters the entry out. False when the file
  // could not be opened or created; LastError() then says why.
  bool Write(std::string_view utf8Text, int level);

  bool Exists();

  // Empties the file (creating it and its folder if missing) under the
  // writer's lock. False when it cannot be created.
  bool Truncate();
  std::string LastError() const;

  const std::string& Folder() const { return folder_; }
  const std::string& Path() const { return path_; }
  int Threshold() const { return threshold_; }
  void SetThreshold(int level) { threshold_ = level; }

 private:
  std::string folder_;
  std::string path_;
  std::string lastError_;
  mutable std::mutex lock_;
  std::atomic<int> threshold_{kDefaultThreshold};
};

// The two process-wide logs: "Log/finchet.log" (the application log; start-up
// raises its threshold to 6) and "Log/chatrec.log" (the chat record).
LogFile& AppLog();
LogFile& ChatLog();

}  // namespace quorlux
