// The floor for the start-to-window benchmark: a Qt program that shows one
// empty top-level window of the main window's size and does nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(800, 600);
  window.setWindowTitle("empty");
  window.show();
  return app.exec();
}
