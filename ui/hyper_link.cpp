#include "ui/hyper_link.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QUrl>

namespace quorlux {

QString LinkErrorText(int code) {
  switch (code) {
    case 0: return "The operating system is out\nof memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied\naccess to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).";
    case 26: return "A sharing violation occurred. ";
    case 27: return "The filename association is\nincomplete or invalid.";
    case 28: return "The DDE transaction could not\nbe completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
    case 31: return "There is no application associated\nwith the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return QString("Unknown Error (%1) occurred.").arg(code);
  }
}

int OpenUrlWithDesktop(const QString& url) {
  QUrl u = QUrl::fromUserInput(url);
  if (!u.isValid()) return 2;
  if (QDesktopServices::openUrl(u)) return 0;
  for (const char* browser : {"x-www-browser", "sensible-browser"})
    if (QProcess::startDetached(browser, {u.toString()})) return 0;
  return 31;  // nothing handles this kind of link
}

HyperLink::HyperLink(QWidget* parent) : QLabel(parent), opener_(OpenUrlWithDesktop) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  Recolour();
}

void HyperLink::SetUrl(const QString& url) {
  url_ = url;
  if (text().isEmpty()) setText(url);
  if (style_ & kToolTip) setToolTip(url);
  if (style_ & kAdjustToText) adjustSize();
}

void HyperLink::SetStyle(int bits) {
  style_ = bits;
  Recolour();
}

void HyperLink::Recolour() {
  QColor c = visited_ ? QColor(128, 0, 128) : QColor(0, 0, 255);
  if (hovering_ && (style_ & kHover)) c = QColor(255, 0, 0);
  else if (focused_) c = QColor(0, 128, 128);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, c);
  setPalette(pal);
  QFont f = font();
  f.setUnderline(style_ & kUnderline);
  setFont(f);
}

void HyperLink::Open() {
  int code = opener_ ? opener_(url_) : 31;
  if (code != 0) {
    QApplication::beep();
    QString message = "Can't open link:\n\n" + LinkErrorText(code);
    emit OpenFailed(message);
    QMessageBox::warning(this, windowTitle(), message);
    return;
  }
  visited_ = true;
  Recolour();
}

void HyperLink::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Open();
}

void HyperLink::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) Open();
  else QLabel::keyPressEvent(e);
}

void HyperLink::enterEvent(QEnterEvent*) { hovering_ = true; Recolour(); }
void HyperLink::leaveEvent(QEvent*) { hovering_ = false; Recolour(); }
void HyperLink::focusInEvent(QFocusEvent*) { focused_ = true; Recolour(); }
void HyperLink::focusOutEvent(QFocusEvent*) { focused_ = false; Recolour(); }

}  // namespace quorlux
