/*
 * Runs one peer program as a child process wired through three pipes, and turns its stdout into
 * JSON events that tests wait on. A reader thread polls stdout and stderr, splits stdout at
 * newlines into lines_, appends stderr to errBuf_, and signals linesReady_ after each pass, all
 * under linesMutex_. WaitFor first replays history_ from consumed_ onward, then blocks in ReadLine
 * for new lines, which Keep parses into history_. As a result each event is offered once, in
 * arrival order, to the waiters. WaitExit closes stdin and polls waitpid, and the destructor kills
 * and reaps an unreaped child before joining the reader.
 */
#include "peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifndef QUORL_PEER_PATH
// Without a build-supplied path, execvp searches PATH for this bare name.
#define QUORL_PEER_PATH "quorl-peer"
#endif

namespace quorlux::test {

PeerProcess::PeerProcess(const std::string& netns, const std::string& home,
                         const std::vector<std::string>& env) {
  // All ends are close-on-exec; dup2 clears that flag on 0, 1 and 2, so the child keeps only those
  // three.
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
    throw std::runtime_error("pipe");
  std::vector<std::string> args;
  // With a namespace the command becomes e.g. "ip netns exec ns env QUORLUX_HOME=/h X=1
  // quorl-peer", so the variables are set inside the namespace.
  if (!netns.empty()) args = {"ip", "netns", "exec", netns};
  args.push_back("env");
  args.push_back("QUORLUX_HOME=" + home);
  for (const std::string& e : env) args.push_back(e);
  args.push_back(QUORL_PEER_PATH);

  pid_ = fork();
  // Child side; if exec fails it leaves with status 127 through _exit, skipping the parent's
  // atexit handlers.
  if (pid_ == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent drops the child's ends so that out_ and err_ report end of file once the child is
  // gone.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  in_ = inPipe[1];
  out_ = outPipe[0];
  err_ = errPipe[0];
  // A read here returns EAGAIN instead of blocking; the reader treats EAGAIN as still open.
  fcntl(err_, F_SETFL, O_NONBLOCK);
  // Process-wide: a write to a copy that has exited fails with EPIPE instead of ending the test
  // program.
  signal(SIGPIPE, SIG_IGN);
  reader_ = std::thread([this] { ReadOutput(); });
}

// Reaping first closes the child's write ends; the reader then sees end of file or the stop flag
// within one 100 ms poll.
PeerProcess::~PeerProcess() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  stopReading_ = true;
  reader_.join();
  for (int fd : {in_, out_, err_})
    if (fd >= 0) close(fd);
}

void PeerProcess::Send(const Json& command) {
  // The write's result is discarded, so a copy that has gone away goes unreported here.
  std::string line = command.dump() + "\n";
  (void)!write(in_, line.data(), line.size());
}

void PeerProcess::ReadOutput() {
  std::string buf;
  char chunk[65536];
  bool outOpen = true, errOpen = true;
  while (!stopReading_ && (outOpen || errOpen)) {
    // A negative descriptor makes poll skip that entry once its stream has ended.
    pollfd p[2] = {{outOpen ? out_ : -1, POLLIN, 0}, {errOpen ? err_ : -1, POLLIN, 0}};
    // The 100 ms timeout bounds how long stopReading_ goes unchecked.
    int r = poll(p, 2, 100);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0) continue;
    // Held across the reads so waiters see lines, stderr text and end flags change together.
    std::lock_guard lock(linesMutex_);
    if (p[1].revents) {
      ssize_t n = read(err_, chunk, sizeof chunk);
      if (n > 0) errBuf_.append(chunk, static_cast<std::size_t>(n));
      else if (n == 0 || (errno != EINTR && errno != EAGAIN)) errOpen = false, errorEnded_ = true;
    }
    if (p[0].revents) {
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n > 0) {
        buf.append(chunk, static_cast<std::size_t>(n));
        // E.g. buf "a\nb\nc" queues "a" and "b" and keeps "c" until its newline arrives; a last
        // line without one is never queued.
        std::size_t start = 0, nl;
        while ((nl = buf.find('\n', start)) != std::string::npos) {
          lines_.push_back(buf.substr(start, nl - start));
          start = nl + 1;
        }
        buf.erase(0, start);
      } else if (n == 0 || errno != EINTR) {
        outOpen = false;
        outputEnded_ = true;
      }
    }
    linesReady_.notify_all();
  }
  // Whether stopped or at end of both streams, waiters must stop waiting.
  std::lock_guard lock(linesMutex_);
  outputEnded_ = errorEnded_ = true;
  linesReady_.notify_all();
}

bool PeerProcess::ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(linesMutex_);
  // False on deadline, or when output has ended and nothing is queued; lines queued before the end
  // are still handed out.
  if (!linesReady_.wait_until(lock, deadline, [&] { return !lines_.empty() || outputEnded_; })) return false;
  if (lines_.empty()) return false;
  line = std::move(lines_.front());
  lines_.pop_front();
  return true;
}

std::optional<PeerProcess::Json> PeerProcess::WaitFor(const std::function<bool(const Json&)>& match,
                                                      std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // consumed_ moves past non-matching events too, so a later WaitFor never sees them, though
    // History() keeps them.
    while (consumed_ < history_.size()) {
      const Json& e = history_[consumed_++];
      if (match(e)) return e;
    }
    std::string line;
    if (!ReadLine(line, deadline)) return std::nullopt;
    Keep(line);
  }
}

void PeerProcess::Keep(const std::string& line) {
  // Parses without exceptions; a line like "oops" becomes {"event":"unparsed","line":"oops"}.
  Json e = Json::parse(line, nullptr, false);
  if (e.is_discarded()) e = Json{{"event", "unparsed"}, {"line", line}};
  history_.push_back(std::move(e));
}

void PeerProcess::Pump() {
  std::deque<std::string> lines;
  {
    std::lock_guard lock(linesMutex_);
    // Swapping under the lock and parsing outside it keeps the reader thread from waiting on the
    // parse.
    lines.swap(lines_);
  }
  for (const std::string& line : lines) Keep(line);
}

std::optional<PeerProcess::Json> PeerProcess::WaitForEvent(const std::string& name,
                                                           std::chrono::milliseconds timeout) {
  return WaitFor([&](const Json& e) { return e.value("event", "") == name; }, timeout);
}

int PeerProcess::WaitExit(std::chrono::milliseconds timeout) {
  if (exited_) return exitStatus_;
  // Closing stdin first gives the copy end of file on its command stream.
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      // E.g. a SIGKILL gives 128 + 9 = 137; on time-out exited_ stays false and a later call polls
      // again.
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exitStatus_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

void PeerProcess::Kill(int sig) {
  // Does not reap; exited_ changes only in WaitExit.
  if (!exited_ && pid_ > 0) kill(pid_, sig);
}

std::string PeerProcess::Stderr() {
  std::unique_lock lock(linesMutex_);
  // Once the process is gone, all it wrote is wanted: wait for the end.
  if (exited_) linesReady_.wait_for(lock, std::chrono::seconds(2), [&] { return errorEnded_; });
  return errBuf_;
}

bool WaitAll(std::vector<std::unique_ptr<PeerProcess>>& copies, const std::function<bool(const PeerProcess::Json&)>& ok,
             int seconds, std::size_t count) {
  // Count 0 or above the vector's size means every copy.
  if (count == 0 || count > copies.size()) count = copies.size();
  std::vector<bool> done(count, false);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    bool all = true;
    for (std::size_t i = 0; i < count; ++i) {
      // Round robin, 2 ms per unfinished copy, so one slow copy does not starve the others; a
      // finished copy is not asked again.
      if (!done[i]) done[i] = copies[i]->WaitFor(ok, std::chrono::milliseconds(2)).has_value();
      all = all && done[i];
    }
    if (all) return true;
  }
  return false;
}

// Fields 14 and 15 of /proc/pid/stat are utime and stime in clock ticks, e.g. 250 ticks at 100 Hz
// is 2.5 s; an unreadable file yields no ')' and so 0.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and parentheses: fields count from
  // after its closing one (the third field comes first).
  std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // Skipping ") " makes the first token field 3.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i >= 14) ticks += std::atof(field.c_str());  // utime, stime
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace quorlux::test
