// "抓屏" through the desktop portal, as under Wayland: a stand-in portal on
// a private session bus answers the helper's Screenshot request.

#include "gui_test_support.h"

#include "drawing/shape_images.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

namespace quorlux::test {

// org.freedesktop.portal.Screenshot: answers every request with `response`
// and, on success, the file `picture`.
class FakeScreenshotPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
 public:
  // Holds the connection the portal is registered on, so the delayed Response signal goes out on
  // the same private bus, and the file that a successful answer points to.
  FakeScreenshotPortal(QDBusConnection bus, QString picture) : bus_(bus), picture_(std::move(picture)) {}
  // The code sent back in each Response signal; only 0 adds a "uri" to the results, so 1 and 2
  // reach the helper with an empty map.
  uint response = 0;
  // Counted once per call; the test's three cases must come to exactly three requests, one per
  // capture.
  int requests = 0;
  // Taken from the last request's options, so each case checks that the helper asked for an
  // interactive shot.
  bool interactive = false;

 public slots:
  QDBusObjectPath Screenshot(const QString&, const QVariantMap& options, const QDBusMessage& call) {
    ++requests;
    interactive = options.value("interactive").toBool();
    // The handle path is built from the caller's unique bus name without its leading ':' and with
    // dots as underscores; for example ":1.42" becomes "1_42".
    QString sender = call.service().mid(1).replace('.', '_');
    // The helper's handle_token ends the path, so this Request path must match the one the helper
    // listens on for Response.
    QString path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + options.value("handle_token").toString();
    // The answer comes after the reply, as from a portal that asked the user.
    QTimer::singleShot(50, this, [this, path] {
      QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
      QVariantMap results;
      // Only a zero response carries the picture's file URL; the other codes send empty results.
      if (response == 0) results["uri"] = QUrl::fromLocalFile(picture_).toString();
      signal << response << results;
      bus_.send(signal);
    });
    // Returned at once as the method's reply, while the Response follows about 50 ms later from
    // the timer.
    return QDBusObjectPath(path);
  }

 private:
  QDBusConnection bus_;
  QString picture_;
};

namespace {

TEST(CapturePortalTest, ThePortalsAnswerEndsInAPictureNothingOrTheError) {
  // A session bus of this test only, its socket in a folder removed with the
  // test (the session default would leave a /tmp/dbus-* socket behind).
  QTemporaryDir busDir;
  ASSERT_TRUE(busDir.isValid());
  QProcess daemon;
  daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address",
                               "--address=unix:dir=" + busDir.path()});
  // A machine without dbus-daemon skips this test instead of failing it.
  if (!daemon.waitForStarted(5000)) GTEST_SKIP() << "dbus-daemon missing (package dbus)";
  ASSERT_TRUE(daemon.waitForReadyRead(5000));
  // With --print-address the daemon writes its bus address as the first line of its output; the
  // trailing newline is trimmed off.
  const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
  QByteArray oldAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  // Set before any helper starts, so the helper process inherits it and talks to this private bus.
  qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());  // the helper's bus
  {
    QDBusConnection bus = QDBusConnection::connectToBus(address, "fake-portal");
    ASSERT_TRUE(bus.isConnected());
    WindowFixture f;
    QImage known(40, 30, QImage::Format_RGB32);
    known.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(known.save(f.home.File("portal.png")));
    FakeScreenshotPortal portal(bus, f.home.File("portal.png"));
    // The helper's Screenshot call goes to this well-known name, so registration must succeed
    // before any capture.
    ASSERT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));

    const struct {
      uint response;
      bool placed, error;
    } cases[] = {{0, true, false}, {1, false, false}, {2, false, true}};
    // Placed pictures build up in the one window across the cases, so the expected count is kept
    // as a running total.
    std::size_t pictures = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.response);
      portal.response = c.response;
      f.window.show();
      std::size_t asked = f.ui.Asked().size();
      f.window.Capture().SetProgram(QUORL_CAPTURE_PATH, {"--portal"});
      f.window.CaptureScreen();
      // The capture stops running only after the helper has handled the Response, so the checks
      // below see its result.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !f.window.Capture().Running(); }, 20000));
      EXPECT_TRUE(portal.interactive) << "the user chooses the region";
      if (c.placed) ++pictures;
      std::size_t own = 0;
      for (const auto& s : f.window.Canvas().Store().ShapesOf(0)) own += s->kind == kKindPicture;
      EXPECT_EQ(own, pictures);
      // Exactly one new question comes in the error case, and none in the other two.
      EXPECT_EQ(f.ui.Asked().size(), asked + (c.error ? 1 : 0));
      if (c.error) {
        EXPECT_EQ(f.ui.Asked().back(), "抓屏错误");
      }
      EXPECT_FALSE(f.window.isMinimized());
    }
    EXPECT_EQ(portal.requests, 3);
    // Unregistered while the portal object still exists, before the block's end destroys it.
    bus.unregisterObject("/org/freedesktop/portal/desktop");
  }
  // Called after the block, once the bus copy held in that scope is gone.
  QDBusConnection::disconnectFromBus("fake-portal");
  // Puts the session address back as it was, removing the variable if it had not been set.
  if (oldAddress.isNull()) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  else qputenv("DBUS_SESSION_BUS_ADDRESS", oldAddress);
  daemon.kill();
  daemon.waitForFinished(2000);
}

}  // namespace
}  // namespace quorlux::test

#include "capture_portal_test.moc"
