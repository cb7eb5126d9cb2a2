/*
 * Writes time-stamped GBK entries under a per-object mutex. Each Write builds the entry bytes
 * outside the lock. Under the lock it opens or creates the file, deletes and recreates it once it
 * has grown past kMaxBytes, appends the entry if the level passes the threshold, then closes it.
 * Failures leave a message for LastError. AppLog and ChatLog return function-local statics that
 * are built on first use.
 */
#include "base/log_file.h"

#include "base/text_codec.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace quorlux {
namespace {

std::string Stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  // The stamp has minute resolution, so two entries written in the same minute carry the same
  // stamp.
  std::snprintf(buf, sizeof buf, "%4d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min);
  return buf;
}

// The entry as the file holds it: GBK bytes, every line ending in CR LF.
std::string EntryBytes(std::string_view utf8Text) {
  // A CR is put before every LF, including any LF inside the text, so a two-line message is
  // written as three CR LF lines.
  std::string plain = Stamp() + "\n " + Utf8ToGbk(utf8Text) + "\n";
  std::string out;
  out.reserve(plain.size() + 4);
  for (char c : plain) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

LogFile::LogFile(std::string_view fileName)
    : folder_("Log"), path_(folder_ + "/" + std::string(fileName)) {}

bool LogFile::Exists() {
  if (path_.empty()) {
    lastError_ = "查找的文件名称为空!";
    return false;
  }
  struct stat st{};
  if (stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    lastError_ = "没有找到指定文件!";
    return false;
  }
  return true;
}

std::string LogFile::LastError() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lastError_;
}

bool LogFile::Write(std::string_view utf8Text, int level) {
  std::string entry = EntryBytes(utf8Text);
  std::lock_guard<std::mutex> guard(lock_);

  auto create = [this]() -> std::FILE* {
    struct stat st{};
    // The folder is created only when stat fails on it; "wb" creates the file, or empties it if it
    // exists.
    if (stat(folder_.c_str(), &st) != 0 && mkdir(folder_.c_str(), 0755) != 0) return nullptr;
    return std::fopen(path_.c_str(), "wb");
  };

  std::FILE* f = nullptr;
  if (Exists()) {
    f = std::fopen(path_.c_str(), "r+b");
    if (!f) {
      lastError_ = "打开文件时出错!";
      return false;
    }
  } else {
    f = create();
    if (!f) {
      lastError_ = "创建文件时出错!";
      return false;
    }
  }

  std::fseek(f, 0, SEEK_END);
  // The size is checked before appending. A file of 1,048,577 bytes is removed and the new entry
  // starts a fresh file; one of 1,048,576 bytes takes one more entry.
  if (std::ftell(f) > kMaxBytes) {
    std::fclose(f);
    std::remove(path_.c_str());
    f = create();
    if (!f) {
      lastError_ = "创建文件时出错!";
      return false;
    }
  }
  if (level <= threshold_) std::fwrite(entry.data(), 1, entry.size(), f);
  std::fclose(f);
  return true;
}

bool LogFile::Truncate() {
  std::lock_guard<std::mutex> guard(lock_);
  struct stat st{};
  if (stat(folder_.c_str(), &st) != 0 && mkdir(folder_.c_str(), 0755) != 0) {
    lastError_ = "创建文件时出错!";
    return false;
  }
  std::FILE* f = std::fopen(path_.c_str(), "wb");
  if (!f) {
    lastError_ = "创建文件时出错!";
    return false;
  }
  std::fclose(f);
  return true;
}

LogFile& AppLog() {
  static LogFile log("finchet.log");
  return log;
}

LogFile& ChatLog() {
  static LogFile log("chatrec.log");
  return log;
}

}  // namespace quorlux
