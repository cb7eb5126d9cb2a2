/*
 * Bridges the update check's worker thread and the GUI thread. The check runs on worker_, each
 * question goes back through a queued call and a mutex-guarded answer, and cancel_ both aborts
 * downloads and releases a waiting question.
 */
#include "app/gui/update_runner.h"

#include "app/http_download.h"
#include "base/log_file.h"

#include <QMetaObject>


namespace quorlux {

UpdateRunner::UpdateRunner(UiPort& ui, QWidget* window) : ui_(ui), window_(window) {}

UpdateRunner::~UpdateRunner() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so a worker waiting in Ask cannot miss the wake-up between its check of
    // the predicate and its wait.
    cancel_ = true;
  }
  answered_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void UpdateRunner::Start(UpdateConfig config, std::string installer) {
  if (worker_.joinable()) return;
  installer_ = std::move(installer);
  worker_ = std::thread([this, config = std::move(config)] {
    CurlDownloader downloader(&cancel_);
    UpdateOutcome outcome = RunUpdateCheck(config, downloader, *this);
    AppLog().Write(std::string("更新检查结束: ") + UpdateOutcomeName(outcome), 4);
  });
}

Answer UpdateRunner::Ask(std::string_view text, Buttons buttons) {
  // Worker thread. Qt drops the queued call when the runner is gone first.
  {
    std::lock_guard lock(mutex_);
    // Cleared before posting, so a previous question's answer is never returned for this one.
    answer_.reset();
  }
  QMetaObject::invokeMethod(
      this,
      [this, text = std::string(text), buttons] {
        Answer a = ui_.MessageBox(text, buttons);
        {
          std::lock_guard lock(mutex_);
          answer_ = a;
        }
        answered_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [this] { return answer_.has_value() || cancel_; });
  // The answer is empty only when cancel_ ended the wait.
  return answer_.value_or(Answer::No);
}

bool UpdateRunner::Install(const std::string& packagePath) {
  return LaunchDetached(InstallerCommand(installer_, packagePath));
}

void UpdateRunner::RequestClose() {
  QMetaObject::invokeMethod(
      this, [this] {
        if (window_) window_->close();
      },
      Qt::QueuedConnection);
}

}  // namespace quorlux
