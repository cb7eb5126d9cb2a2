#pragma once
// HyperLink: a text that opens a URL when clicked (or on Return while
// focused). Link, visited, hover and focus colours; hand cursor. Opening
// tries the desktop's handler first, then the web browser programs; when all
// fail it beeps and shows "Can't open link:" with the reason.

#include <QLabel>
#include <QUrl>
#include <functional>

namespace quorlux {

// The reason text for a failure code (codes as the classic shell returned
// them: 0, 2, 3, 5, 8, 11, 26-32; anything else "Unknown Error (%d) occurred.").
QString LinkErrorText(int code);

class HyperLink : public QLabel {
  Q_OBJECT
 public:
  enum Style { kUnderline = 1, kHover = 2, kAdjustToText = 4, kToolTip = 8 };
  explicit HyperLink(QWidget* parent = nullptr);

  void SetUrl(const QString& url);
  QString Url() const { return url_; }
  void SetStyle(int bits);
  bool Visited() const { return visited_; }

  // Opens the URL; returns 0 on success or a failure code. Replaceable for
  // tests; without one the link opens through OpenUrlReporting.
  using Opener = std::function<int(const QString& url)>;
  void SetOpener(Opener opener) { opener_ = std::move(opener); }
  // Opens the link as a click does (error box on failure).
  void Open();

 signals:
  void OpenFailed(const QString& message);

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void Recolour();
  void Fail(int code);

  QString url_;
  int style_ = kUnderline | kHover | kAdjustToText | kToolTip;
  bool visited_ = false, hovering_ = false, focused_ = false;
  Opener opener_;
};

// Opens `url` (a web address or a local file) with xdg-open, else
// x-www-browser, else sensible-browser, without blocking. Those programs tell
// failure only by their exit status, so `failed` runs later, on the GUI
// thread, with a failure code for LinkErrorText (2: no such file, 31: no
// program for it), and only while `context` lives. Their output is dropped.
void OpenUrlReporting(const QString& url, QObject* context, std::function<void(int code)> failed);
// While set, OpenUrlReporting hands every link here instead of starting a
// program (tests see what would be opened; null restores the programs).
void CatchLinks(std::function<void(const QUrl&)> catcher);
// The beep and the warning box "Can't open link:" with the reason.
void ShowLinkFailure(QWidget* parent, int code);

}  // namespace quorlux
