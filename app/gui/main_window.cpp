/*
 * Builds and runs the frameless main window: the canvas with its scroll bars, the tool column with
 * one option panel per tool, the command bar, the chat bar, the volume controls and a tray icon.
 * Every child's geometry comes from ComputeMainLayout, applied in ApplyLayout on each resize, with
 * the board narrowed to leave room for the roster panel. Button clicks, overflow-menu entries and
 * shortcut keys all end in OnCommand or SelectTool, which act on the Whiteboard returned by
 * Canvas(). Keys reach the window through an application-wide event filter. Closing asks about
 * unsaved drawing, discards the autosave and shuts the network down, once.
 */
#include "app/gui/main_window.h"
#include "app/gui/passphrase_dialog.h"

#include "app/autostart.h"
#include "app/gui/update_runner.h"
#include "app/settings.h"

#include "app/gui/about_box.h"
#include "app/gui/file_dialog_dates.h"
#include "base/log_file.h"
#include "base/paths.h"
#include "base/text_codec.h"
#include "chat/gui/chat_record_window.h"
#include "drawing/image_codec.h"
#include "ui/hyper_link.h"
#include "ui/interface_font.h"
#include "ui/sprite_atlas.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QStandardPaths>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <QValidator>

namespace quorlux {

namespace {

// Projector mode swaps these widths. Entering it raises 2 to 4 only while the width is still the
// default. Leaving it lowers 4 back to 2 only if projector mode made that change.
constexpr int kDefaultPenWidth = 2;
constexpr int kProjectorPenWidth = 4;
// The board never shrinks below this for the roster panel's room.
constexpr int kMinimumBoardWidth = 240;

// The chat input refuses any text that would not fit the chat record.
class ChatTextValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Runs on every edit. Returning Invalid makes the line reject the keystroke or paste as a whole,
  // so the input never holds text that FitsChatRecord refuses.
  State validate(QString& input, int&) const override {
    return FitsChatRecord(input.toStdString()) ? Acceptable : Invalid;
  }
};

// One entry of the tool column: the Whiteboard tool it selects, its button id, its artwork row in
// the sprite sheet (column 176, 26 x 23), the caption under the button and its tooltip.
struct ToolEntry {
  int tool;
  int id;
  int spriteY;
  const char* label;
  const char* tip;
};
// Top to bottom in the tool column.
constexpr ToolEntry kTools[] = {
    {kToolSelect, 1013, 261, "选择", "图形选择工具（A）"}, {kToolPen, 1006, 119, "画笔", "画笔工具（P）"},
    {kToolShape, 1009, 142, "图形", "形状工具（U）"},      {kToolText, 1010, 188, "文字", "文字输入工具（T）"},
    {kToolStamp, 1007, 165, "图章", "图章工具（R）"},      {kToolFill, 1008, 96, "填充", "填充工具（G）"},
    {kToolEraser, 1011, 73, "擦除", "橡皮擦工具（E）"},
};

struct CommandEntry {
  int id;
  int spriteY;
  const char* text;
  const char* tip;
};
// The order here only fixes the order of creation; ComputeMainLayout places the buttons. A null
// tip leaves the button without a tooltip, and the send-file tip is set later by SetSendFile.
constexpr CommandEntry kCommands[] = {
    {kCmdOpen, 760, "打开", "打开图片[Ctrl+O]"},   {kCmdSave, 790, "保存", "保存文件[Ctrl+S]"},
    {kCmdUndo, 820, "撤销", "撤消操作[Ctrl+Z]"},   {kCmdRedo, 850, "恢复", "恢复操作[Ctrl+Y]"},
    {kCmdCapture, 880, "抓屏", "截取屏幕[Ctrl+Q]"}, {kCmdReset, 910, "重置", "重置画布[Ctrl+X]"},
    {kCmdAbout, 940, "关于", nullptr},             {kCmdHelp, 970, "帮助", nullptr},
    {kCmdSendFile, 730, "传文件", nullptr},
};

QFont FrameFont() {
  QFont f = InterfaceFont();
  f.setPointSize(10);
  return f;
}

// Collects every installed PNG size into one icon, which the window and the tray both use, so each
// can be drawn at the size nearest its need.
QIcon AppIcon() {
  QIcon icon;
  for (int s : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(ResourceFile(QString("icons/hicolor/%1x%1/apps/quorlux.png").arg(s)));
  return icon;
}

}  // namespace

// The order of steps matters. BuildChildren creates the canvas that PictureSharing and the panels
// use. The page strip is built after the first size is known. layoutReady_ stays false until
// everything ApplyLayout touches exists, so a resize event before that point places nothing.
MainWindow::MainWindow(AppServices& services, UiPort& ui, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), services_(services), ui_(ui), saver_(this) {
  setWindowTitle(kMainTitle);
  setWindowIcon(AppIcon());
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 200);
  shared_.width = kDefaultPenWidth;
  shared_.opacity = 1.0f;
  BuildChildren();
  BuildTray();
  pictures_ = std::make_unique<PictureSharing>(Canvas(), services_.Drawing(), services_.Pictures(), ui_,
                                               &pictureDecoder_);
  // The decoder makes WakeFd readable when it has work to hand over, and Pump is then called on
  // the GUI thread each time.
  pictureNotifier_ = new QSocketNotifier(pictureDecoder_.WakeFd(), QSocketNotifier::Read, this);
  connect(pictureNotifier_, &QSocketNotifier::activated, this, [this] { pictureDecoder_.Pump(); });
  capture_ = new ScreenCapture(this);
  connect(capture_, &ScreenCapture::Delivered, this, [this](const QImage& image) {
    // The helper's clipboard goes with it; the program keeps its own copy.
    QApplication::clipboard()->setImage(image);
    PasteClipboardPicture();
  });
  connect(capture_, &ScreenCapture::Cancelled, this, &MainWindow::BringBack);
  connect(capture_, &ScreenCapture::Failed, this, [this](const QString& why) {
    AppLog().Write("抓屏错误: " + why.toStdString(), 2);
    BringBack();
    ui_.MessageBox(kCaptureError, Buttons::Ok);
  });

  QScreen* screen = QGuiApplication::primaryScreen();
  // With no screen, a 1280 x 800 area is assumed. DefaultWindowSize then gives 800 x 600, and
  // centring on (639, 399) puts the window at (239, 99).
  QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  QSize size = DefaultWindowSize(avail.size());
  resize(size);
  move(avail.center() - QPoint(size.width() / 2, size.height() / 2));
  BuildPageStrip();
  StartAutosave();
  layoutReady_ = true;
  ApplyLayout();
  // The filter is installed application-wide, so every key event in the program passes through
  // eventFilter, and RouteKey picks out the ones that belong to this window.
  qApp->installEventFilter(this);
}

// The application-wide filter is removed here, so no later event reaches this object while it is
// being destroyed.
MainWindow::~MainWindow() {
  delete pictureNotifier_;  // watches the decoder's descriptor, which goes with the members
  qApp->removeEventFilter(this);
  if (tray_) tray_->hide();
}

// ------------------------------------------------------------------ building

void MainWindow::BuildChildren() {
  // Canvas first: the panels edit its settings.
  canvasWidget_ = new CanvasWidget(services_.Drawing(), this);
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  // The canvas drives both bars itself. They are children of the window so that ApplyLayout can
  // place them beside the board.
  canvasWidget_->AttachScrollBars(hbar_, vbar_);
  // Pushes the starting shared width (2) into the board before any panel reads it.
  Canvas().SetLineWidth(shared_.width);

  for (const CommandEntry& c : kCommands) {
    auto* b = new SpriteButton(this, c.id);
    b->setText(QString::fromUtf8(c.text));
    // Every command button is a 76 x 30 cell in sprite column 697, at the row given in kCommands.
    b->SetSpriteImages(697, c.spriteY, 76, 30, false);
    if (c.tip) b->setToolTip(QString::fromUtf8(c.tip));
    buttons_[c.id] = b;
    int id = c.id;
    connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
  }
  buttons_[kCmdSendFile]->SetInactive(true);  // file transfer needs the network (SetSendFile)
  buttons_[kCmdSendFile]->setToolTip("传送文件（需加入小组）");

  overflow_ = new SpriteButton(this, kCmdOverflow);
  overflow_->SetSpriteImages(0, 211, 20, 34, true);
  overflow_->setText("»");
  overflow_->setToolTip("拉伸菜单");
  buttons_[kCmdOverflow] = overflow_;
  // The menu is built anew on each click from the current width, so its entries always match the
  // commands ComputeMainLayout hid. WA_DeleteOnClose frees it once it closes.
  connect(overflow_, &QAbstractButton::clicked, this, [this] {
    QMenu* m = BuildOverflowMenu();
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->popup(QCursor::pos());
  });

  // Sprite cells of the three caption buttons. While the window is maximized, ToggleMaximize swaps
  // the maximize button to row 48.
  const struct { int id, x, y; } windowButtons[] = {
      {kCmdMinimize, 155, 16}, {kCmdMaximize, 155, 32}, {kCmdClose, 155, 0}};
  for (const auto& w : windowButtons) {
    auto* b = new SpriteButton(this, w.id);
    b->SetSpriteImages(w.x, w.y, 16, 16, true);
    buttons_[w.id] = b;
    int id = w.id;
    connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
  }
  buttons_[kCmdMinimize]->setToolTip("最小化");
  buttons_[kCmdMaximize]->setToolTip("最大化");
  buttons_[kCmdClose]->setToolTip("关闭");

  // Tool buttons start at y 74 and step down by 46 pixels, with each caption 24 pixels below its
  // button's top. For example, the third tool sits at 166 and its caption at 190.
  int y = 74;
  for (const ToolEntry& t : kTools) {
    auto* b = new SpriteButton(this, t.id);
    b->SetSpriteImages(176, t.spriteY, 26, 23, false);
    b->setText(QString::fromUtf8(t.label));
    b->setToolTip(QString::fromUtf8(t.tip));
    // A click on the pen while it is already selected must still reach SelectTool, which then
    // cycles the pen style.
    b->SetClickableWhenSelected(true);
    b->move(12, y);
    toolButtons_[t.tool] = b;
    int tool = t.tool;
    connect(b, &QAbstractButton::clicked, this, [this, tool] { SelectTool(tool); });
    auto* label = new TransparentLabel(QString::fromUtf8(t.label), this, Qt::AlignHCenter | Qt::AlignTop);
    label->setGeometry(2, y + 24, 45, 16);
    QFont f = label->font();
    f.setPixelSize(12);
    label->setFont(f);
    label->SetTextColour(kInkColour);
    toolLabels_.push_back(label);
    y += 46;
  }
  // Shows the select tool as chosen at start, matching the ShowPanelFor(kToolSelect) call below.
  toolButtons_[kToolSelect]->SetSelected(true);

  // Option panels, created hidden; the selection panel shows first.
  Whiteboard& canvas = Canvas();
  // All panels edit the same canvas and the same shared_ settings. pen_, shape_ and text_ are kept
  // typed because projector mode and the pen-style cycle call into them directly.
  panels_[kToolSelect] = new ArrowPanel(canvas, shared_, this);
  panels_[kToolPen] = pen_ = new PenPanel(canvas, shared_, this);
  panels_[kToolShape] = shape_ = new ShapePanel(canvas, shared_, this);
  panels_[kToolText] = text_ = new TextPanel(canvas, shared_, this);
  panels_[kToolStamp] = new StampPanel(canvas, shared_, this);
  panels_[kToolFill] = fill_ = new PaintBucket(canvas, shared_, this);
  panels_[kToolEraser] = new EraserPanel(canvas, shared_, this);
  ShowPanelFor(kToolSelect);

  // Chat bar.
  chatInput_ = new QLineEdit(this);
  chatInput_->setFrame(false);
  chatInput_->setValidator(new ChatTextValidator(chatInput_));
  chatInput_->setStyleSheet("QLineEdit { background: transparent; border: none; }");
  chatInput_->setPlaceholderText("输入消息，按回车发送");
  // Reached by a click only: when a focused child hides, Qt moves the focus
  // along the Tab chain, and it must never land here by accident.
  chatInput_->setFocusPolicy(Qt::ClickFocus);
  auto* send = new SpriteButton(this, kCmdSendChat);
  send->SetSpriteImages(0, 313, 55, 20, true);
  send->setText("发送");
  buttons_[kCmdSendChat] = send;
  connect(send, &QAbstractButton::clicked, this, [this] { OnSendChat(false); });
  auto* record = new SpriteButton(this, kCmdChatRecord);
  record->SetSpriteImages(0, 343, 55, 20, true);
  record->setText("聊天记录");
  buttons_[kCmdChatRecord] = record;
  connect(record, &QAbstractButton::clicked, this, &MainWindow::ShowChatRecord);

  auto* mute = new SpriteButton(this, kCmdMute);
  mute->setToolTip("静音");
  buttons_[kCmdMute] = mute;
  // The mute artwork column follows the mixer's state: 280 while muted, 400 while sounding.
  // ToggleMute swaps it the same way.
  mute->SetSpriteImages(services_.Mixer().Muted() ? 280 : 400, 340, 30, 20, true);
  connect(mute, &QAbstractButton::clicked, this, &MainWindow::ToggleMute);

  volume_ = new BitmapSlider(this, 1151);
  volume_->SetChannel(QPixmap(ResourceFile("bitmaps/202_slider_channel.png")));
  QPixmap thumb = KeyedPixmap(ResourceFile("bitmaps/203_slider_thumb.png"), qRgb(252, 254, 252));
  volume_->SetThumb(thumb, thumb);
  volume_->SetRange(0, 100);
  volume_->SetPos(services_.Mixer().Volume());
  volume_->SetFocusRectangle(false);
  volume_->setToolTip("音量");
  // Both dragging and the final move set the mixer, so the volume changes live while the thumb
  // moves.
  auto setVolume = [this](int, int pos) { services_.Mixer().SetVolume(pos); };
  connect(volume_, &BitmapSlider::Dragging, this, setVolume);
  connect(volume_, &BitmapSlider::Moved, this, setVolume);

  advert_ = new QTextBrowser(this);
  advert_->setFrameStyle(QFrame::NoFrame);
  advert_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  advert_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  advert_->setOpenExternalLinks(true);
  advert_->setStyleSheet("QTextBrowser { background: transparent; }");
  advert_->viewport()->setAutoFillBackground(false);
  advert_->setSource(QUrl::fromLocalFile(ResourceFile("ad/quorlspot.htm")));
  advert_->setFocusPolicy(Qt::NoFocus);

  // Under the chat input, left of its buttons: why the last line did not
  // go out. It stays until the next line goes or for ten seconds (a
  // tooltip would vanish with the release of Enter).
  chatHintLabel_ = new TransparentLabel(QString(), this);
  chatHintLabel_->SetTextColour(QColor(192, 32, 32));
  QFont hintFont = chatHintLabel_->font();
  hintFont.setPixelSize(12);
  chatHintLabel_->setFont(hintFont);
  chatHintLabel_->hide();
  chatHintTimer_ = new QTimer(this);
  chatHintTimer_->setSingleShot(true);
  chatHintTimer_->setInterval(10000);
  connect(chatHintTimer_, &QTimer::timeout, chatHintLabel_, &QWidget::hide);

  // The bubble gets a callback rather than a fixed rectangle, so each call sees the window's
  // current frame.
  bubble_ = new SpeechBubble(this, [this] { return frameGeometry(); });
  chat_ = std::make_unique<ChatService>(services_.Chat(), ui_, *bubble_, ChatLog());
  // Keeps a visible chat bubble above the canvas when the canvas asks for it; a hidden bubble
  // stays hidden.
  connect(canvasWidget_, &CanvasWidget::ChatBubbleRaise, this, [this] {
    if (bubble_->isVisible()) bubble_->raise();
  });
}

void MainWindow::BuildTray() {
  trayMenu_ = new QMenu(this);
  trayMenu_->addAction("关于", this, &MainWindow::ShowAbout);
  trayMenu_->addAction("帮助", this, &MainWindow::ShowHelp);
  // ---- "配置" and "官方网站": settings, autostart, update check ----
  // The stored settings decide what a toggle does (read anew every time);
  // the autostart item starts unticked whatever is stored.
  QMenu* config = trayMenu_->addMenu("配置");
  // The item starts unticked. A click runs ToggleAutostart, and the tick is then set from the
  // state it returns, not from the click itself.
  QAction* autostart = config->addAction("开机自启动");
  autostart->setCheckable(true);
  connect(autostart, &QAction::triggered, this,
          [this, autostart] { autostart->setChecked(ToggleAutostart(Settings(), ui_)); });
  QAction* update = config->addAction("自动更新");
  update->setCheckable(true);
  update->setChecked(Settings().UpdateCheckOn());
  // The tick is reset to whatever ToggleUpdateCheck returns after the stored setting changes.
  connect(update, &QAction::triggered, this, [update] { update->setChecked(ToggleUpdateCheck(Settings())); });
  trayMenu_->addAction("官方网站", this, &MainWindow::ShowWebSite);
  trayMenu_->addAction("课堂密码…", this, [this] { PassphraseDialog(this).exec(); });
  // A stored "on" starts a check at start-up; StartUpdateCheck itself does nothing when no server
  // is configured.
  if (update->isChecked()) StartUpdateCheck();
  // ---- end of settings ----
  trayMenu_->addSeparator();
  trayMenu_->addAction("退出", this, &QWidget::close);

  tray_ = new QSystemTrayIcon(AppIcon(), this);
  tray_->setToolTip("Draw v1.0");
  tray_->setContextMenu(trayMenu_);
  // A plain click on the tray icon toggles between minimized and shown. Other activation reasons
  // leave the window alone.
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r != QSystemTrayIcon::Trigger) return;
    if (isMinimized()) {
      showNormal();
      activateWindow();
    } else {
      showMinimized();
    }
  });
  // Without a system tray the icon object still exists but is never shown.
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
  trayAdded_ = true;
}

// ------------------------------------------------------------------ layout and painting

void MainWindow::ApplyLayout() {
  // A resize can arrive before every child exists (see the constructor); until layoutReady_ is
  // set, nothing is placed.
  if (!layoutReady_) return;
  const int W = width(), H = height();
  QPainterPath path;
  // The mask rounds the frameless window's corners with a 6-pixel radius. It depends on W and H,
  // so it is rebuilt on every layout.
  path.addRoundedRect(QRectF(0, 0, W, H), 6, 6);
  setMask(QRegion(path.toFillPolygon().toPolygon()));

  MainLayout l = ComputeMainLayout(W, H);
  // The board gives up room for the roster only while at least 240 pixels remain. For example, at
  // W 800 the board is 728 wide: a room of 300 leaves 428, so the board shrinks, while a room of
  // 500 would leave 228, so the board keeps its full width.
  if (rosterRoom_ > 0 && l.canvas.width() - rosterRoom_ >= kMinimumBoardWidth) {
    l.canvas.setWidth(l.canvas.width() - rosterRoom_);
    l.hbar.setWidth(l.hbar.width() - rosterRoom_);
    // The vertical bar moves left with the board's right edge so that it stays against it.
    l.vbar.translate(-rosterRoom_, 0);
  }
  for (const CommandSlot& c : l.commands) {
    // at() rather than []: every id that ComputeMainLayout lists must already have a button.
    SpriteButton* b = buttons_.at(c.id);
    b->setGeometry(c.rect);
    b->setVisible(c.visible);
  }
  overflow_->setGeometry(l.overflow);
  overflow_->setVisible(l.overflowVisible);
  buttons_[kCmdSendChat]->setGeometry(l.send);
  buttons_[kCmdChatRecord]->setGeometry(l.chatRecord);
  chatInput_->setGeometry(l.chatInput);
  // The hint runs from the chat input's left edge to 4 pixels short of the record button, on the
  // send button's row.
  chatHintLabel_->setGeometry(l.chatInput.left(), l.send.top(), l.chatRecord.left() - l.chatInput.left() - 4, 20);
  volume_->move(l.volume.topLeft());
  // A slider that already has a width keeps it; only one narrower than 20 pixels takes the
  // layout's size.
  if (volume_->width() < 20) volume_->resize(l.volume.size());
  buttons_[kCmdMute]->setGeometry(l.mute);
  canvasWidget_->setGeometry(l.canvas);
  vbar_->setGeometry(l.vbar);
  hbar_->setGeometry(l.hbar);
  buttons_[kCmdMinimize]->setGeometry(l.minimize);
  buttons_[kCmdMaximize]->setGeometry(l.maximize);
  buttons_[kCmdClose]->setGeometry(l.close);
  for (auto& [tool, panel] : panels_) panel->setGeometry(l.panel);
  advert_->setGeometry(l.advert);
  PlacePageStrip();
  update();
}

void MainWindow::resizeEvent(QResizeEvent*) { ApplyLayout(); }

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int W = width(), H = height();
  // The whole sprite sheet, loaded once for the process. A null pixmap selects the plain frame
  // below.
  static const QPixmap atlas = SpritePiece(QRect(0, 0, 1000, 1000), true);
  struct PieceDraw {
    QRect dest, src;
  };
  // Frame pieces as destination and source rectangles. Edges stretch a narrow strip, for example
  // the 8-pixel strip at x 7 filling the title bar's W - 15 width, while corners are copied 1:1.
  const PieceDraw pieces[] = {
      {{0, 0, 7, 27}, {0, 0, 7, 27}},
      {{0, H - 8, 7, 8}, {0, 31, 7, 8}},
      {{0, 27, 49, H - 35}, {106, 9, 49, 10}},
      {{7, 0, W - 15, 27}, {7, 0, 8, 27}},
      {{7, H - 8, W - 15, 8}, {7, 31, 6, 8}},
      {{8, 27, W - 16, 39}, {98, 0, 8, 39}},
      {{8, H - 73, W - 16, 65}, {90, 0, 8, 65}},
      {{W - 8, 0, 8, 27}, {15, 0, 8, 27}},
      {{W - 8, 27, 8, H - 35}, {15, 27, 8, 4}},
      {{W - 8, H - 8, 8, 8}, {15, 31, 8, 8}},
      {{W - 175, H - 73, 13, 73}, {77, 0, 13, 73}},
      {{10, 4, 20, 20}, {33, 0, 20, 20}},
      {{W - 552, H - 64, 6, 22}, {219, 0, 6, 22}},
      {{W - 546, H - 64, 352, 22}, {225, 0, 9, 22}},
      {{W - 194, H - 64, 6, 22}, {234, 0, 6, 22}},
  };
  // WA_OpaquePaintEvent promises that the whole window is painted, so the bar colour covers
  // everything first.
  p.fillRect(rect(), kBarColour);
  if (atlas.isNull()) {
    // Plain frame when the artwork is missing.
    p.fillRect(0, 0, W, 27, kTitleColour);
    p.setPen(kBarLineColour);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.fillRect(QRect(W - 546, H - 64, 352, 22), Qt::white);
  } else {
    for (const PieceDraw& d : pieces) p.drawPixmap(d.dest, atlas, d.src);
  }
  p.setFont(FrameFont());
  // The status text needs more than 120 pixels. At W 800 there are 126, so it shows with its
  // separator; at W 790 there are 116, so both are left out.
  if (W - 674 > 120) {
    p.setPen(QColor(99, 108, 197));
    p.drawText(QRect(QPoint(30, H - 66), QPoint(W - 644, H - 14)), Qt::TextWordWrap, status_);
    if (!atlas.isNull()) p.drawPixmap(QRect(W - 650, H - 73, 13, 73), atlas, QRect(77, 0, 13, 73));
  }
  p.setPen(kInkColour);
  // The "发送消息:" caption is drawn only at widths above 638, where it fits left of the input.
  if (W > 638) p.drawText(QRect(W - 630, H - 60, 80, 18), Qt::AlignLeft | Qt::AlignTop, "发送消息:");
  p.drawText(QRect(W - 150, H - 60, 80, 18), Qt::AlignLeft | Qt::AlignTop, "音量控制");
  p.setPen(Qt::white);
  QFont title = FrameFont();
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(33, 6, 400, 18), Qt::AlignLeft | Qt::AlignVCenter, kMainTitle);
}

void MainWindow::SetStatusText(const QString& text) {
  status_ = text;
  update();
}

// Notices are listed newest first, each ending in a newline; an empty list clears the status text.
void MainWindow::SetNotices(const std::vector<std::string>& newestFirst) {
  QString text;
  for (const std::string& n : newestFirst) text += QString::fromStdString(n) + "\n";
  SetStatusText(text);
}

// ------------------------------------------------------------------ moving, grip, maximize

bool MainWindow::InGrip(QPoint local) const {
  // The grip is the bottom-right 8 x 8 corner, and it is inert while Pinned() is true.
  return !Pinned() && local.x() > width() - 8 && local.y() > height() - 8;
}

// A right press in the top 30 pixels opens the caption menu. A left press either arms the grip or
// records where a drag starts; any other press is ignored. A dragAnchor_ of (-1, -1) means no
// drag.
void MainWindow::mousePressEvent(QMouseEvent* e) {
  QPoint local = e->position().toPoint();
  if (e->button() == Qt::RightButton && local.y() < 30) {
    QMenu* m = BuildCaptionMenu();
    m->setAttribute(Qt::WA_DeleteOnClose);
    m->popup(e->globalPosition().toPoint());
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  dragAnchor_ = QPoint(-1, -1);
  if (InGrip(local)) {
    gripArmed_ = true;
    return;
  }
  // The anchor is the press point inside the window, so moving to global - anchor keeps that same
  // spot under the cursor.
  if (local.y() < 30 && !Pinned()) dragAnchor_ = local;
}

void MainWindow::mouseMoveEvent(QMouseEvent* e) {
  QPoint local = e->position().toPoint();
  // With the left button up, only the cursor shape changes, and only over the grip.
  if (!(e->buttons() & Qt::LeftButton)) {
    if (InGrip(local)) setCursor(Qt::SizeFDiagCursor);
    else unsetCursor();
    return;
  }
  QPoint global = e->globalPosition().toPoint();
  if (gripArmed_) {
    // The proposed size runs from the window's top-left corner to the cursor. When both sides fall
    // below 600 x 480, GripSize returns nothing and the size stays as it is.
    if (std::optional<QSize> s = GripSize(QSize(global.x() - x(), global.y() - y()))) resize(*s);
    return;
  }
  // toggling_ stays set from a caption double click until the button is released, so that gesture
  // never moves the window.
  if (!Pinned() && !toggling_ && dragAnchor_ != QPoint(-1, -1)) {
    move(global - dragAnchor_);
    bubble_->HideBubble();
  }
}

// Every left-button gesture ends here: the grip, the drag and the double-click state are reset
// together.
void MainWindow::mouseReleaseEvent(QMouseEvent*) {
  toggling_ = false;
  gripArmed_ = false;
  dragAnchor_ = QPoint(-1, -1);
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* e) {
  // A double click in the caption toggles maximize, except in projector mode, where the window is
  // already full screen.
  if (e->button() == Qt::LeftButton && e->position().y() <= 28 && !projector_) {
    toggling_ = true;
    ToggleMaximize();
  }
}

// restoreRect_ keeps the normal geometry taken when maximizing. Maximizing fills the available
// geometry of the window's screen. Either way the layout is applied again and the board repainted
// at the new size.
void MainWindow::ToggleMaximize() {
  if (maximized_) {
    maximized_ = false;
    setGeometry(restoreRect_);
    buttons_[kCmdMaximize]->SetSpriteImages(155, 32, 16, 16, true);
  } else {
    restoreRect_ = geometry();
    maximized_ = true;
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    setGeometry(s->availableGeometry());
    buttons_[kCmdMaximize]->SetSpriteImages(155, 48, 16, 16, true);
  }
  buttons_[kCmdMaximize]->setToolTip(maximized_ ? "还原" : "最大化");
  ApplyLayout();
  canvasWidget_->Canvas().Paint();
}

// projectorPen_ records that entering projector mode raised the pen to 4. On leaving, only a width
// that is still 4 drops back to 2; a width the user chose in the meantime stays.
void MainWindow::ToggleProjectorMode() {
  projector_ = !projector_;
  if (projector_) {
    projectorRestore_ = geometry();
    showFullScreen();
    if (shared_.width == kDefaultPenWidth) {
      shared_.width = kProjectorPenWidth;
      projectorPen_ = true;
    }
  } else {
    showNormal();
    setGeometry(projectorRestore_);
    if (projectorPen_ && shared_.width == kProjectorPenWidth) shared_.width = kDefaultPenWidth;
    projectorPen_ = false;
  }
  Canvas().SetLineWidth(shared_.width);
  // Of the panels, only the pen and shape panels show the width, so only a visible one of them
  // reloads it.
  if (OptionPanel* p = VisiblePanel(); p == pen_ || p == shape_) p->LoadShared();
  text_->UseProjectorSize(projector_);
  ApplyLayout();
}

// Restore is enabled only while Pinned(), and it leaves projector mode before undoing maximize.
// Maximize is enabled only while not pinned.
QMenu* MainWindow::BuildCaptionMenu() {
  auto* m = new QMenu(this);
  QAction* restore = m->addAction("还原(&R)", this, [this] {
    if (projector_) ToggleProjectorMode();
    else if (maximized_) ToggleMaximize();
  });
  restore->setEnabled(Pinned());
  m->addAction("最小化(&N)", this, [this] { showMinimized(); });
  QAction* maximize = m->addAction("最大化(&X)", this, [this] { ToggleMaximize(); });
  maximize->setEnabled(!Pinned());
  m->addAction("关闭(&C)", this, [this] { close(); });
  m->addSeparator();
  m->addAction("关于 Quorl(&A)...", this, &MainWindow::ShowAbout);
  return m;
}

QWidget* MainWindow::ChatHintLabel() const { return chatHintLabel_; }

// Takes the roster panel's width; an unchanged value skips the relayout.
void MainWindow::SetRosterRoom(int width) {
  if (width == rosterRoom_) return;
  rosterRoom_ = width;
  ApplyLayout();
}

// For the next 2000 ms, changeEvent reverses any minimize, so the window comes forward even if a
// minimize arrives just afterwards.
void MainWindow::BringBack() {
  bringBackUntil_ = QDateTime::currentMSecsSinceEpoch() + 2000;
  setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

// The reversal is queued on a zero timer rather than done inside the state-change event. The
// deadline is cleared first, so it happens only once.
void MainWindow::changeEvent(QEvent* e) {
  if (e->type() == QEvent::WindowStateChange && isMinimized() &&
      QDateTime::currentMSecsSinceEpoch() < bringBackUntil_) {
    bringBackUntil_ = 0;
    QTimer::singleShot(0, this, [this] {
      setWindowState(windowState() & ~Qt::WindowMinimized);
      show();
      raise();
      activateWindow();
    });
  }
  QWidget::changeEvent(e);
}

// ------------------------------------------------------------------ commands

SpriteButton* MainWindow::Button(int id) const {
  // These lookups return null for an id or tool that has no widget.
  auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

SpriteButton* MainWindow::ToolButton(int tool) const {
  auto it = toolButtons_.find(tool);
  return it == toolButtons_.end() ? nullptr : it->second;
}

OptionPanel* MainWindow::Panel(int tool) const {
  auto it = panels_.find(tool);
  return it == panels_.end() ? nullptr : it->second;
}

// Panels show one at a time, so the first one not hidden is the visible one; the result is null
// when all are hidden.
OptionPanel* MainWindow::VisiblePanel() const {
  for (auto& [tool, panel] : panels_)
    if (!panel->isHidden()) return panel;
  return nullptr;
}

void MainWindow::SetColourChooser(ColourChooser c) {
  for (auto& [tool, panel] : panels_) panel->SetColourChooser(c);
}

void MainWindow::ShowPanelFor(int tool) {
  // A panel that hides with the keyboard focus would hand it to the next
  // widget in the focus chain; the canvas takes it instead, so the next
  // tool key is not typed into the chat line.
  QWidget* focus = QApplication::focusWidget();
  for (auto& [t, panel] : panels_)
    if (t != tool && focus && panel->isAncestorOf(focus)) canvasWidget_->setFocus(Qt::OtherFocusReason);
  // Only the chosen tool's panel shows; a tool without a panel hides them all.
  for (auto& [t, panel] : panels_) panel->setVisible(t == tool);
}

void MainWindow::SelectTool(int tool) {
  Whiteboard& canvas = Canvas();
  // Choosing the pen while it is already active cycles its style instead, and the pen panel shows
  // the new style's name.
  if (tool == kToolPen && canvas.Tool() == kToolPen) {
    int32_t style = NextPenStyle(canvas.Drawer(0).penStyle);
    canvas.SetPenStyle(style);
    std::string_view name = PenCycleLabel(style);
    pen_->ShowStyleName(style, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    return;
  }
  canvas.SetTool(tool);  // commits a text being edited first
  ShowPanelFor(tool);
  for (auto& [t, b] : toolButtons_) b->SetSelected(t == tool);
  // The pen, shape and fill panels reload shared_ when chosen, since another panel may have
  // changed it in the meantime.
  if (OptionPanel* panel = Panel(tool); panel && (tool == kToolPen || tool == kToolShape || tool == kToolFill))
    panel->LoadShared();
}

void MainWindow::OnCommand(int id) {
  Whiteboard& canvas = Canvas();
  // Command-bar ids and their overflow-menu twins (kMenu…) run the same action.
  switch (id) {
    case kCmdOpen: OpenPicture(); break;
    case kCmdSave: SavePicture(); break;
    case kCmdCapture: CaptureScreen(); break;
    case kCmdUndo: case kMenuUndo: canvas.Undo(); break;
    case kCmdRedo: case kMenuRedo: canvas.Redo(); break;
    case kCmdReset: case kMenuReset: ClearCanvas(); break;
    case kCmdAbout: case kMenuAbout: ShowAbout(); break;
    case kCmdHelp: case kMenuHelp: ShowHelp(); break;
    case kCmdMinimize: showMinimized(); break;
    case kCmdMaximize: ToggleMaximize(); break;
    case kCmdClose: close(); break;
    case kCmdSendFile:
      // Without a callback from SetSendFile, the click does nothing.
      if (sendFile_) sendFile_();
      break;
    default: break;
  }
}

// A null function greys the button and restores the "needs a group" tooltip.
void MainWindow::SetSendFile(std::function<void()> sendFile) {
  sendFile_ = std::move(sendFile);
  SpriteButton* b = buttons_[kCmdSendFile];
  b->SetInactive(!sendFile_);
  b->setToolTip(sendFile_ ? "传送文件" : "传送文件（需加入小组）");
}

QMenu* MainWindow::BuildOverflowMenu() {
  auto* menu = new QMenu(this);
  // Lists exactly the commands hidden at the current width.
  for (const OverflowEntry& e : OverflowEntries(width())) {
    QAction* a = menu->addAction(e.text);
    a->setData(e.menuId);
    int id = e.menuId;
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  }
  return menu;
}

void MainWindow::ClearCanvas() {
  Canvas().Clear();
  // Forget is also what Save As does before saving, so after a reset the next save behaves like a
  // Save As.
  saver_.Forget();
}

bool MainWindow::SavePicture(bool saveAs) {
  // A text still being typed is committed first, so that it is part of the saved file.
  Canvas().CommitPendingText();
  if (saveAs) saver_.Forget();
  if (!saver_.Save(Canvas())) {
    // A failure with an empty LastError leaves the status line unchanged.
    if (!saver_.LastError().isEmpty()) SetStatusText("保存失败: " + saver_.LastError());
    return false;
  }
  // Only a board document keeps everything; a picture still counts as a save.
  savedFingerprint_ = Canvas().ContentFingerprint();
  SetStatusText("已保存: " + QFileInfo(saver_.CurrentFile()).fileName());
  return true;
}

void MainWindow::OpenPicture() {
  QString path;
  // When pictureChooser_ is set, it supplies the path and no dialog opens.
  if (pictureChooser_) {
    path = pictureChooser_();
  } else {
    QFileDialog dialog(this, "打开", PictureDialogFolder(), kOpenFilter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setDefaultSuffix("jpg");
    dialog.selectFile("*.jpg");
    UseChineseDates(dialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) path = dialog.selectedFiles().front();
  }
  if (path.isEmpty()) return;
  Canvas().CommitPendingText();
  // Board documents reopen as boards; every other file goes to PictureSharing as a picture.
  if (IsBoardDocumentFile(path)) {
    OpenBoard(path);
    return;
  }
  pictures_->OpenPicture(path.toStdString());
}

void MainWindow::PasteClipboardPicture() {
  // The window comes back and the select tool is chosen even when the clipboard then turns out to
  // hold no usable image.
  BringBack();
  SelectTool(kToolSelect);
  QImage image = QApplication::clipboard()->image();
  if (image.isNull()) return;
  std::unique_ptr<RasterSurface> surface = SurfaceFromImage(image);
  if (!surface) return;
  QDateTime now = QDateTime::currentDateTime();
  LocalTime t{now.date().year(), now.date().month(), now.date().day(),
              now.time().hour(), now.time().minute(), now.time().second()};
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // The paste is stamped with the local time, and with the screen's colour depth, or 24 when there
  // is no screen.
  pictures_->PastePicture(*surface, t, screen ? screen->depth() : 24);
}

void MainWindow::CaptureScreen() {
  // Only one capture runs at a time. bringBackUntil_ is cleared so that a recent BringBack does
  // not undo the minimize below.
  if (capture_->Running()) return;
  bringBackUntil_ = 0;
  showMinimized();
  capture_->Start();
}

void MainWindow::OnSendChat(bool fromEnter) {
  ChatService::Outcome out = chat_->OnSendChat(chatInput_->text().toStdString(), fromEnter);
  // setText, unlike clear, also empties the line's undo history: the next
  // Ctrl+Z undoes the board, not the sending.
  if (out.clearInput) chatInput_->setText(QString());
  // For NoRecipients the hint shows for 10 seconds, its text chosen by InGroup(). Any other result
  // except Empty hides the hint; an empty line leaves it as it was.
  if (out.result == ChatService::SendResult::NoRecipients) {
    chatHint_ = QString::fromUtf8(services_.Chat().InGroup() ? kNoMembersHint : kTickSomeoneHint);
    chatHintLabel_->setText(chatHint_);
    chatHintLabel_->show();
    chatHintTimer_->start();
  } else if (out.result != ChatService::SendResult::Empty) {
    chatHint_.clear();
    chatHintLabel_->hide();
  }
}

void MainWindow::ShowChatRecord() {
  // Created on first use as a child of this window; later opens reuse the same window.
  if (!chatRecordWindow_) chatRecordWindow_ = new ChatRecordWindow(ui_, this);
  chatRecordWindow_->exec();
}

void MainWindow::ToggleMute() {
  VolumeMixer& m = services_.Mixer();
  bool muted = !m.Muted();
  m.SetMuted(muted);
  // Mirrors the column swap in BuildChildren, then puts the button back at its layout rectangle.
  buttons_[kCmdMute]->SetSpriteImages(muted ? 280 : 400, 340, 30, 20, true);
  buttons_[kCmdMute]->setGeometry(ComputeMainLayout(width(), height()).mute);
}

void MainWindow::OpenLink(const QString& url) {
  OpenUrlReporting(url, this, [this](int code) { ShowLinkFailure(this, code); });
}

void MainWindow::ShowHelp() { OpenLink(ResourceFile("help/index.html")); }

// ---- settings: web site and update check ----
void MainWindow::ShowWebSite() {
  // An empty web-site setting falls back to the bundled help page.
  std::string site = Settings().WebSite();
  if (site.empty()) ShowHelp();
  else OpenLink(QString::fromStdString(site));
}

void MainWindow::StartUpdateCheck() {
  // Without a configured server the check makes no network access at all.
  Settings settings;
  UpdateConfig config;
  config.server = settings.UpdateServer();
  // A check already running is never started a second time.
  if (config.server.empty() || updates_) return;
  updates_ = std::make_unique<UpdateRunner>(ui_, this);
  updates_->Start(std::move(config), settings.Installer());
}
// ---- end of settings ----

void MainWindow::ShowAbout() {
  AboutBox box(this);
  box.exec();
}

// ------------------------------------------------------------------ keys

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Tool letter keys are off while the chat line has focus, so typing "a" into it does not switch
  // tools.
  if (watched == chatInput_) {
    if (event->type() == QEvent::FocusIn) toolShortcuts_ = false;
    else if (event->type() == QEvent::FocusOut) toolShortcuts_ = true;
  }
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
    return RouteKey(watched, static_cast<QKeyEvent*>(event));
  return QWidget::eventFilter(watched, event);
}

bool MainWindow::RouteKey(QObject* target, QKeyEvent* e) {
  auto* w = qobject_cast<QWidget*>(target);
  // Keys for widgets in other windows, such as dialogs, and any key after closing pass through
  // untouched.
  if (!w || closed_ || (w != this && !isAncestorOf(w))) return false;
  // Handle each key once, where it is first delivered.
  QWidget* focus = QApplication::focusWidget();
  // The application filter sees a key at every widget it propagates through. Only the focus widget
  // acts on it, or the window itself when nothing has focus.
  if (focus ? w != focus : w != this) return false;
  // The canvas's text box keeps every key for itself.
  if (w != canvasWidget_ && canvasWidget_->isAncestorOf(w)) return false;
  // Auto-repeat is ignored, so holding Ctrl+Z undoes only once.
  if (e->isAutoRepeat()) return false;
  const int key = e->key();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;

  if (e->type() == QEvent::KeyPress) {
    if (key == Qt::Key_F11) {
      ToggleProjectorMode();
      return true;
    }
    // In the chat line Ctrl+Z and Ctrl+Y undo and redo its own typing while
    // it has any; otherwise they act on the board (on the release, below).
    if (ctrl && w == chatInput_ && (key == Qt::Key_Z || key == Qt::Key_Y)) {
      // chatKeptKey_ records whether the line had its own undo or redo. If not, the press is eaten
      // and the release below acts on the board; for example, Ctrl+Z in an empty line undoes a
      // stroke.
      chatKeptKey_ = key == Qt::Key_Z ? chatInput_->isUndoAvailable() : chatInput_->isRedoAvailable();
      return !chatKeptKey_;
    }
    if (key == Qt::Key_Space && (e->modifiers() & Qt::AltModifier)) {
      QMenu* m = BuildCaptionMenu();
      m->setAttribute(Qt::WA_DeleteOnClose);
      m->popup(mapToGlobal(QPoint(10, 27)));
      return true;
    }
    if (key == Qt::Key_Escape) {
      SelectTool(kToolSelect);
      return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !ctrl) {
      for (auto& [tool, panel] : panels_)
        if (panel->isAncestorOf(w)) return false;  // panels consume Enter themselves
      OnSendChat(true);
      // Enter sends from anywhere in the window except inside an option panel. It is eaten only
      // when it came from the chat line.
      return w == chatInput_;
    }
    return false;
  }

  // Key release.
  if (ctrl) {
    // In the chat line these keys edit the text (the line handled them on
    // the press); clearing everyone's canvas by a cut is not what was meant.
    if (w == chatInput_ && (key == Qt::Key_X || key == Qt::Key_V)) return false;
    if (w == chatInput_ && (key == Qt::Key_Z || key == Qt::Key_Y) && chatKeptKey_) return false;
    // Board shortcuts act on the release and never eat it.
    switch (key) {
      case Qt::Key_O: OpenPicture(); break;
      case Qt::Key_Q: OnCommand(kCmdCapture); break;
      // Shift turns Ctrl+S into Save As.
      case Qt::Key_S: SavePicture((e->modifiers() & Qt::ShiftModifier) != 0); break;
      // Page Up never asks for a page below 0, and the page strip is refreshed after either move.
      case Qt::Key_PageUp: Canvas().GoToPage(Canvas().Page() == 0 ? 0 : Canvas().Page() - 1); UpdatePageStrip(); break;
      case Qt::Key_PageDown: Canvas().GoToPage(Canvas().Page() + 1); UpdatePageStrip(); break;
      case Qt::Key_V: PasteClipboardPicture(); break;
      case Qt::Key_X: ClearCanvas(); break;
      case Qt::Key_Y: Canvas().Redo(); break;
      case Qt::Key_Z: Canvas().Undo(); break;
      case Qt::Key_0: canvasWidget_->ResetZoom(); break;
      default: break;
    }
    return false;
  }
  // Plain letters pick tools on release, unless the chat line has focus.
  if (!toolShortcuts_) return false;
  switch (key) {
    case Qt::Key_A: SelectTool(kToolSelect); break;
    case Qt::Key_P: SelectTool(kToolPen); break;
    case Qt::Key_U: SelectTool(kToolShape); break;
    case Qt::Key_T: SelectTool(kToolText); break;
    case Qt::Key_R: SelectTool(kToolStamp); break;
    case Qt::Key_G: SelectTool(kToolFill); break;
    case Qt::Key_E: SelectTool(kToolEraser); break;
    default: break;
  }
  return false;
}

// ------------------------------------------------------------------ closing

void MainWindow::closeEvent(QCloseEvent* e) {
  // Once closed, any further close is accepted without asking again.
  if (closed_) {
    e->accept();
    return;
  }
  Canvas().CommitPendingText();
  // A board restored after a crash was drawn on, though not in this run.
  if ((!Canvas().IsClean() || restoredBoard_) && ChangedSinceSave()) {
    Answer a = ui_.MessageBox(kSaveQuestion, Buttons::YesNoCancel);
    // Cancel keeps the window open with nothing shut down. Yes saves first, and the close then
    // goes on.
    if (a == Answer::Cancel) {
      e->ignore();
      return;
    }
    if (a == Answer::Yes) SavePicture();
  }
  if (tray_) tray_->hide();
  trayAdded_ = false;
  // A clean exit: nothing to restore next time.
  if (autosaveTimer_) autosaveTimer_->stop();
  if (autosave_) autosave_->Discard();
  services_.ShutdownNetwork();
  hide();
  bubble_->HideBubble();
  AppLog().Write("应用结束", 4);
  // closed_ is set near the end, and RouteKey checks it, so keys still arriving through the filter
  // are ignored from then on.
  closed_ = true;
  e->accept();
  // onClosed_ runs last, after every shutdown step.
  if (onClosed_) onClosed_();
}

}  // namespace quorlux
