/*
 * Fetches one URL into a file with libcurl. The body goes to path plus ".part", and only a
 * finished transfer whose file closed cleanly is renamed over path. The write and progress
 * callbacks share one Transfer, which holds the size cap, the byte count, the cancel flag and the
 * deadline.
 */
#include "app/http_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace quorlux {

namespace {

struct Transfer {
  std::FILE* out = nullptr;
  uint64_t written = 0;
  uint64_t maxBytes = 0;
  bool tooLarge = false;
  const std::atomic<bool>* cancel = nullptr;
  std::chrono::steady_clock::time_point deadline;
};

size_t WriteChunk(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // Example: with maxBytes 1000 and 900 bytes written, a 200-byte chunk makes 1100, so the
  // transfer stops before any of that chunk is written. Returning 0 instead of n makes curl fail
  // with a write error.
  if (t->written + n > t->maxBytes) {
    t->tooLarge = true;
    return 0;  // aborts the transfer
  }
  t->written += n;
  return std::fwrite(data, 1, n, t->out);
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // curl's own total time-out ends the transfer too; this also covers a
  // clock that curl reads differently.
  if (std::chrono::steady_clock::now() >= t->deadline) return 1;
  // Any non-zero return makes curl abort the transfer with a callback error.
  return t->cancel && t->cancel->load() ? 1 : 0;
}

}  // namespace

bool CurlDownloader::Fetch(const std::string& url, const std::string& path, uint64_t maxBytes,
                           std::chrono::steady_clock::time_point deadline, std::string& error) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // Time left until the deadline. It becomes curl's total time-out and, capped at 10 s, its
  // connect time-out.
  const auto leftMs = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (leftMs <= 0) {
    error = url + ": no time left";
    return false;
  }

  const std::string part = path + ".part";
  Transfer t;
  t.maxBytes = maxBytes;
  t.cancel = cancel_;
  t.deadline = deadline;
  t.out = std::fopen(part.c_str(), "wb");
  if (!t.out) {
    error = "cannot write " + part;
    return false;
  }
  CURL* curl = curl_easy_init();
  if (!curl) {
    std::fclose(t.out);
    std::remove(part.c_str());
    error = "curl_easy_init failed";
    return false;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<int64_t>(leftMs, 10000)));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(leftMs));
  // A stalled server: under 1 byte/s for 30 s ends the transfer.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
  // This also refuses a body whose announced size is already over the cap, before any byte of it
  // arrives.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteChunk);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  // Without this, curl never calls Progress, and neither cancel nor the deadline would be checked.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // Buffered data is flushed here, so a failing close means the file may be incomplete.
  bool closed = std::fclose(t.out) == 0;
  if (rc != CURLE_OK || !closed) {
    std::remove(part.c_str());
    // tooLarge tells the cap's own abort apart from other failures that curl reports.
    error = url + ": " + (t.tooLarge ? std::string("file too large") : curl_easy_strerror(rc));
    return false;
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    error = "cannot replace " + path;
    return false;
  }
  return true;
}

}  // namespace quorlux
