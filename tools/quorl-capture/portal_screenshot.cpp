/*
 * Asks the desktop portal for an interactive screenshot and reports through exactly one of Taken,
 * Cancelled or Failed. Start sends the request, and OnResponse handles the portal's later Response
 * signal.
 */
#include "portal_screenshot.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QRandomGenerator>
#include <QUrl>

namespace quorlux::capture {

namespace {
constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
}  // namespace

void PortalScreenshot::Start() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    emit Failed("no session bus");
    return;
  }
  // The request's object path follows from our bus name and the token, so
  // the answer is listened for before the question goes out.
  const QString token = QString("quorlux%1").arg(QRandomGenerator::global()->generate());
  // The request path uses the unique bus name without its leading colon and with dots as
  // underscores: ":1.42" with token quorlux7 gives ".../request/1_42/quorlux7".
  QString sender = bus.baseService().mid(1).replace('.', '_');
  const QString request = QString("%1/request/%2/%3").arg(kPath, sender, token);
  bus.connect(kService, request, "org.freedesktop.portal.Request", "Response", this,
              SLOT(OnResponse(uint, QVariantMap)));
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.portal.Screenshot",
                                                     "Screenshot");
  QVariantMap options{{"handle_token", token}, {"interactive", true}, {"modal", true}};
  // An empty parent window id; handle_token fixes the request path computed above.
  call << QString() << options;
  QDBusReply<QDBusObjectPath> reply = bus.call(call);
  if (!reply.isValid()) emit Failed(reply.error().message());
}

void PortalScreenshot::OnResponse(uint response, const QVariantMap& results) {
  // Response 0 means success, 1 means the user cancelled, and any other value is a failure.
  if (response == 1) {
    emit Cancelled();
    return;
  }
  if (response != 0) {
    emit Failed(QString("the portal answered %1").arg(response));
    return;
  }
  QImage image(QUrl(results.value("uri").toString()).toLocalFile());
  if (image.isNull()) emit Failed("the portal's picture cannot be read");
  else emit Taken(image);
}

}  // namespace quorlux::capture
