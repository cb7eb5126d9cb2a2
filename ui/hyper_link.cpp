/*
 * Opens links without blocking and reports failures as codes that LinkErrorText turns into
 * messages. OpenUrlReporting first hands the URL to the catcher when one is set, then fails at
 * once on an invalid URL or a missing local file. Otherwise it starts a self-deleting LinkOpening,
 * which tries each program in turn and calls back only after the last one fails. HyperLink is a
 * label that recolours on hover, focus and visit. It opens its URL through an injected opener or
 * through OpenUrlReporting, and Fail reports any failure.
 */
#include "ui/hyper_link.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QUrl>

namespace quorlux {

// Maps a failure code to its message; any code without a case gets the generic text with the
// number.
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

namespace {

// One attempt to open a link: the desktop's opener, then the browser
// programs, each in turn. A program that exits with 0 or keeps running has
// opened it; one that cannot start or exits otherwise hands on to the next.
// The launchers only report failure by their exit code, often after the
// call returned, so the outcome arrives later. Deletes itself once decided
// (a browser that keeps running keeps it alive; it has no parent).
class LinkOpening : public QObject {
 public:
  LinkOpening(QUrl url, QObject* context, std::function<void(int)> failed)
      : url_(std::move(url)), context_(context), failed_(std::move(failed)) {}

  void Next() {
    if (programs_.isEmpty()) {
      // A file URL names a file that exists (checked first); so the
      // missing piece is the program for this kind of link.
      if (context_ && failed_) failed_(31);
      // deleteLater rather than delete, because this can run inside a QProcess signal handler of
      // this object.
      deleteLater();
      return;
    }
    const QString program = programs_.takeFirst();
    // The process is parented to this object, so it goes away with the attempt.
    auto* p = new QProcess(this);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError e) {
      // Only a failed start moves on here; a process that did start reports its end through
      // finished instead.
      if (e != QProcess::FailedToStart) return;
      p->deleteLater();
      Next();
    });
    connect(p, &QProcess::finished, this, [this, p](int code, QProcess::ExitStatus status) {
      p->deleteLater();
      // A clean zero exit ends the attempt, and any other exit or a crash tries the next program.
      if (status == QProcess::NormalExit && code == 0) deleteLater();
      else Next();
    });
    // A local file is passed as its path, anything else as the full URL text.
    p->start(program, {url_.isLocalFile() ? url_.toLocalFile() : url_.toString()});
  }

 private:
  QUrl url_;
  QPointer<QObject> context_;
  std::function<void(int)> failed_;
  // The programs are tried in this order; once the list is empty, every one has failed.
  QStringList programs_{"xdg-open", "x-www-browser", "sensible-browser"};
};

std::function<void(const QUrl&)>& LinkCatcher() {
  // A function-local static, so the catcher exists before its first use; every caller shares it.
  static std::function<void(const QUrl&)> catcher;
  return catcher;
}

}  // namespace

void CatchLinks(std::function<void(const QUrl&)> catcher) { LinkCatcher() = std::move(catcher); }

void OpenUrlReporting(const QString& url, QObject* context, std::function<void(int code)> failed) {
  // AssumeLocalFile makes ambiguous input such as a bare path a local file, so its existence can
  // be checked below.
  QUrl u = QUrl::fromUserInput(url, QString(), QUrl::AssumeLocalFile);
  if (LinkCatcher()) {
    LinkCatcher()(u);
    return;
  }
  // These failures are reported at once, on the calling path, with code 2.
  if (!u.isValid() || (u.isLocalFile() && !QFileInfo::exists(u.toLocalFile()))) {
    if (failed) failed(2);
    return;
  }
  (new LinkOpening(u, context, std::move(failed)))->Next();
}

void ShowLinkFailure(QWidget* parent, int code) {
  QApplication::beep();
  // With no parent, the box takes the program's name as its title.
  QMessageBox::warning(parent, parent ? parent->windowTitle() : QString("Quorlux"),
                       "Can't open link:\n\n" + LinkErrorText(code));
}

HyperLink::HyperLink(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_TranslucentBackground);
  // Applies the default colours and underline straight away.
  Recolour();
}

void HyperLink::SetUrl(const QString& url) {
  url_ = url;
  // An empty label shows the URL itself.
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
  // Hover turns the link red only with kHover and overrides the focus colour.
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
  if (!opener_) {
    // With OpenUrlReporting the outcome arrives later, so the link is marked visited at once and
    // Fail may run afterwards. The link is the callback's context, so the callback is skipped once
    // the link is gone.
    OpenUrlReporting(url_, this, [this](int code) { Fail(code); });
  } else if (int code = opener_(url_); code != 0) {
    Fail(code);
    return;
  }
  visited_ = true;
  Recolour();
}

void HyperLink::Fail(int code) {
  QApplication::beep();
  QString message = "Can't open link:\n\n" + LinkErrorText(code);
  emit OpenFailed(message);
  // The signal goes out before the modal box, so listeners get the message while the box is open.
  QMessageBox::warning(this, windowTitle(), message);
}

void HyperLink::mouseReleaseEvent(QMouseEvent* e) {
  // The link only opens if the release happens inside the label, so dragging off it before
  // releasing cancels.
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
