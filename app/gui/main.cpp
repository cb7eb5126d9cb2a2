// quorlux: the windowed program. Start-up (single instance, working folder,
// identity), then the main window, which runs until it is closed.
//
// The window reaches the group through NetworkServices (ENet layer, roster,
// groups). QUORLUX_NO_NETWORK=1 runs it alone (not in a group, nobody
// ticked), e.g. for screenshots outside a virtual LAN.
//
// Command line: --help and --version only (answered before any window
// system is needed); Qt's own options (-platform ...) are left to Qt.

#include "app/gui/app_names.h"
#include "app/gui/app_services.h"
#include "app/gui/class_panel.h"
#include "app/gui/instance_knock.h"
#include "app/gui/main_window.h"
#include "app/gui/network_services.h"
#include "app/gui/qt_ui_port.h"
#include "app/gui/translations.h"
#include "app/startup.h"
#include "base/log_file.h"
#include "lobby/gui/roster_panel.h"
#include "ui/interface_font.h"
#include "voice/portaudio_device.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace quorlux;

namespace {

constexpr const char* kUsage =
    "Usage: quorlux [--help] [--version]\n"
    "Quorlux(局域网版): classroom whiteboard, chat, voice and file transfer on the local network.\n"
    "Run without arguments to open the window.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Environment: QUORLUX_HOME (working folder, default ~/.local/share/quorlux),\n"
    "QUORLUX_RESOURCES (resource folder), QUORLUX_NO_NETWORK=1 (run alone).\n";

// Qt's own messages (e.g. "XDG_RUNTIME_DIR not set") go to the application
// log, not the terminal. Until start-up has entered the working folder they
// are held here; a start-up that fails prints them. Any thread.
std::mutex qtMessagesLock;
std::vector<std::string> heldQtMessages;
bool qtMessagesToLog = false;

void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  std::string line = "Qt: " + text.toStdString();
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", line.c_str());  // Qt aborts next
    return;
  }
  std::lock_guard<std::mutex> guard(qtMessagesLock);
  if (qtMessagesToLog) {
    AppLog().Write(line, 5);
  } else if (heldQtMessages.size() < 200) {
    heldQtMessages.push_back(std::move(line));
  }
}

// Sends the held messages, and later ones, to the log (`toLog`) or else to
// the terminal.
void ReleaseQtMessages(bool toLog) {
  std::lock_guard<std::mutex> guard(qtMessagesLock);
  for (const std::string& line : heldQtMessages) {
    if (toLog) AppLog().Write(line, 5);
    else std::fprintf(stderr, "%s\n", line.c_str());
  }
  heldQtMessages.clear();
  qtMessagesToLog = true;
  if (!toLog) qInstallMessageHandler(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage;
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::cout << "quorlux " QUORLUX_VERSION_TEXT "\n";
      return 0;
    }
  }
  qInstallMessageHandler(QtMessage);
  QApplication app(argc, argv);
  // What Qt did not take as its own option is not ours either.
  if (argc > 1) {
    std::cerr << "quorlux: unknown argument '" << argv[1] << "'\nTry 'quorlux --help'.\n";
    return 2;
  }
  UseChineseQtTexts(app);
  SetApplicationNames();
  QApplication::setFont(InterfaceFont(9));

  const char* aloneText = std::getenv("QUORLUX_NO_NETWORK");
  const bool alone = aloneText && std::string(aloneText) == "1";
  StartupResult start = RunStartup(alone);
  ReleaseQtMessages(start.status == StartupResult::Status::Ok);
  RouteSoundLibraryMessagesToLog();
  if (start.status != StartupResult::Status::Ok) {
    QMessageBox box(QMessageBox::Warning, "Quorlux", QString::fromStdString(start.message), QMessageBox::Ok);
    // Wide enough for the caption: a short text makes a box narrower
    // than the title the window manager draws.
    box.setStyleSheet("QLabel { min-width: 16em; }");
    box.exec();
    return start.status == StartupResult::Status::AlreadyRunning ? 0 : 1;
  }

  QtUiPort ui;
  std::unique_ptr<AppServices> services;
  NetworkServices* network = nullptr;
  if (alone) {
    services = std::make_unique<StandaloneServices>(start.identity.userId, start.identity.displayName,
                                                    OpenSystemMixer());
  } else {
    auto net = std::make_unique<NetworkServices>(start.identity, ui, OpenSystemMixer());
    std::string error;
    if (!net->Start(error)) {
      AppLog().Write("网络启动失败: " + error, 2);
      QMessageBox::warning(nullptr, "Quorlux", QString::fromStdString("网络启动失败: " + error));
      return 1;
    }
    network = net.get();
    services = std::move(net);
  }
  MainWindow window(*services, ui);
  ui.SetParent(&window);
  ui.AttachMainWindow(&window);
  RosterPanel* panel = nullptr;
  if (network) {
    // The panel must exist before the core starts: the lobby node and the
    // first announcements reach it.
    panel = new RosterPanel(network->Copy().lobby(), &window);
    ui.AttachRosterPanel(panel);
    network->AttachVoice(*panel);
    network->AttachPins(*panel);
    // Progress windows report to the core's file transfer; whatever they or
    // the core change in the transfers' ticks re-arms the tick timer.
    ui.AttachFileTransfer(&network->Copy().files(), [network] { network->ScheduleTick(); });
    // The classroom controls' window shows itself while the user is in a group.
    new ClassPanel(network->Copy(), window, panel->Tree());
  }
  if (panel) {
    QObject::connect(panel, &RosterPanel::RoomChanged, &window, &MainWindow::SetRosterRoom);
    window.SetRosterRoom(panel->Room());
  }
  // A second start brings this copy forward.
  AnswerKnocks(start.instance ? start.instance->fd() : -1, &window, [&window] { window.BringBack(); });
  window.show();
  if (panel) panel->show();
  if (network) network->Attach(window);
  AppLog().Write("应用开始", 4);
  return app.exec();
}
