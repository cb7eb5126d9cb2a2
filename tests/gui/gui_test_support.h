#pragma once
// Shared pieces of the Qt tests: one QApplication for the binary, a
// temporary working folder (logs, saved pictures), a main window with
// scripted answers and a memory mixer, and synthetic mouse events.

#include "app/gui/app_services.h"
#include "app/gui/main_window.h"
#include "app/gui/qt_ui_port.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace quorlux::test {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Runs the test inside an empty working folder.
class TempHome {
 public:
  TempHome() {
    old_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
  }
  ~TempHome() { QDir::setCurrent(old_); }
  QString File(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  QString old_;
};

// A main window that is in no group, with a memory mixer and scripted
// answers to its questions.
struct WindowFixture {
  WindowFixture() : services(7, "老师", std::make_unique<MemoryMixer>()), window((App(), services), ui) {
    ui.Script({});
    window.SetColourChooser([](Colour, Colour&) { return false; });
  }
  // Shows the window active, so that focus and keys behave as on a desktop.
  void ShowActive() {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  TempHome home;
  StandaloneServices services;
  QtUiPort ui;
  MainWindow window;
};

// Sends one mouse event with an explicit button state.
inline void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
                  Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, mods);
  QApplication::sendEvent(w, &e);
}

// A left-button drag through `points` (press at the first, release at the last).
inline void Drag(QWidget* w, std::initializer_list<QPoint> points, Qt::MouseButton button = Qt::LeftButton) {
  auto it = points.begin();
  Mouse(w, QEvent::MouseButtonPress, *it, button, button);
  QPoint last = *it;
  for (++it; it != points.end(); ++it) {
    Mouse(w, QEvent::MouseMove, *it, Qt::NoButton, button);
    last = *it;
  }
  Mouse(w, QEvent::MouseButtonRelease, last, button, Qt::NoButton);
}

}  // namespace quorlux::test
