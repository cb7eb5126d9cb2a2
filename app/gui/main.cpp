// quorlux: the windowed program. Start-up (single instance, working folder,
// identity), then the main window, which runs until it is closed.
//
// The network is not wired in yet: StandaloneServices gives the window a
// drawing link that is in no group and a chat link with nobody ticked. The
// integration replaces it with services backed by the peer network layer
// and the roster (see app/gui/app_services.h).

#include "app/gui/app_services.h"
#include "app/gui/finchet_dlg.h"
#include "app/gui/qt_ui_port.h"
#include "app/log_file.h"
#include "app/startup.h"

#include <QApplication>
#include <QMessageBox>

using namespace quorlux;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("quorlux");
  QApplication::setApplicationDisplayName("Quorlux");
  QApplication::setFont(QFont("WenQuanYi Zen Hei", 9));

  StartupResult start = RunStartup();
  if (start.status != StartupResult::Status::Ok) {
    QMessageBox::warning(nullptr, "Quorlux", QString::fromStdString(start.message));
    return start.status == StartupResult::Status::AlreadyRunning ? 0 : 1;
  }

  StandaloneServices services(start.identity.userId, start.identity.displayName, OpenSystemMixer());
  QtUiPort ui;
  CFinchetDlg window(services, ui);
  ui.SetParent(&window);
  window.show();
  AppLog().Write("应用开始", 4);
  return app.exec();
}
