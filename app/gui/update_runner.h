#pragma once
// Runs the update check on its own worker thread. Its questions are shown
// on the GUI thread through the UiPort while the worker waits; the
// installer is started from the worker; the close request is queued to the
// window. Destroying the runner cancels a running download, answers a
// question still waiting for the GUI thread with No, and joins the worker.

#include "app/update_check.h"
#include "base/ui_port.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quorlux {

class UpdateRunner final : public QObject, private UpdatePrompts {
 public:
  // `ui` and `window` belong to the GUI thread and outlive the runner.
  UpdateRunner(UiPort& ui, QWidget* window);
  ~UpdateRunner() override;

  // Starts the check once; `installer` is the configured installer command
  // (empty: pkexec + apt-get).
  void Start(UpdateConfig config, std::string installer);
  bool Started() const { return worker_.joinable(); }

 private:
  Answer Ask(std::string_view text, Buttons buttons) override;
  bool Install(const std::string& packagePath) override;
  void RequestClose() override;

  UiPort& ui_;
  QPointer<QWidget> window_;
  std::string installer_;
  std::atomic<bool> cancel_{false};
  // A question waiting for the GUI thread's answer.
  std::mutex mutex_;
  std::condition_variable answered_;
  std::optional<Answer> answer_;
  std::thread worker_;
};

}  // namespace quorlux
