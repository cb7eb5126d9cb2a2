// Start to window: the time from starting the program to its main window
// being mapped on the X server, against an empty Qt window started the same
// way (what any Qt program pays). Needs root and Xvfb:
//   sudo build/bench/start_window [starts=7]
// Each program runs in a network namespace the bench makes, with one
// interface up whose other end is in the same namespace: the copy starts its
// network as on a classroom machine and reaches nothing outside. Where no
// namespace can be made, it runs in an empty one (unshare -n) without a
// network, as QUORLUX_NO_NETWORK allows. The bench starts its own Xvfb. The first start has an empty home (the key, settings and
// folders are made); the later ones reuse it, as every start after the
// first on a classroom machine does.

#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoalMs = 400;

struct Server {
  pid_t pid = -1;
  std::string display;
};

// Starts Xvfb on a free display; it names the display through a pipe.
Server StartXvfb() {
  Server s;
  int fds[2];
  if (pipe(fds) != 0) return s;
  s.pid = fork();
  if (s.pid == 0) {
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  char buf[32] = {};
  std::size_t got = 0;
  pollfd p{fds[0], POLLIN, 0};
  while (got < sizeof buf - 1 && poll(&p, 1, 20000) > 0) {
    ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (std::memchr(buf, '\n', got)) break;
  }
  close(fds[0]);
  if (got > 0) s.display = ":" + std::string(buf, std::strcspn(buf, "\n"));
  return s;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(50000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Starts `program` and returns the ms until a top-level window of at least
// 200 x 200 is mapped (negative: none within 30 s). The program is stopped.
double StartOnce(Display* dpy, const std::string& display, const std::string& program, const std::string& home,
                 const std::string& ns) {
  while (XPending(dpy)) {
    XEvent e;
    XNextEvent(dpy, &e);
  }
  const auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QUORLUX_HOME", home.c_str(), 1);
    if (ns.empty()) setenv("QUORLUX_NO_NETWORK", "1", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
    if (!ns.empty()) execlp("ip", "ip", "netns", "exec", ns.c_str(), program.c_str(), static_cast<char*>(nullptr));
    execlp("unshare", "unshare", "-n", program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  double ms = -1;
  const auto deadline = t0 + std::chrono::seconds(30);
  while (ms < 0 && Clock::now() < deadline) {
    if (!XPending(dpy)) {
      pollfd p{ConnectionNumber(dpy), POLLIN, 0};
      poll(&p, 1, 50);
      continue;
    }
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type != MapNotify || e.xmap.override_redirect) continue;
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, e.xmap.window, &a) && a.width >= 200 && a.height >= 200)
      ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  Stop(pid);
  return ms;
}

void RemoveNamespace(const std::string& ns) {
  if (std::system(("ip netns delete " + ns + " >/dev/null 2>&1").c_str()) != 0)
    std::fprintf(stderr, "network namespace %s could not be removed\n", ns.c_str());
}

// A network namespace with one interface up (a veth pair, both ends
// inside), as a classroom machine has: the program starts its network too,
// and whatever it broadcasts stays inside. Empty if it cannot be made.
std::string MakeNamespace() {
  const std::string ns = "qxstart" + std::to_string(getpid() % 100000);
  const std::string in = "ip netns exec " + ns + " ";
  const std::vector<std::string> steps = {
      "ip netns add " + ns,
      in + "ip link add eth0 type veth peer name eth1",
      in + "ip addr add 10.231.9.2/24 broadcast 10.231.9.255 dev eth0",
      in + "ip link set eth0 up",
      in + "ip link set eth1 up",
      in + "ip link set lo up",
      in + "ip route add default dev eth0"};
  for (const std::string& step : steps)
    if (std::system((step + " >/dev/null 2>&1").c_str()) != 0) {
      RemoveNamespace(ns);
      return {};
    }
  return ns;
}

struct Figures {
  double first = -1, median = -1, min = -1, max = -1;
};

Figures Measure(Display* dpy, const std::string& display, const std::string& program, int starts,
                const std::string& home, const std::string& ns) {
  Figures f;
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  f.first = StartOnce(dpy, display, program, home, ns);
  std::vector<double> later;
  for (int i = 0; i < starts; ++i) {
    double ms = StartOnce(dpy, display, program, home, ns);
    if (ms >= 0) later.push_back(ms);
  }
  if (later.empty()) return f;
  std::sort(later.begin(), later.end());
  f.median = later[later.size() / 2];
  f.min = later.front();
  f.max = later.back();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (geteuid() != 0) {
    std::fprintf(stderr, "skipped: needs root (each start runs in a network namespace of its own)\n");
    return 0;
  }
  const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  Server x = StartXvfb();
  if (x.display.empty()) {
    std::fprintf(stderr, "skipped: Xvfb did not start\n");
    Stop(x.pid);
    return 0;
  }
  Display* dpy = XOpenDisplay(x.display.c_str());
  if (!dpy) {
    std::fprintf(stderr, "cannot open display %s\n", x.display.c_str());
    Stop(x.pid);
    return 1;
  }
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
  XSync(dpy, False);
  char tmpl[] = "/tmp/quorlux-start-XXXXXX";
  const std::string dir = mkdtemp(tmpl);

  const std::string ns = MakeNamespace();
  if (ns.empty()) std::printf("no network namespace could be made: the program starts without a network\n");
  const Figures floor = Measure(dpy, x.display, QUORLUX_EMPTY_WINDOW_PATH, starts, dir + "/empty", ns);
  const Figures ours = Measure(dpy, x.display, QUORLUX_GUI_PATH, starts, dir + "/home", ns);
  if (!ns.empty()) RemoveNamespace(ns);
  XCloseDisplay(dpy);
  Stop(x.pid);
  std::filesystem::remove_all(dir);
  if (ours.median < 0 || floor.median < 0) {
    std::fprintf(stderr, "no window was mapped\n");
    return 1;
  }
  std::printf("empty Qt window: first %.0f ms, later starts median %.0f ms (min %.0f, max %.0f)\n", floor.first,
              floor.median, floor.min, floor.max);
  std::printf("Quorlux, first start (empty home): %.0f ms\n", ours.first);
  std::printf("Quorlux, later starts: median %.0f ms (goal < %.0f ms: %s), min %.0f, max %.0f; %.2f times the empty window\n",
              ours.median, kGoalMs, ours.median < kGoalMs ? "met" : "MISSED", ours.min, ours.max,
              ours.median / floor.median);
  return 0;
}
