#pragma once
// A screenshot through the desktop portal (org.freedesktop.portal.
// Screenshot), the only way a Wayland client may see the screen: the
// desktop lets the user choose the region (interactive) and answers with
// the picture's file.

#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace quorlux::capture {

class PortalScreenshot : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Asks the portal; exactly one of the signals follows.
  void Start();

 signals:
  void Taken(const QImage& image);
  void Cancelled();
  void Failed(const QString& why);

 private slots:
  void OnResponse(uint response, const QVariantMap& results);
};

}  // namespace quorlux::capture
