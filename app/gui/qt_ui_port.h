#pragma once
// UiPort with Qt message boxes. Tests replace the answers through
// SetScript (each question pops the next scripted answer and is recorded).

#include "app/ui_port.h"

#include <QWidget>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quorlux {

class QtUiPort final : public UiPort {
 public:
  explicit QtUiPort(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  Answer MessageBox(std::string_view text, Buttons buttons) override;
  void NoticesChanged(const std::vector<std::string>&) override {}

  // Scripted answers (for tests and automation): while any remain, no box
  // is shown.
  void Script(std::deque<Answer> answers) { script_ = std::move(answers); scripted_ = true; }
  const std::vector<std::string>& Asked() const { return asked_; }

 private:
  QWidget* parent_;
  bool scripted_ = false;
  std::deque<Answer> script_;
  std::vector<std::string> asked_;
};

}  // namespace quorlux
