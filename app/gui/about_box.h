#pragma once
// AboutBox: the About box. A fixed-size dialog framed by the skin
// "UserSkin/GoldenAutumn/AboutDlg/AboutDlg.ini" (the system frame stays when
// the skin does not load), with the product and version lines, the about
// text, a link to the help page and the "确定" button drawn from the skin's
// Enter.bmp. Return and Enter press "确定", Escape closes. GUI thread only.

#include "ui/hyper_link.h"
#include "ui/skin_window.h"
#include "ui/sprite_button.h"

#include <QDialog>

namespace quorlux {

inline constexpr const char* kAboutSkin = "UserSkin/GoldenAutumn/AboutDlg/AboutDlg.ini";

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(QWidget* parent = nullptr);

  SkinWindow& Skin() { return *skin_; }
  SpriteButton* OkButton() const { return ok_; }
  HyperLink* Link() const { return link_; }

 protected:
  void keyPressEvent(QKeyEvent*) override;

 private:
  SkinWindow* skin_;
  SpriteButton* ok_;
  HyperLink* link_;
};

}  // namespace quorlux
