/*
 * Runs an external capture helper and receives one PNG screenshot from it over a local socket.
 * Start opens a local server for this run, launches the helper with "--reply" and the server name,
 * and arms a timeout. OnData gathers bytes until ParseCaptureMessage yields a complete PNG, then
 * acknowledges it and emits Delivered. done_ makes sure each run emits only one of Delivered,
 * Cancelled or Failed, and Finish tears down the server, timer and process on whichever path ends
 * the run.
 */
#include "app/gui/screen_capture.h"

#include "app/gui/capture_handover.h"
#include "base/log_file.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

namespace quorlux {

ScreenCapture::ScreenCapture(QObject* parent) : QObject(parent), program_(DefaultProgram()) {}

ScreenCapture::~ScreenCapture() {
  if (process_) {
    // Disconnected before the kill so the finished handler never runs during destruction. The wait
    // lasts at most one second.
    process_->disconnect(this);
    process_->kill();
    process_->waitForFinished(1000);
  }
}

QString ScreenCapture::DefaultProgram() {
  // A non-empty QUORLUX_CAPTURE_HELPER overrides the helper next to the executable.
  QString named = qEnvironmentVariable("QUORLUX_CAPTURE_HELPER");
  if (!named.isEmpty()) return named;
  return QCoreApplication::applicationDirPath() + "/quorl-capture";
}

void ScreenCapture::SetProgram(QString program, QStringList extraArguments) {
  program_ = std::move(program);
  extra_ = std::move(extraArguments);
}

void ScreenCapture::Start() {
  // While a run is in progress, Start does nothing.
  if (process_) return;
  done_ = false;
  received_.clear();
  // A socket of this run only: another copy's helper never reaches it.
  server_ = new QLocalServer(this);
  // Only the same user may connect to the socket.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = QString("quorlux-capture-%1-%2")
                           .arg(QCoreApplication::applicationPid())
                           .arg(QRandomGenerator::global()->generate());
  // If listening fails, Failed is emitted, no process is launched and done_ stays false.
  if (!server_->listen(name)) {
    QString why = server_->errorString();
    server_->deleteLater();
    server_ = nullptr;
    emit Failed(why);
    return;
  }
  connect(server_, &QLocalServer::newConnection, this, &ScreenCapture::OnConnection);

  process_ = new QProcess(this);
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    // Only FailedToStart is handled here; other process errors are left to finished or the timer.
    if (e != QProcess::FailedToStart || done_) return;
    AppLog().Write("抓屏程序无法启动: " + program_.toStdString(), 2);
    done_ = true;
    QString why = process_->errorString();
    Finish();
    emit Failed(why);
  });
  connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    if (done_) {
      Finish();
      return;
    }
    done_ = true;
    Finish();
    // A normal exit with kCaptureCancelled means the user cancelled. Any other exit, a crash
    // included, is reported as a failure with its code.
    if (status == QProcess::NormalExit && code == kCaptureCancelled) emit Cancelled();
    else emit Failed(QString("the capture helper ended (%1)").arg(code));
  });
  timer_ = new QTimer(this);
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, [this] {
    if (done_) {
      Finish();  // delivered, but the helper lingers
      return;
    }
    done_ = true;
    AppLog().Write("抓屏程序超时", 2);
    Finish();
    emit Failed("the capture helper did not answer in time");
  });
  // The timer is armed before the process starts, so a helper that never connects still ends the
  // run after timeoutMs_.
  timer_->start(timeoutMs_);
  process_->start(program_, QStringList(extra_) << "--reply" << server_->fullServerName());
}

void ScreenCapture::OnConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnData(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  }
}

void ScreenCapture::OnData(QLocalSocket* socket) {
  if (done_) return;
  // received_ accumulates across reads. A malformed message aborts that socket and clears the
  // buffer.
  received_ += socket->readAll();
  std::optional<QByteArray> png = ParseCaptureMessage(received_);
  if (!png) {
    socket->abort();
    received_.clear();
    return;
  }
  if (png->isEmpty()) return;  // more to come
  QImage image = QImage::fromData(*png, "PNG");
  // An undecodable image gets no acknowledgement, and done_ stays false.
  if (image.isNull()) return;  // the helper's exit or the timer decides
  socket->write(kCaptureAck);
  socket->flush();
  done_ = true;
  // Re-armed for 5000 ms as grace for the helper to exit. If it fires, done_ is already set, so it
  // only calls Finish.
  timer_->start(5000);
  // The helper exits on the answer; Finish runs then, or when the timer
  // finds it still there.
  emit Delivered(image);
}

// Each member is nulled before deletion, so a repeated call does nothing. The process is
// disconnected before the kill so its finished signal does not call back into this object.
void ScreenCapture::Finish() {
  if (timer_) timer_->stop();
  if (server_) {
    server_->close();
    server_->deleteLater();
    server_ = nullptr;
  }
  if (process_) {
    QProcess* p = process_;
    process_ = nullptr;
    p->disconnect(this);
    if (p->state() != QProcess::NotRunning) {
      p->kill();
      p->waitForFinished(1000);
    }
    p->deleteLater();
  }
}

}  // namespace quorlux
