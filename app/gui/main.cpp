// quorlux: the windowed program.

#include "app/startup.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

using namespace quorlux;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  StartupResult start = RunStartup();
  if (start.status != StartupResult::Status::Ok) {
    QMessageBox::warning(nullptr, "Quorlux", QString::fromStdString(start.message));
    return 1;
  }
  QLabel window(QString::fromStdString("Quorlux(局域网版) — " + start.identity.displayName));
  window.setWindowTitle("Quorlux(局域网版)");
  window.resize(800, 600);
  window.show();
  return app.exec();
}
