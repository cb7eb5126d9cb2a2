// quorl-peer: the whole core without windows. Commands arrive as one JSON
// object per line on stdin, events leave as one JSON object per line on
// stdout. See docs/headless-peer.md.
//
// One app thread runs everything here; the network thread only moves
// packets, and a worker only decodes received pictures. The loop sleeps in
// poll() on standard input, the network's, the voice's and the picture
// decoder's wake-up fds (and the next pop-up deadline), so an idle copy
// does not spin.

#include "app/settings.h"
#include "app/startup.h"
#include "base/clock.h"
#include "base/log_file.h"
#include "headless_ui.h"
#include "io.h"
#include "app/running_copy.h"
#include "commands.h"
#include "peer_voice.h"
#include "transport/central_endpoint.h"
#include "transport/enet_network.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

using namespace quorlux;
using namespace quorlux::peer;

namespace {

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  return (*end == '\0' && n > 0 && n < 3600000) ? static_cast<int>(n) : fallback;
}

}  // namespace

int main() {
  StartupResult start = RunStartup();
  if (start.status != StartupResult::Status::Ok) {
    std::cerr << start.message << '\n';
    return 1;
  }
  LocalIdentity& id = start.identity;
  // QUORLUX_TEST_OLD_COPY=1: behaves as a copy from before identity keys
  // (proves nothing, checks nobody).
  if (const char* old = std::getenv("QUORLUX_TEST_OLD_COPY"); old && std::string(old) == "1") {
    id.key.reset();
    id.checkPeers = false;
  }

  NetworkConfig config;
  config.ownIp = id.ipText;
  config.connectionTimeoutMs = EnvInt("QUORLUX_PEER_TIMEOUT_MS", config.connectionTimeoutMs);
  if (auto central = ReadCentralEndpoint()) {
    config.centralIp = central->ip;
    config.centralPort = central->port;
  }
  config.passphrase = Settings().ClassroomPassphrase();
  EnetNetwork network(config);
  PeerVoice voice(id.userId, network);
  std::string error;
  if (!network.Start(error)) {
    AppLog().Write("网络启动失败: " + error, 2);
    std::cerr << error << '\n';
    return 1;
  }
  // QUORLUX_TEST_FLIP_BYTE=<offset>: files this copy sends arrive damaged.
  if (const char* flip = std::getenv("QUORLUX_TEST_FLIP_BYTE")) network.SetFlipByteForTests(std::atoll(flip));

  // QUORLUX_MANUAL_CLOCK=1: pop-up display times run only on `advance`.
  std::unique_ptr<Clock> clock;
  ManualClock* manual = nullptr;
  if (const char* m = std::getenv("QUORLUX_MANUAL_CLOCK"); m && std::string(m) == "1") {
    auto mc = std::make_unique<ManualClock>();
    manual = mc.get();
    clock = std::move(mc);
  } else {
    clock = std::make_unique<SteadyClock>();
  }

  LineReader input(0);
  HeadlessUi ui(input);
  RunningCopy copy(id, network, ui, ui, *clock, [&network] { return network.Running(); });
  PeerWhiteboard board(copy, ui, EnvInt("QUORLUX_CANVAS_WIDTH", 800), EnvInt("QUORLUX_CANVAS_HEIGHT", 600));
  Commands commands(copy, network, ui, manual, board);
  commands.SetVoice(&voice);
  Emit({{"event", "ready"},
        {"id", id.userId},
        {"name", id.displayName},
        {"ip", id.ipText},
        {"mac", id.macText},
        {"home", id.workingDir}});
  voice.Attach(copy);
  copy.Start();

  bool quit = false;
  while (!quit) {
    // Commands that arrived while a message box waited come first.
    while (!quit && !ui.Deferred().empty()) {
      std::string line = std::move(ui.Deferred().front());
      ui.Deferred().pop_front();
      quit = !commands.HandleLine(line);
    }
    while (!quit && input.HasLine()) quit = !commands.HandleLine(input.PopLine());
    if (quit) break;
    if (input.AtEnd()) break;  // end of input closes like `quit`
    commands.FlushRoster();
    board.Tick();

    int timeout = -1;
    if (!manual) {
      if (auto left = copy.popups().MsUntilNextDeadline()) timeout = static_cast<int>(*left) + 1;
      if (auto left = copy.files().MsUntilNextTick()) {
        int ms = static_cast<int>(*left) + 1;
        if (timeout < 0 || ms < timeout) timeout = ms;
      }
    }
    {
      int ms = board.MsUntilNextTick() + 1;
      if (timeout < 0 || ms < timeout) timeout = ms;
    }
    pollfd fds[4] = {{0, POLLIN, 0}, {network.WakeFd(), POLLIN, 0}, {voice.WakeFd(), POLLIN, 0},
                     {board.PictureWakeFd(), POLLIN, 0}};
    int r = poll(fds, 4, timeout);
    if (r < 0 && errno != EINTR) break;
    commands.CountWakeup();
    if (fds[1].revents & POLLIN) commands.PumpNetwork();
    if (fds[2].revents & POLLIN) voice.Pump();
    if (fds[3].revents & POLLIN) board.PumpPictures();
    if (fds[0].revents & (POLLIN | POLLHUP)) input.Fill();
    copy.popups().Tick();
    if (!manual) copy.files().Tick();
  }
  commands.Close();
  return 0;
}
