#pragma once
// What the core asks of the user interface. The Qt GUI implements it with
// windows; the headless peer and the tests with scripted answers. Called on
// the app thread only.

#include <string>
#include <string_view>
#include <vector>

namespace quorlux {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

class UiPort {
 public:
  virtual ~UiPort() = default;

  // A modal message box; returns the button the user chose (Ok for Buttons::Ok).
  virtual Answer MessageBox(std::string_view text, Buttons buttons) = 0;

  // The notice list changed; newest first, at most five.
  virtual void NoticesChanged(const std::vector<std::string>& newestFirst) = 0;
};

}  // namespace quorlux
