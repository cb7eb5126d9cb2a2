// quorl-capture: the screen-capture helper of quorlux. Started by the
// program with `--reply <socket>`; lets the user pick a part of the screen,
// puts it on the clipboard and hands it to the program (the "DATA READY"
// contract of app/gui/capture_handover.h).
//
// On X11 the user drags a rectangle over a frozen picture of the screen; on
// Wayland (or with `--portal`) the desktop portal asks the user.
// `--from-file <picture>` skips the picking and delivers that picture
// (scripts, tests).
//
// Exit codes: 0 delivered, 1 the user gave up, 2 the screen could not be
// taken, 3 the program could not be reached, 64 bad arguments.

#include "app/gui/capture_handover.h"
#include "portal_screenshot.h"
#include "region_picker.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLocalSocket>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace quorlux;
using namespace quorlux::capture;

namespace {

constexpr int kExitFailed = 2;
constexpr int kExitNoProgram = 3;
constexpr int kExitUsage = 64;

constexpr const char* kUsage =
    "Usage: quorl-capture --reply <socket name> [--from-file <picture> | --portal] [--delay <ms>]\n"
    "The screen-capture helper of quorlux; the program starts it for \"抓屏\".\n";

// Puts `image` on the clipboard and hands it to the program; the exit code.
int Deliver(const QImage& image, const QString& reply) {
  QApplication::clipboard()->setImage(image);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return kExitFailed;
  QLocalSocket socket;
  socket.connectToServer(reply);
  if (!socket.waitForConnected(5000)) {
    std::fprintf(stderr, "quorl-capture: %s\n", qPrintable(socket.errorString()));
    return kExitNoProgram;
  }
  socket.write(CaptureMessage(png));
  if (!socket.waitForBytesWritten(10000)) return kExitNoProgram;
  // The program holds its own copy once it answers.
  QByteArray answer;
  while (!answer.contains('\n') && socket.waitForReadyRead(10000)) answer += socket.readAll();
  return answer.startsWith(kCaptureAck) ? 0 : kExitNoProgram;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString reply, fromFile;
  int delayMs = 300;
  bool usePortal = QGuiApplication::platformName().startsWith("wayland");
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if ((a == "--reply" || a == "--from-file" || a == "--delay") && i + 1 < args.size()) {
      const QString& v = args[++i];
      if (a == "--reply") reply = v;
      else if (a == "--from-file") fromFile = v;
      else delayMs = v.toInt();
    } else if (a == "--portal") {
      usePortal = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fputs(kUsage, stderr);
      return kExitUsage;
    }
  }
  if (reply.isEmpty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }

  auto finish = [&](const QImage& image) { QCoreApplication::exit(Deliver(image, reply)); };
  auto fail = [](const QString& why) {
    std::fprintf(stderr, "quorl-capture: %s\n", qPrintable(why));
    QCoreApplication::exit(kExitFailed);
  };
  auto cancel = [] { QCoreApplication::exit(kCaptureCancelled); };

  std::unique_ptr<RegionPicker> picker;
  std::unique_ptr<PortalScreenshot> portal;
  if (!fromFile.isEmpty()) {
    QImage image(fromFile);
    if (image.isNull()) {
      fail("cannot read " + fromFile);
      return kExitFailed;
    }
    QTimer::singleShot(0, [&, image] { finish(image); });
  } else if (usePortal) {
    portal = std::make_unique<PortalScreenshot>();
    QObject::connect(portal.get(), &PortalScreenshot::Taken, finish);
    QObject::connect(portal.get(), &PortalScreenshot::Cancelled, cancel);
    QObject::connect(portal.get(), &PortalScreenshot::Failed, fail);
    QTimer::singleShot(0, portal.get(), &PortalScreenshot::Start);
  } else {
    // The program minimises itself first; the screen is taken once it is gone.
    QTimer::singleShot(delayMs, [&] {
      QScreen* screen = QGuiApplication::primaryScreen();
      QPixmap frozen = screen ? screen->grabWindow(0) : QPixmap();
      if (frozen.isNull()) {
        fail("the screen cannot be read");
        return;
      }
      picker = std::make_unique<RegionPicker>(frozen, screen->geometry());
      QObject::connect(picker.get(), &RegionPicker::Picked, finish);
      QObject::connect(picker.get(), &RegionPicker::Cancelled, cancel);
      picker->show();
      picker->raise();
      picker->activateWindow();
    });
  }
  return app.exec();
}
