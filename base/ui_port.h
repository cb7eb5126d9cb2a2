#pragma once
// What the core asks of any user interface: message boxes, opening a link,
// drawing the user's eye to the window. Features that show more extend it
// (lobby/lobby_ui.h, files/files_ui.h); the Qt GUI implements them with
// windows, the headless peer and the tests with scripted answers. Called on
// the app thread only. Everything but MessageBox has a do-nothing default so
// that a front end implements only what it shows.

#include <string_view>

namespace quorlux {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
enum class Answer { Ok, Cancel, Yes, No };

class UiPort {
 public:
  virtual ~UiPort() = default;

  // A modal message box; returns the button the user chose (Ok for Buttons::Ok).
  virtual Answer MessageBox(std::string_view text, Buttons buttons) = 0;

  // Flashes the main window's caption once (an invitation arrived).
  virtual void FlashCaption() {}

  // Opens a link or path with the system's handler ("查看").
  virtual void OpenLink(std::string_view /*link*/) {}
};

}  // namespace quorlux
