#pragma once
// The tool option panels shown under the command bar, one per tool, and the
// slider pop-up opened from their width and transparency buttons. Panels
// only call the canvas setters of slot 0 and update the settings the pen,
// shape and fill panels share (line width 1..40, opacity 0..1 shown as a
// transparency percentage). GUI thread only.

#include "canvas/whiteboard.h"
#include "ui/bitmap_slider.h"
#include "ui/colour_button.h"
#include "ui/menu_tips.h"
#include "ui/skin_combo.h"
#include "ui/sprite_button.h"
#include "ui/transparent_label.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QWidget>
#include <functional>

namespace quorlux {

struct SharedToolSettings {
  int32_t width = 2;     // pixels, 1..40
  float opacity = 1.0f;  // 0..1
  int Transparency() const;  // (1 - opacity) * 100, rounded
};

// Asks the user for a colour; replaceable so tests need no dialog.
using ColourChooser = std::function<bool(Colour preset, Colour& chosen)>;
ColourChooser DefaultColourChooser();

class SliderPopup : public QWidget {
  Q_OBJECT
 public:
  SliderPopup(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent = nullptr);
  // Range 100 marks a transparency slider, 40 a width slider. `edit` gets the
  // value's text (its change handler applies it).
  void Open(int range, int value, QLineEdit* edit, QPoint globalTopLeft);
  // Applies a slider value as a drag does.
  void SetValue(int value);
  BitmapSlider& Slider() { return *slider_; }

 private:
  Whiteboard& canvas_;
  SharedToolSettings& shared_;
  BitmapSlider* slider_;
  QLineEdit* edit_ = nullptr;
  bool transparency_ = false;
};

class OptionPanel : public QWidget {
  Q_OBJECT
 public:
  OptionPanel(const QString& title, Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent);
  // Copies the shared width and opacity into the panel's edits (the pen,
  // shape and fill tool buttons do this when chosen).
  virtual void LoadShared() {}
  void SetColourChooser(ColourChooser c) { chooser_ = std::move(c); }

 protected:
  void paintEvent(QPaintEvent*) override;
  TransparentLabel* Label(const QString& text, int x, int width = 40);
  QLineEdit* Edit(const QString& text, int x);
  SpriteButton* DropButton(int x, int id);
  ColourButton* AddColourButton(int x);
  bool ChooseColour(Colour preset, Colour& chosen) { return chooser_(preset, chosen); }
  void OpenSlider(int range, int value, QLineEdit* edit, int dx);

 public:
  // The slider pop-up once a width or transparency button opened it.
  SliderPopup* SliderWindow() const { return slider_; }

 protected:

  Whiteboard& canvas_;
  SharedToolSettings& shared_;
  SliderPopup* slider_ = nullptr;
  ColourChooser chooser_;
  bool initialising_ = true;
};

// Width edit: clamps to 1..40. Transparency edit: clamps to 0..100.
class PenPanel : public OptionPanel {
  Q_OBJECT
 public:
  PenPanel(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent);
  void LoadShared() override;
  // A style menu command (38, 39, 40, 41, 31, 45, 43 and the unlisted ones).
  void OnStyleCommand(int command);
  // Shows a style's name (the pen button's cycle) and its picture.
  void ShowStyleName(int style, const QString& name);
  QString StyleName() const { return styleName_->text(); }
  QLineEdit* WidthEdit() const { return width_; }
  QLineEdit* TransparencyEdit() const { return transparency_; }
  QMenu* StyleMenu() const { return menu_; }
  ColourButton* ColourBtn() const { return colour_; }

 private:
  QLabel* stylePicture_;
  QLabel* styleName_;
  QLineEdit* width_;
  QLineEdit* transparency_;
  ColourButton* colour_;
  QMenu* menu_;
};

class ShapePanel : public OptionPanel {
  Q_OBJECT
 public:
  ShapePanel(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent);
  void LoadShared() override;
  void ChooseKind(int kind);
  QLineEdit* WidthEdit() const { return width_; }
  QLineEdit* TransparencyEdit() const { return transparency_; }
  SpriteButton* KindButton(int kind) const;
  ColourButton* ColourBtn() const { return colour_; }

 private:
  SpriteButton* kinds_[4];  // by kind
  QLineEdit* width_;
  QLineEdit* transparency_;
  ColourButton* colour_;
};

class StampPanel : public OptionPanel {
  Q_OBJECT
 public:
  StampPanel(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent);
  void OnStampCommand(int command);  // 10001..10006
  QString StampName() const { return name_->text(); }
  QMenu* StampMenu() const { return menu_; }

 private:
  QLabel* name_;
  QMenu* menu_;
  MenuTips* tips_;
};

class EraserPanel : public OptionPanel {
  Q_OBJECT
 public:
  EraserPanel(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent);
  void ChooseSize(int index);
  SpriteButton* SizeButton(int index) const { return sizes_[index]; }

 private:
  SpriteButton* sizes_[4];
};

class TextPanel : public OptionPanel {
  Q_OBJECT
 public:
  TextPanel(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent);
  SkinCombo* Faces() const { return faces_; }
  SkinCombo* Sizes() const { return sizes_; }
  void OnColour();
  ColourButton* ColourBtn() const { return colour_; }
  // The projector mode: on, a text size still at the default becomes the
  // projector size ("24"); off, a projector size it set goes back.
  void UseProjectorSize(bool on);

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void Apply();
  bool projectorSize_ = false;
  SkinCombo* faces_;
  SkinCombo* sizes_;
  ColourButton* colour_;
  TextStyle style_;
};

class PaintBucket : public OptionPanel {
  Q_OBJECT
 public:
  PaintBucket(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent);
  void LoadShared() override;
  QLineEdit* TransparencyEdit() const { return transparency_; }
  void OnColour();

 protected:
  void keyPressEvent(QKeyEvent*) override;

 private:
  QLineEdit* transparency_;
  ColourButton* colour_;
};

class ArrowPanel : public OptionPanel {
  Q_OBJECT
 public:
  ArrowPanel(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent);
};

}  // namespace quorlux
