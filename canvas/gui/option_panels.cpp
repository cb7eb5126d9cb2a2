/*
 * Builds the tool option strips shown above the canvas (pen, shape, stamp, eraser, text, fill and
 * select) and the slider pop-up they share. Each panel is an OptionPanel with its parts at fixed
 * pixel positions. Its edits, drop buttons, menus and colour button write straight into the
 * Whiteboard's setters. Width and opacity live in one SharedToolSettings object shared by the
 * panels and the pop-up, and a panel's LoadShared copies those values back into its edits. Signal
 * handlers check initialising_, which each constructor clears as its last step, so changes made
 * while building a panel do not reach the canvas.
 */
#include "canvas/gui/option_panels.h"

#include "drawing/pen_style.h"
#include "drawing/stamp_image.h"
#include "ui/sprite_atlas.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QProxyStyle>
#include <cmath>

namespace quorlux {

int SharedToolSettings::Transparency() const {
  // Opacity is turned into a whole transparency percentage. For example, opacity 0.25 gives 75 and
  // opacity 1 gives 0.
  return static_cast<int>(std::lround((1.0 - opacity) * 100.0));
}

ColourChooser DefaultColourChooser() {
  return [](Colour preset, Colour& chosen) {
    // A cancelled dialog gives an invalid colour, which is reported as false with `chosen` left
    // untouched.
    QColor c = QColorDialog::getColor(ToQColor(preset), nullptr, "颜色");
    if (!c.isValid()) return false;
    chosen = FromQColor(c);
    return true;
  };
}

// The integer an edit holds. An empty edit, or one holding anything but a
// number, reads as 0 instead of being refused: the caller clamps every value
// into its range anyway, so half-typed input never blocks the user.
static int EditValue(const QLineEdit* e) { return e->text().trimmed().toInt(); }

// ------------------------------------------------------------------ slider pop-up

SliderPopup::SliderPopup(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), canvas_(canvas), shared_(shared),
      slider_(new BitmapSlider(this)) {
  resize(90, 30);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kBarColour);
  setPalette(pal);
  // The channel bitmap is 100 wide; the pop-up holds 86. Positions are
  // computed over the channel's length, so the channel itself is narrowed
  // (never the widget alone, which would cut the thumb off near the maximum).
  QPixmap channel(ResourceFile("bitmaps/202_slider_channel.png"));
  // The channel is narrowed only when it is wider than 86. A null channel is passed on as it is.
  if (!channel.isNull() && channel.width() > 86)
    channel = channel.scaled(86, channel.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  slider_->SetChannel(channel);
  QPixmap thumb = KeyedPixmap(ResourceFile("bitmaps/203_slider_thumb.png"), qRgb(252, 254, 252));
  slider_->SetThumb(thumb, thumb);
  // A slider whose width is outside 20..86 is forced to 86 x 20, then centred in the 90 x 30
  // pop-up.
  if (slider_->width() > 86 || slider_->width() < 20) slider_->resize(86, 20);
  slider_->move((90 - slider_->width()) / 2, (30 - slider_->height()) / 2);
  // Both the live drag and the final move apply the value, so the canvas follows the thumb while
  // it is dragged.
  connect(slider_, &BitmapSlider::Dragging, this, [this](int, int v) { SetValue(v); });
  connect(slider_, &BitmapSlider::Moved, this, [this](int, int v) { SetValue(v); });
}

void SliderPopup::Open(int range, int value, QLineEdit* edit, QPoint globalTopLeft) {
  // A range of 100 marks the transparency slider; any other range edits the width.
  transparency_ = range == 100;
  edit_ = edit;
  slider_->SetRange(0, range);
  slider_->SetPos(value);
  move(globalTopLeft);
  show();
  slider_->setFocus();
}

void SliderPopup::SetValue(int value) {
  if (transparency_) {
    // A thumb at 30 gives opacity 0.7.
    shared_.opacity = 1.0f - static_cast<float>(value) / 100.0f;
  } else {
    // A width of 0 is raised to 1, and the edit then shows 1.
    if (value == 0) value = 1;
    shared_.width = value;
  }
  // The line width is pushed in both modes. In transparency mode the opacity reaches the canvas
  // through the edit's textChanged handler, which the setText below fires when the text changes.
  canvas_.SetLineWidth(shared_.width);
  // edit_ is null until Open has run.
  if (edit_) edit_->setText(QString::number(value));
}

// ------------------------------------------------------------------ common panel parts

OptionPanel::OptionPanel(const QString& title, Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent)
    : QWidget(parent), canvas_(canvas), shared_(shared), chooser_(DefaultColourChooser()) {
  resize(600, 33);
  // The bold title sits at x 8 and is 36 wide.
  TransparentLabel* t = Label(title, 8, 36);
  QFont f = t->font();
  f.setBold(true);
  t->setFont(f);
  t->SetTextColour(kInkColour);
}

void OptionPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QPixmap strip = SpritePiece(QRect(0, 560, 8, 33));
  // The atlas strip is stretched over the whole panel. Without it, the panel gets a plain bar with
  // a one-pixel line at the bottom.
  if (!strip.isNull()) {
    p.drawPixmap(rect(), strip);
  } else {
    p.fillRect(rect(), kBarColour);
    p.fillRect(0, height() - 1, width(), 1, kBarLineColour);
  }
}

TransparentLabel* OptionPanel::Label(const QString& text, int x, int width) {
  auto* l = new TransparentLabel(text, this);
  // Every label, edit and drop button sits at y 6 so that they line up on the 33-pixel strip.
  l->setGeometry(x, 6, width, 20);
  return l;
}

QLineEdit* OptionPanel::Edit(const QString& text, int x) {
  auto* e = new QLineEdit(text, this);
  e->setGeometry(x, 6, 32, 20);
  e->setAlignment(Qt::AlignCenter);
  e->setStyleSheet("QLineEdit { border: 1px solid rgb(169,188,230); background: white; padding: 0px; }");
  return e;
}

SpriteButton* OptionPanel::DropButton(int x, int id) {
  auto* b = new SpriteButton(this, id);
  b->setText("▾");
  b->SetSpriteImages(0, 800, 16, 20);
  b->move(x, 6);
  return b;
}

ColourButton* OptionPanel::AddColourButton(int x) {
  auto* b = new ColourButton(this);
  b->move(x, 6);
  return b;
}

void OptionPanel::OpenSlider(int range, int value, QLineEdit* edit, int dx) {
  // The pop-up is created on first use and kept. It opens 30 pixels down, at panel offset dx, on
  // screen coordinates.
  if (!slider_) slider_ = new SliderPopup(canvas_, shared_, this);
  slider_->Open(range, value, edit, mapToGlobal(QPoint(dx, 30)));
}

// Applies a width edit: clamped to 1..40; `rewrite` puts the clamped value back.
static void ApplyWidth(QLineEdit* e, bool rewrite, SharedToolSettings& shared, Whiteboard& canvas) {
  // For example, "55" is clamped to 40, and "" or "abc" read as 0, which becomes 1.
  int v = EditValue(e);
  int clamped = std::clamp(v, 1, 40);
  // With `rewrite`, setText fires textChanged again; that second pass finds the text already in
  // range and only applies the value.
  if (rewrite && clamped != v) e->setText(QString::number(clamped));  // re-enters with the clamped text
  shared.width = clamped;
  canvas.SetLineWidth(clamped);
}

static void ApplyTransparency(QLineEdit* e, bool rewrite, SharedToolSettings& shared, Whiteboard& canvas) {
  int t = EditValue(e);
  int clamped = std::clamp(t, 0, 100);
  if (rewrite && clamped != t) e->setText(QString::number(clamped));
  // For example, a transparency of 30 gives opacity 0.7.
  shared.opacity = 1.0f - static_cast<float>(clamped) / 100.0f;
  canvas.SetOpacity(shared.opacity);
}

// ------------------------------------------------------------------ pen

namespace {
// Pairs a menu command id with the pen style number it selects.
struct StyleCommand {
  int command;
  int style;
};
// The menu's entries in their order, then the commands the menu does not list.
constexpr StyleCommand kListedStyles[] = {{38, 0}, {41, 3}, {39, 1}, {40, 2}, {31, 14}, {45, 15}, {43, 17}};
// These commands are reached only through OnStyleCommand, and StylePicture gives them no picture.
constexpr StyleCommand kOtherStyles[] = {{19, 4},  {22, 5},  {23, 6},  {24, 7},  {30, 8}, {28, 9},
                                         {29, 10}, {27, 11}, {26, 12}, {25, 13}, {42, 18}};
constexpr int kStylePictureWidth = 48;

// The picture of a listed style: the atlas rows at (700, 18 * n), 48 x 16,
// in the menu's order. Null for the styles the menu does not list.
QPixmap StylePicture(int style) {
  for (std::size_t n = 0; n < std::size(kListedStyles); ++n)
    if (kListedStyles[n].style == style)
      return SpritePiece(QRect(700, 18 * static_cast<int>(n), kStylePictureWidth, 16));
  return {};
}

class MenuPictureStyle : public QProxyStyle {
 public:
  explicit MenuPictureStyle(int iconSize) : iconSize_(iconSize) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // Only the small icon size is overridden; every other metric comes from the base style.
    if (metric == PM_SmallIconSize) return iconSize_;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  int iconSize_;
};
}  // namespace

PenPanel::PenPanel(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent)
    : OptionPanel("画笔", canvas, shared, parent) {
  Label("颜色：", 48);
  colour_ = AddColourButton(88);
  colour_->SetColour(canvas.BaseColour());
  Label("线型：", 122);
  stylePicture_ = new QLabel(this);
  stylePicture_->setGeometry(158, 8, 48, 16);
  // The first picture shows drawer slot 0's pen style.
  stylePicture_->setPixmap(StylePicture(canvas.Drawer(0).penStyle));
  Label("样式：", 210);
  styleName_ = Label("手画线", 246, 50);
  SpriteButton* styleBtn = DropButton(298, 1033);
  styleBtn->setToolTip("样式");
  Label("线宽：", 322);
  width_ = Edit("2", 358);
  SpriteButton* widthBtn = DropButton(392, 1079);
  Label("透明：", 416);
  transparency_ = Edit("0", 452);
  SpriteButton* transBtn = DropButton(486, 1206);

  menu_ = new QMenu(this);
  // Menus draw icons in a square of the style's small icon size (16): the
  // 48 x 16 line pictures would shrink to a third. This menu's icon size is
  // the pictures' width.
  auto* pictureStyle = new MenuPictureStyle(kStylePictureWidth);
  // The style is parented to the menu so that it is deleted with the menu; setStyle does not take
  // ownership.
  pictureStyle->setParent(menu_);
  menu_->setStyle(pictureStyle);
  for (const StyleCommand& s : kListedStyles) {
    // The style name is a UTF-8 view, converted with its explicit size.
    QAction* a = menu_->addAction(QString::fromUtf8(PenStyleName(s.style).data(), PenStyleName(s.style).size()));
    // The command id travels in the action's data and is read back by the triggered handler.
    a->setData(s.command);
    QPixmap pic = StylePicture(s.style);
    if (!pic.isNull()) a->setIcon(QIcon(pic));
  }
  connect(menu_, &QMenu::triggered, this, [this](QAction* a) { OnStyleCommand(a->data().toInt()); });
  connect(styleBtn, &QAbstractButton::clicked, this,
          [this] { menu_->popup(mapToGlobal(QPoint(185, 30))); });

  connect(colour_, &QAbstractButton::clicked, this, [this] {
    Colour c;
    // A cancelled dialog leaves both the button and the canvas unchanged.
    if (!ChooseColour(canvas_.BaseColour(), c)) return;
    colour_->SetColour(c);
    canvas_.SetBaseColour(c);
  });
  connect(width_, &QLineEdit::textChanged, this, [this] {
    if (!initialising_) ApplyWidth(width_, true, shared_, canvas_);
  });
  connect(transparency_, &QLineEdit::textChanged, this, [this] {
    if (!initialising_) ApplyTransparency(transparency_, true, shared_, canvas_);
  });
  // The width slider runs 0..40 and the transparency slider 0..100, each opened at the shared
  // value.
  connect(widthBtn, &QAbstractButton::clicked, this, [this] { OpenSlider(40, shared_.width, width_, 300); });
  connect(transBtn, &QAbstractButton::clicked, this,
          [this] { OpenSlider(100, shared_.Transparency(), transparency_, 410); });
  initialising_ = false;
}

void PenPanel::LoadShared() {
  colour_->SetColour(canvas_.BaseColour());
  width_->setText(QString::number(shared_.width));
  transparency_->setText(QString::number(shared_.Transparency()));
  // setText does not signal when the text is unchanged: push the values anyway.
  ApplyWidth(width_, true, shared_, canvas_);
  ApplyTransparency(transparency_, true, shared_, canvas_);
}

void PenPanel::ShowStyleName(int style, const QString& name) {
  styleName_->setText(name);
  stylePicture_->setPixmap(StylePicture(style));
}

void PenPanel::OnStyleCommand(int command) {
  auto apply = [this](int style) {
    std::string_view name = PenStyleName(style);
    styleName_->setText(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    stylePicture_->setPixmap(StylePicture(style));
    canvas_.SetPenStyle(style);
  };
  // Listed styles are searched first, then the others. An unknown command changes nothing.
  for (const StyleCommand& s : kListedStyles)
    if (s.command == command) return apply(s.style);
  for (const StyleCommand& s : kOtherStyles)
    if (s.command == command) return apply(s.style);
}

// ------------------------------------------------------------------ shape

ShapePanel::ShapePanel(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent)
    : OptionPanel("图形", canvas, shared, parent) {
  Label("颜色：", 48);
  colour_ = AddColourButton(88);
  colour_->SetColour(canvas.BaseColour());
  Label("样式：", 122);
  // Left to right: rectangle, ellipse, circle, polygon.
  const struct { int id, kind, spriteY; const char* tip; } buttons[] = {
      {1090, kShapeRectangle, 600, "矩形"}, {1092, kShapeEllipse, 622, "椭圆"},
      {1091, kShapeCircle, 644, "圆"},      {1093, kShapePolygon, 666, "多边形"}};
  int x = 160;
  for (const auto& b : buttons) {
    auto* btn = new SpriteButton(this, b.id);
    btn->SetSpriteImages(0, b.spriteY, 24, 22);
    // Each button's text is the first character of its tooltip.
    btn->setText(QString::fromUtf8(b.tip).left(1));
    btn->setToolTip(QString::fromUtf8(b.tip));
    btn->move(x, 5);
    x += 26;
    // ChooseKind walks indexes 0..3, so the four kind constants serve as indexes into kinds_.
    kinds_[b.kind] = btn;
    int kind = b.kind;
    connect(btn, &QAbstractButton::clicked, this, [this, kind] { ChooseKind(kind); });
  }
  kinds_[kShapeRectangle]->SetSelected(true);
  Label("线宽：", 270);
  width_ = Edit("1", 306);
  SpriteButton* widthBtn = DropButton(340, 1079);
  Label("透明：", 375);
  transparency_ = Edit("0", 411);
  SpriteButton* transBtn = DropButton(445, 1206);

  connect(colour_, &QAbstractButton::clicked, this, [this] {
    Colour c;
    if (!ChooseColour(canvas_.BaseColour(), c)) return;
    colour_->SetColour(c);
    canvas_.SetBaseColour(c);
  });
  // The shape panel applies the clamped values but leaves the text as typed.
  connect(width_, &QLineEdit::textChanged, this, [this] {
    if (!initialising_) ApplyWidth(width_, false, shared_, canvas_);
  });
  connect(transparency_, &QLineEdit::textChanged, this, [this] {
    if (!initialising_) ApplyTransparency(transparency_, false, shared_, canvas_);
  });
  connect(widthBtn, &QAbstractButton::clicked, this, [this] { OpenSlider(40, shared_.width, width_, 320); });
  connect(transBtn, &QAbstractButton::clicked, this,
          [this] { OpenSlider(100, shared_.Transparency(), transparency_, 440); });
  initialising_ = false;
}

SpriteButton* ShapePanel::KindButton(int kind) const { return kinds_[kind]; }

void ShapePanel::ChooseKind(int kind) {
  for (int k = 0; k < 4; ++k) kinds_[k]->SetSelected(k == kind);
  canvas_.SetShapeKind(kind);
}

void ShapePanel::LoadShared() {
  colour_->SetColour(canvas_.BaseColour());
  width_->setText(QString::number(shared_.width));
  transparency_->setText(QString::number(shared_.Transparency()));
  // These calls push the values even when setText did not signal, leaving the edit text as set.
  ApplyWidth(width_, false, shared_, canvas_);
  ApplyTransparency(transparency_, false, shared_, canvas_);
}

// ------------------------------------------------------------------ stamp

StampPanel::StampPanel(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent)
    : OptionPanel("图章", canvas, shared, parent), tips_(new MenuTips(this)) {
  Label("样式：", 48);
  name_ = Label(QString::fromUtf8(quorlux::StampName(0)), 86, 44);
  SpriteButton* drop = DropButton(132, 1041);
  menu_ = new QMenu(this);
  std::vector<MenuPreview> previews;
  for (int i = 0; i < 6; ++i) {
    QAction* a = menu_->addAction(QString::fromUtf8(quorlux::StampName(i)));
    a->setData(10001 + i);
    // Entry i carries command 10001 + i. The same pairs go into the tips table, each with a 50 x
    // 50 size.
    QPixmap pic = KeyedPixmap(ResourceFile(QString("stamp/%1.bmp").arg(i)), 0xFF0000FF);
    if (!pic.isNull()) a->setIcon(QIcon(pic));
    previews.push_back({10001 + i, i, 50, 50});
  }
  menu_->setStyleSheet("QMenu::icon { width: 32px; height: 32px; }");
  tips_->SetTable(previews);
  tips_->Install(menu_);
  connect(menu_, &QMenu::triggered, this, [this](QAction* a) { OnStampCommand(a->data().toInt()); });
  connect(drop, &QAbstractButton::clicked, this, [this] { menu_->popup(mapToGlobal(QPoint(111, 30))); });
  initialising_ = false;
}

void StampPanel::OnStampCommand(int command) {
  int n = command - 10001;
  // Commands outside 10001..10006 are ignored.
  if (n < 0 || n > 5) return;
  name_->setText(QString::fromUtf8(quorlux::StampName(n)));
  canvas_.SetStampNumber(n);
}

// ------------------------------------------------------------------ eraser

EraserPanel::EraserPanel(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent)
    : OptionPanel("擦除", canvas, shared, parent) {
  Label("大小：", 48);
  const char* tips[] = {"8 像素", "32 像素", "64 像素", "128 像素"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new SpriteButton(this, 1077 + i);
    b->SetSpriteImages(0, 700 + 22 * i, 24, 22);
    b->setText(QString::number(i + 1));
    b->setToolTip(QString::fromUtf8(tips[i]));
    b->move(88 + 26 * i, 5);
    sizes_[i] = b;
    connect(b, &QAbstractButton::clicked, this, [this, i] { ChooseSize(i); });
  }
  // The first selection follows drawer slot 0's eraser size index.
  sizes_[canvas.Drawer(0).eraserSizeIndex]->SetSelected(true);
  initialising_ = false;
}

void EraserPanel::ChooseSize(int index) {
  for (int i = 0; i < 4; ++i) sizes_[i]->SetSelected(i == index);
  canvas_.SetEraserSizeIndex(index);
}

// ------------------------------------------------------------------ text

namespace {
struct SizeItem {
  const char* text;
  int height;
};
// The size the projector mode starts text at (when the default is chosen).
constexpr const char* kProjectorSizeText = "24";
// Each entry holds the text shown in the combo and the text height it selects. The labels and
// heights differ: " 9" selects 14, and "64" selects 60.
constexpr SizeItem kSizes[] = {{" 9", 14}, {"12", 16}, {"16", 18}, {"24", 24}, {"32", 36}, {"48", 48}, {"64", 60}};
}  // namespace

TextPanel::TextPanel(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent)
    : OptionPanel("文字", canvas, shared, parent) {
  style_.face = "宋体";
  style_.height = 14;
  style_.colour = 0x000000FF;
  Label("颜色：", 48);
  colour_ = AddColourButton(88);
  colour_->SetColour(style_.colour);
  Label("字体：", 122);
  faces_ = new SkinCombo(this);
  faces_->SetSpriteSource({219, 0});
  // The combo shows 楷体, but the style stores 楷体_GB2312 for it.
  faces_->addItems({"黑体", "楷体", "宋体"});  // sorted
  faces_->setGeometry(160, 5, 80, 22);
  Label("尺寸：", 255);
  sizes_ = new SkinCombo(this);
  sizes_->SetSpriteSource({219, 0});
  for (const SizeItem& s : kSizes) sizes_->addItem(s.text, s.height);
  sizes_->setGeometry(293, 5, 56, 22);
  // These are set before the handlers are connected. The style reaches the canvas once, at the end
  // of the constructor.
  faces_->setCurrentText("宋体");
  sizes_->setCurrentIndex(0);
  connect(faces_, &QComboBox::currentTextChanged, this, [this](const QString& f) {
    style_.face = f == "楷体" ? "楷体_GB2312" : f.toStdString();
    Apply();
  });
  connect(sizes_, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i < 0) return;
    // The height comes from the item's data, not from its text.
    style_.height = sizes_->itemData(i).toInt();
    Apply();
  });
  connect(colour_, &QAbstractButton::clicked, this, &TextPanel::OnColour);
  initialising_ = false;
  canvas_.SetTextStyle(style_);
}

void TextPanel::OnColour() {
  Colour c;
  if (!ChooseColour(style_.colour, c)) return;
  colour_->SetColour(c);
  style_.colour = c;
  // Choosing a text colour also changes the base colour used by the pen and shape panels.
  canvas_.SetBaseColour(c);  // the pen and shape panels share it
  Apply();
}

void TextPanel::Apply() {
  if (!initialising_) canvas_.SetTextStyle(style_);
}

void TextPanel::UseProjectorSize(bool on) {
  // The normal size is index 0 (" 9"). The projector size is found by its text, which is index 3
  // in kSizes.
  const int normal = 0, projector = sizes_->findText(kProjectorSizeText);
  // The projector size is chosen only when the size is still the default. projectorSize_ remembers
  // that choice, so turning the mode off goes back to index 0 only when the size is still the
  // projector's.
  if (on && sizes_->currentIndex() == normal) {
    sizes_->setCurrentIndex(projector);
    projectorSize_ = true;
  } else if (!on) {
    if (projectorSize_ && sizes_->currentIndex() == projector) sizes_->setCurrentIndex(normal);
    projectorSize_ = false;
  }
}

void TextPanel::showEvent(QShowEvent* e) {
  // The button is repainted from the panel's own text colour each time the panel is shown.
  colour_->SetColour(style_.colour);
  OptionPanel::showEvent(e);
}

// ------------------------------------------------------------------ fill

PaintBucket::PaintBucket(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent)
    : OptionPanel("填充", canvas, shared, parent) {
  Label("颜色：", 48);
  colour_ = AddColourButton(88);
  // The fill colour is kept apart from the base colour that the pen, shape and text panels share.
  colour_->SetColour(canvas.FillColour());
  Label("透明：", 122);
  transparency_ = Edit("0", 158);
  SpriteButton* drop = DropButton(192, 1079);
  connect(colour_, &QAbstractButton::clicked, this, &PaintBucket::OnColour);
  connect(transparency_, &QLineEdit::textChanged, this, [this] {
    if (!initialising_) ApplyTransparency(transparency_, true, shared_, canvas_);
  });
  // Enter applies the edit again even when the text has not changed, which textChanged alone would
  // miss.
  connect(transparency_, &QLineEdit::returnPressed, this,
          [this] { ApplyTransparency(transparency_, true, shared_, canvas_); });
  connect(drop, &QAbstractButton::clicked, this,
          [this] { OpenSlider(100, shared_.Transparency(), transparency_, 185); });
  initialising_ = false;
}

void PaintBucket::OnColour() {
  Colour c;
  if (!ChooseColour(canvas_.FillColour(), c)) return;
  colour_->SetColour(c);
  canvas_.SetFillColour(c);
}

void PaintBucket::LoadShared() {
  transparency_->setText(QString::number(shared_.Transparency()));
  ApplyTransparency(transparency_, true, shared_, canvas_);
}

void PaintBucket::keyPressEvent(QKeyEvent* e) {
  // Enter, Esc and Space never close or trigger anything in the panel.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Space || e->key() == Qt::Key_Return ||
      e->key() == Qt::Key_Enter) {
    // The key is accepted, so it is not passed on to the parent widgets.
    e->accept();
    return;
  }
  OptionPanel::keyPressEvent(e);
}

// ------------------------------------------------------------------ select

ArrowPanel::ArrowPanel(Whiteboard& canvas, SharedToolSettings& shared, QWidget* parent)
    : OptionPanel("选择", canvas, shared, parent) {
  // The select panel holds only this hint and has no settings.
  auto* hint = new TransparentLabel("点选图片可拖动，点选文字可再次编辑", this);
  hint->setGeometry(48, 6, 320, 20);
  hint->SetTextColour(QColor(91, 107, 147));
  initialising_ = false;
}

}  // namespace quorlux
