#pragma once
// A UiPort that records message boxes and answers them from a script.

#include "base/ui_port.h"

#include <deque>
#include <string>
#include <vector>

class RecordingUi final : public quorlux::UiPort {
 public:
  quorlux::Answer MessageBox(std::string_view text, quorlux::Buttons) override {
    boxes.emplace_back(text);
    if (answers.empty()) return quorlux::Answer::Ok;
    quorlux::Answer a = answers.front();
    answers.pop_front();
    return a;
  }

  std::vector<std::string> boxes;
  std::deque<quorlux::Answer> answers;
};
