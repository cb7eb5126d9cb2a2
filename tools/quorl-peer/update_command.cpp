/*
 * Runs the peer's `update_check` command: it reads the stored on/off switch and update server,
 * optionally swaps in a release key taken from the command, and runs RunUpdateCheck on a worker
 * thread while the caller blocks on join. PeerPrompts routes the check's questions to the peer's
 * message boxes, launches the installer detached, reports the launch as an `install` event, and
 * records any close request, which the command returns.
 */
#include "update_command.h"

#include "app/http_download.h"
#include "app/settings.h"
#include "app/update_check.h"

#include <thread>

namespace quorlux::peer {

namespace {

class PeerPrompts final : public UpdatePrompts {
 public:
  PeerPrompts(HeadlessUi& ui, std::string installer) : ui_(ui), installer_(std::move(installer)) {}
  Answer Ask(std::string_view text, Buttons buttons) override { return ui_.MessageBox(text, buttons); }
  bool Install(const std::string& packagePath) override {
    std::vector<std::string> argv = InstallerCommand(installer_, packagePath);
    bool started = LaunchDetached(argv);
    Emit({{"event", "install"}, {"argv", argv}, {"started", started}});
    return started;
  }
  // Set on the worker thread; RunUpdateCommand reads it only after join, which orders the write
  // before the read.
  void RequestClose() override { closeRequested = true; }
  bool closeRequested = false;

 private:
  HeadlessUi& ui_;
  std::string installer_;
};

}  // namespace

bool RunUpdateCommand(const Json& cmd, HeadlessUi& ui) {
  Settings settings;
  // With the check switched off, nothing is downloaded and the peer stays open.
  if (!settings.UpdateCheckOn()) {
    Emit({{"event", "update_check"}, {"outcome", "off"}});
    return false;
  }
  UpdateConfig config;
  config.server = settings.UpdateServer();
  if (cmd.contains("public_key")) {
    std::optional<PublicKey> key = PublicKeyFromHex(cmd["public_key"].get<std::string>());
    if (!key) {
      Emit({{"event", "error"}, {"text", "public_key: 64 hex digits expected"}});
      return false;
    }
    config.key = *key;
  }
  PeerPrompts prompts(ui, settings.Installer());
  UpdateOutcome outcome{};
  // The lambda captures `outcome`, `config` and `prompts` by reference, so the join below must
  // come before any of them is read or leaves scope.
  std::thread worker([&] {
    CurlDownloader downloader;
    outcome = RunUpdateCheck(config, downloader, prompts);
  });
  worker.join();
  Emit({{"event", "update_check"}, {"outcome", UpdateOutcomeName(outcome)}});
  return prompts.closeRequested;
}

}  // namespace quorlux::peer
