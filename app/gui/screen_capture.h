#pragma once
// ScreenCapture: runs the screen-capture helper (tools/quorl-capture) as a
// process of its own and takes the picture it hands over on a local socket
// (app/gui/capture_handover.h). Each Start ends in exactly one of
// Delivered, Cancelled or Failed; a helper that cannot start, dies, exits
// with a failure or neither delivers nor exits within the time limit fails.
// GUI thread only.

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;
class QProcess;
class QTimer;

namespace quorlux {

class ScreenCapture : public QObject {
  Q_OBJECT
 public:
  explicit ScreenCapture(QObject* parent = nullptr);
  ~ScreenCapture() override;

  // The helper beside the running program, unless QUORLUX_CAPTURE_HELPER
  // names another.
  static QString DefaultProgram();
  // The helper and extra arguments to start it with (tests use stand-ins).
  void SetProgram(QString program, QStringList extraArguments = {});
  // How long the user may take to pick a region.
  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }

  // Starts the helper; ignored while one runs.
  void Start();
  bool Running() const { return process_ != nullptr; }

 signals:
  void Delivered(const QImage& image);
  void Cancelled();
  void Failed(const QString& why);

 private:
  void OnConnection();
  void OnData(QLocalSocket* socket);
  void Finish();

  QString program_;
  QStringList extra_;
  int timeoutMs_ = 180000;
  QLocalServer* server_ = nullptr;
  QProcess* process_ = nullptr;
  QTimer* timer_ = nullptr;
  QByteArray received_;
  bool done_ = false;
};

}  // namespace quorlux
