#pragma once
// Downloads over HTTP(S) with libcurl for the update check. Blocking; run
// on a worker thread. Only http and https are followed, redirects included.
// A fetch ends at its deadline whatever the server does: connecting,
// redirects and a server that sends a byte now and then all count.

#include "app/update_check.h"

#include <atomic>

namespace quorlux {

class CurlDownloader final : public Downloader {
 public:
  // `cancel`, when given, aborts a running transfer once it turns true
  // (the program is closing). Owned by the caller, outlives the downloader.
  explicit CurlDownloader(const std::atomic<bool>* cancel = nullptr) : cancel_(cancel) {}
  bool Fetch(const std::string& url, const std::string& path, uint64_t maxBytes,
             std::chrono::steady_clock::time_point deadline, std::string& error) override;

 private:
  const std::atomic<bool>* cancel_;
};

}  // namespace quorlux
