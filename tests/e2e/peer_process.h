#pragma once
// One quorl-peer process inside a namespace of the virtual LAN, driven over
// its stdin/stdout JSON lines. The process is killed (by its pid) when the
// object goes away.
//
// A thread of the object reads the process's output all the time: a copy
// whose output pipe filled up would stop reading its commands, and a test
// writing to it would wait for ever.

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorlux::test {

class PeerProcess {
 public:
  using Json = nlohmann::json;

  // Starts quorl-peer in `netns` (empty: the current namespace; only for
  // copies that start no network) with QUORLUX_HOME=`home` and `env` extra
  // variables ("NAME=value").
  PeerProcess(const std::string& netns, const std::string& home,
              const std::vector<std::string>& env = {});
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  void Send(const Json& command);

  // The next event (in arrival order) that satisfies `match`, waiting at most
  // `timeout`; events that do not match are kept in History().
  std::optional<Json> WaitFor(const std::function<bool(const Json&)>& match,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::optional<Json> WaitForEvent(const std::string& name,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // What the copy has written so far joins History(), without waiting.
  void Pump();

  // Every event seen so far.
  const std::vector<Json>& History() const { return history_; }

  // Closes stdin and waits for the exit status (-1 on time-out).
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Kill(int signal);
  std::string Stderr();
  pid_t pid() const { return pid_; }

 private:
  bool ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline);
  void ReadOutput();  // the reader thread
  void Keep(const std::string& line);

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string errBuf_;
  std::thread reader_;
  std::atomic<bool> stopReading_{false};
  std::mutex linesMutex_;  // guards lines_, errBuf_ and the two ends
  std::condition_variable linesReady_;
  std::deque<std::string> lines_;
  bool outputEnded_ = false;
  bool errorEnded_ = false;
  std::vector<Json> history_;
  std::size_t consumed_ = 0;  // history_ entries already returned or skipped by WaitFor
  int exitStatus_ = -1;
  bool exited_ = false;
};

// CPU seconds (user + system, all threads, the exited ones included) the
// process `pid` has used so far; 0 when it is gone.
double ProcessCpuSeconds(pid_t pid);

// Waits until each of the first `count` copies (all when 0) has shown an
// event that satisfies `ok`; false after `seconds`.
bool WaitAll(std::vector<std::unique_ptr<PeerProcess>>& copies, const std::function<bool(const PeerProcess::Json&)>& ok,
             int seconds, std::size_t count = 0);

}  // namespace quorlux::test
