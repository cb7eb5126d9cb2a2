/*
 * Replaces one top-level window's system frame with a skinned one. LoadSkin reads the skin
 * definition and bitmaps into member images and derives SkinFrameGeometry from their sizes.
 * InstallSkin then strips the window's decorations, sets content margins to the border sizes and
 * becomes the window's event filter. From then on the filter paints the frame, rebuilds the window
 * mask on resize, and turns mouse events into hover and press state, caption-button commands, and
 * moves or resizes. state_ records normal, maximized or minimized, and StateChanged is emitted on
 * each change.
 */
#include "ui/skin_window.h"

#include "ui/bitmap_tools.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QWindow>

namespace quorlux {
namespace {

QRgb ToRgb(const SkinRgb& c) { return qRgb(c.r, c.g, c.b); }

// An empty path gives a null image without opening a file. A loaded image is converted to ARGB32
// so later per-pixel work can treat each pixel as one QRgb.
QImage LoadBitmap(const std::string& path) {
  if (path.empty()) return {};
  QImage img(QString::fromStdString(path));
  return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}

// Pixels of `key` become fully transparent.
QImage KeyedOut(QImage img, QRgb key) {
  img = img.convertToFormat(QImage::Format_ARGB32);
  // Both the key and each pixel are compared with alpha forced to 255, so only RGB decides. A
  // match becomes 0, fully transparent.
  const QRgb k = key | 0xFF000000u;
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((row[x] | 0xFF000000u) == k) row[x] = 0;
  }
  return img;
}

// Only these three hits act on release; every other frame hit starts a menu, a move or a resize on
// press.
bool IsButton(SkinHit h) { return h == SkinHit::kClose || h == SkinHit::kMinimize || h == SkinHit::kMaximize; }

// Border hits map to the Qt edges used for resizing. Every other hit yields no edges, which
// OnMouseMove uses to tell border hits from the rest.
Qt::Edges EdgesOf(SkinHit h) {
  switch (h) {
    case SkinHit::kLeft: return Qt::LeftEdge;
    case SkinHit::kRight: return Qt::RightEdge;
    case SkinHit::kTop: return Qt::TopEdge;
    case SkinHit::kBottom: return Qt::BottomEdge;
    case SkinHit::kTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case SkinHit::kTopRight: return Qt::TopEdge | Qt::RightEdge;
    case SkinHit::kBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case SkinHit::kBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
  }
}

Qt::CursorShape CursorOf(SkinHit h) {
  switch (h) {
    case SkinHit::kLeft: case SkinHit::kRight: return Qt::SizeHorCursor;
    case SkinHit::kTop: case SkinHit::kBottom: return Qt::SizeVerCursor;
    case SkinHit::kTopLeft: case SkinHit::kBottomRight: return Qt::SizeFDiagCursor;
    case SkinHit::kTopRight: case SkinHit::kBottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

SkinWindow::SkinWindow(QObject* parent) : QObject(parent) {}

// Returns to the unloaded state but keeps window_, state_ and the hover fields, so an installed
// window stays attached. With loaded_ false, the event filter lets every event through.
void SkinWindow::Release() {
  loaded_ = false;
  definition_ = SkinDefinition{};
  geometry_ = SkinFrameGeometry{};
  background_ = top_ = left_ = right_ = bottom_ = QImage();
  close_ = maximize_ = restore_ = minimize_ = QImage();
}

bool SkinWindow::LoadSkin(const QString& path) {
  // Keep what the installed window recorded about itself across reloads.
  const bool resizable = geometry_.resizable, minBox = geometry_.minimizeBox, maxBox = geometry_.maximizeBox;
  Release();
  definition_ = ReadSkinFile(path.toStdString());
  const SkinDefinition& d = definition_;
  // The dialog background is optional: a missing one stays null and PaintFrame skips tiling,
  // unlike the four borders below.
  background_ = LoadBitmap(d.dialogBmp);
  // In this order; the first that is missing ends loading, and the frame is
  // all or nothing: a half-loaded skin is not used.
  for (auto [image, file] : {std::pair{&top_, &d.top}, {&left_, &d.left}, {&right_, &d.right},
                             {&bottom_, &d.bottom}}) {
    *image = LoadBitmap(*file);
    if (image->isNull()) {
      Release();
      return false;
    }
  }

  SkinFrameGeometry& g = geometry_;
  g.resizable = resizable;
  g.minimizeBox = minBox;
  g.maximizeBox = maxBox;
  // Each border bitmap holds the active and inactive looks in two halves, so frame sizes are half
  // the bitmap. Top and bottom are stacked vertically and the sides horizontally; for example, a
  // 60-pixel-high Top bitmap gives a 30-pixel title.
  g.titleHeight = top_.height() / 2;
  g.leftWidth = left_.width() / 2;
  g.rightWidth = right_.width() / 2;
  g.bottomHeight = bottom_.height() / 2;
  g.topBitmapWidth = top_.width();
  g.leftBitmapWidth = left_.width();
  g.leftBitmapHeight = left_.height();
  g.rightBitmapWidth = right_.width();
  // Pieces are cut along each strip's length (width for top and bottom, height for the sides)
  // using the skin's head and tail values.
  g.top = MakeBorderPieces(top_.width(), d.topKeys.head, d.topKeys.tail);
  g.left = MakeBorderPieces(left_.height(), d.leftKeys.head, d.leftKeys.tail);
  g.right = MakeBorderPieces(right_.height(), d.rightKeys.head, d.rightKeys.tail);
  g.bottom = MakeBorderPieces(bottom_.width(), d.bottomKeys.head, d.bottomKeys.tail);
  g.cellCount = d.buttonImgCount;
  g.textShift = d.textShift;
  g.textShiftVert = d.textShiftVert;

  // Button images are keyed with the skin's transparent colour only when UsesTran is set.
  const QRgb key = d.usesTran ? ToRgb(d.transColour) : 0;
  for (const SkinButtonDefinition& b : d.buttons) {
    QImage image = LoadBitmap(b.image);
    if (image.isNull()) {
      Release();
      return false;
    }
    if (key) image = KeyedOut(image, key);
    SkinButtonGeometry geo{b.action, b.xCoord, b.yCoord, image.width(), image.height()};
    // Action 0 is close and 2 is minimize; a repeated one replaces the earlier image. The first
    // action-1 button becomes maximize and any later one becomes the restore image, so the skin
    // must list maximize before restore.
    switch (b.action) {
      case 0:
        close_ = image;
        g.close = geo;
        g.hasClose = true;
        break;
      case 1:
        if (!g.hasMaximize) {
          maximize_ = image;
          g.maximize = geo;
          g.hasMaximize = true;
        } else {
          restore_ = image;
          g.restore = geo;
          g.hasRestore = true;
        }
        break;
      case 2:
        minimize_ = image;
        g.minimize = geo;
        g.hasMinimize = true;
        break;
      default: break;  // an unknown action names no caption button
    }
  }
  loaded_ = true;
  // A reload onto an installed window applies the new margins, mask and paint at once. Before
  // InstallSkin, window_ is null and InstallSkin applies them itself.
  if (window_) {
    window_->setContentsMargins(g.leftWidth, g.titleHeight, g.rightWidth, g.bottomHeight);
    UpdateRegion();
    window_->update();
  }
  return true;
}

bool SkinWindow::InstallSkin(QWidget* window) {
  // Only one window can be taken over while it exists. window_ is a QPointer, so it clears when
  // that window is destroyed.
  if (!loaded_ || !window || window_) return false;
  window_ = window;
  const Qt::WindowFlags flags = window->windowFlags();
  // These are read before setWindowFlags below removes the decoration hints they come from.
  geometry_.minimizeBox = flags.testFlag(Qt::WindowMinimizeButtonHint);
  geometry_.maximizeBox = flags.testFlag(Qt::WindowMaximizeButtonHint);
  geometry_.resizable = window->minimumSize() != window->maximumSize();
  // setWindowFlags hides a visible widget, so visibility is captured first and the window is shown
  // again at the end.
  const bool visible = window->isVisible();
  // Qt drops the frameless hint while any decoration hint is set, so all of
  // them go; the system draws no caption and no buttons.
  const Qt::WindowFlags decorations = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                      Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                                      Qt::WindowContextHelpButtonHint | Qt::WindowShadeButtonHint;
  window->setWindowFlags((flags & ~decorations) | Qt::FramelessWindowHint);
  window->setContentsMargins(geometry_.leftWidth, geometry_.titleHeight, geometry_.rightWidth,
                             geometry_.bottomHeight);
  window->setMouseTracking(true);
  if (geometry_.resizable) {
    // expandedTo only raises the minimum, so a resizable window cannot shrink below the frame's
    // own minimum while a larger existing minimum is kept.
    QSize least(geometry_.MinimumWidth(), geometry_.MinimumHeight());
    window->setMinimumSize(window->minimumSize().expandedTo(least));
  }
  window->installEventFilter(this);
  // The system menu from the keyboard, as the system frame offered it.
  auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), window);
  connect(menuKey, &QShortcut::activated, this, [this] {
    // The menu opens at the top-left corner of the client area.
    if (window_) OpenSystemMenu(window_->mapToGlobal(QPoint(geometry_.leftWidth, geometry_.titleHeight)));
  });
  UpdateRegion();
  if (visible) window->show();
  return true;
}

bool SkinWindow::Active() const { return window_ && window_->isActiveWindow(); }

SkinHit SkinWindow::HitTest(QPoint p) const {
  // Before installation every point counts as client, so no frame behaviour triggers.
  if (!window_) return SkinHit::kClient;
  return geometry_.HitTest(p.x(), p.y(), window_->width(), window_->height(), state_ == State::kMaximized);
}

const QImage& SkinWindow::ButtonImage(SkinAction action, bool restore) const {
  switch (action) {
    case SkinAction::kClose: return close_;
    case SkinAction::kMinimize: return minimize_;
    case SkinAction::kMaximize: return restore ? restore_ : maximize_;
  }
  // Reached only for a value outside the three listed actions.
  return close_;
}

QRgb SkinWindow::TransparentColour() const { return ToRgb(definition_.transColour); }

// ---------------------------------------------------------------- painting

void SkinWindow::DrawVerticalBorder(QPainter& p, const QImage& bitmap, const BorderPieces& pieces, int x,
                                    int columnWidth, int extent, int fromY) const {
  // The active look comes from the bitmap's first column of `columnWidth` pixels, the inactive
  // look from the next.
  const int column = Active() ? 0 : columnWidth;
  for (const PieceCopy& c : LayBorder(pieces, extent))
    p.drawImage(QRect(x, fromY + c.destStart, columnWidth, c.count), bitmap,
                QRect(column, c.sourceStart, columnWidth, c.count));
}

void SkinWindow::DrawHorizontalBorder(QPainter& p, const QImage& bitmap, const BorderPieces& pieces, int x,
                                      int y, int rowHeight, int extent) const {
  const int row = Active() ? 0 : rowHeight;
  for (const PieceCopy& c : LayBorder(pieces, extent))
    p.drawImage(QRect(x + c.destStart, y, c.count, rowHeight), bitmap, QRect(c.sourceStart, row, c.count, rowHeight));
}

void SkinWindow::DrawButton(QPainter& p, const QImage& image, const SkinButtonGeometry& b, SkinHit hit) const {
  if (image.isNull()) return;
  // The image is split into cellCount equal cells: 0 is normal, 1 pressed, 2 hot. A count below 1
  // is treated as 1, and a missing cell falls back to 0; for example, a 2-cell image shows cell 0
  // when hot.
  const int cells = std::max(geometry_.cellCount, 1);
  const int w = image.width() / cells;
  // Pressed wins over hot, since a press sets both pressed_ and hot_ to the same hit.
  int cell = pressed_ == hit ? 1 : hot_ == hit ? 2 : 0;
  if (cell >= cells) cell = 0;
  SkinRect r = geometry_.ButtonRect(b, window_->width());
  p.drawImage(QPoint(r.left, r.top), image, QRect(cell * w, 0, w, image.height()));
}

// The title is drawn into a separate image so the same pixels serve both painting and the window
// mask. It is filled with the transparent colour first so uncovered pixels drop out of both.
QImage SkinWindow::ComposeTitle() const {
  if (!loaded_ || !window_) return {};
  const SkinFrameGeometry& g = geometry_;
  const int W = window_->width(), H = window_->height(), T = g.titleHeight;
  if (W <= 0 || T <= 0) return {};
  QImage title(W, T, QImage::Format_ARGB32);
  title.fill(TransparentColour());
  QPainter p(&title);
  // The top strip starts at the left border's inner edge and runs one pixel past the right
  // border's. For example, W 200 with 4-pixel sides gives an extent of 200 - 4 - 4 + 1 = 193.
  DrawHorizontalBorder(p, top_, g.top, g.leftWidth, 0, T, W - g.rightWidth - g.leftWidth + 1);
  // The sides are laid over the full height H, but the image is only T high, so only their top T
  // rows land in the title.
  DrawVerticalBorder(p, left_, g.left, 0, g.leftWidth, H, 0);
  DrawVerticalBorder(p, right_, g.right, W - g.rightWidth, g.rightWidth, H, 0);
  if (g.hasClose) DrawButton(p, close_, g.close, SkinHit::kClose);
  if (g.minimizeBox && g.hasMinimize) DrawButton(p, minimize_, g.minimize, SkinHit::kMinimize);
  if (g.maximizeBox && g.hasMaximize) {
    // The maximize slot shows the restore image while maximized when the skin has one. Both use
    // the kMaximize hit, so hover and press highlight either image.
    if (state_ == State::kMaximized && g.hasRestore) DrawButton(p, restore_, g.restore, SkinHit::kMaximize);
    else DrawButton(p, maximize_, g.maximize, SkinHit::kMaximize);
  }
  SkinRect icon = g.IconRect();
  QIcon windowIcon = window_->windowIcon();
  if (!windowIcon.isNull())
    p.drawPixmap(icon.left, icon.top, windowIcon.pixmap(g.iconWidth, g.iconHeight));
  SkinRect tr = g.TitleTextRect(W);
  QRect textRect(tr.left, tr.top, tr.Width(), tr.Height());
  const std::optional<SkinRgb>& colour = Active() ? definition_.titleText : definition_.inactiveTitleText;
  // Without a skin colour for the current activation state, the palette's highlighted-text colour
  // is used.
  p.setPen(colour ? QColor(ToRgb(*colour)) : window_->palette().color(QPalette::HighlightedText));
  QFont font = window_->font();
  font.setBold(true);
  font.setPixelSize(12);
  p.setFont(font);
  // A title wider than the text rect ends in an ellipsis; std::max guards against a negative width
  // on narrow windows.
  QString text = p.fontMetrics().elidedText(window_->windowTitle(), Qt::ElideRight, std::max(textRect.width(), 0));
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  return title;
}

// Paints in layers: the tiled background clipped to the contents rect, then the side and bottom
// borders clipped below the title, then the composed title on top.
void SkinWindow::PaintFrame(QPainter& p) const {
  const SkinFrameGeometry& g = geometry_;
  const int W = window_->width(), H = window_->height(), T = g.titleHeight;
  if (!background_.isNull()) {
    QRect client = window_->contentsRect();
    p.save();
    p.setClipRect(client);
    // Tiles start at the client's top-left corner. The last row and column may overrun and are cut
    // by the clip.
    for (int y = client.top(); y < client.bottom() + 1; y += background_.height())
      for (int x = client.left(); x < client.right() + 1; x += background_.width()) p.drawImage(x, y, background_);
    p.restore();
  }
  p.save();
  p.setClipRect(0, T, W, H - T);
  DrawVerticalBorder(p, left_, g.left, 0, g.leftWidth, H, 0);
  DrawVerticalBorder(p, right_, g.right, W - g.rightWidth, g.rightWidth, H, 0);
  DrawHorizontalBorder(p, bottom_, g.bottom, g.leftWidth, H - g.bottomHeight, g.bottomHeight,
                       W - g.leftWidth - g.rightWidth);
  p.restore();
  QImage title = ComposeTitle();
  // Keyed pixels become transparent so the painted title outline matches the mask built in
  // FrameRegion.
  if (definition_.usesTran) title = KeyedOut(title, TransparentColour());
  p.drawImage(0, 0, title);
}

QRegion SkinWindow::FrameRegion() const {
  // An empty region tells UpdateRegion to clear the mask.
  if (!loaded_ || !window_ || !definition_.usesTran) return {};
  const int W = window_->width(), H = window_->height(), T = geometry_.titleHeight;
  // Everything below the title is kept whole; only the title area is shaped by its non-transparent
  // pixels. std::max covers windows shorter than the title.
  QRegion region(0, T, W, std::max(H - T, 0));
  return region + RegionFromBitmap(ComposeTitle(), TransparentColour());
}

void SkinWindow::UpdateRegion() {
  if (!window_) return;
  QRegion r = FrameRegion();
  // Clearing the mask returns the window to its full rectangle, for example after loading a skin
  // without UsesTran.
  if (r.isEmpty()) window_->clearMask();
  else window_->setMask(r);
}

void SkinWindow::Repaint() {
  // Only the title strip is repainted, since the buttons, icon and title text all live there.
  if (window_) window_->update(0, 0, window_->width(), geometry_.titleHeight);
}

// ---------------------------------------------------------------- commands

void SkinWindow::Maximize() {
  if (!window_ || state_ == State::kMaximized) return;
  // A minimized window is shown again first, before its rectangle is saved for Restore.
  if (state_ == State::kMinimized) window_->showNormal();
  restoreRect_ = window_->geometry();
  // Falls back to the primary screen. With no screen at all, the state still becomes maximized but
  // the geometry is left unchanged.
  QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  state_ = State::kMaximized;
  // availableGeometry leaves out taskbars and panels, so a maximized window covers only the work
  // area.
  if (screen) window_->setGeometry(screen->availableGeometry());
  UpdateRegion();
  Repaint();
  emit StateChanged();
}

void SkinWindow::Restore() {
  if (!window_) return;
  if (state_ == State::kMinimized) {
    // The window returns to whatever state preceded minimizing, so a maximized window that is
    // minimized and restored comes back maximized.
    state_ = beforeMinimize_;
    window_->showNormal();
  } else if (state_ == State::kMaximized) {
    state_ = State::kNormal;
    window_->setGeometry(restoreRect_);
  } else {
    // An already normal window changes nothing and emits no signal.
    return;
  }
  UpdateRegion();
  Repaint();
  emit StateChanged();
}

void SkinWindow::Minimize() {
  if (!window_ || state_ == State::kMinimized) return;
  beforeMinimize_ = state_;
  // state_ is set before showMinimized, so the WindowStateChange event that follows finds the
  // record already matching and emits no second StateChanged.
  state_ = State::kMinimized;
  window_->showMinimized();
  emit StateChanged();
}

void SkinWindow::OpenSystemMenu(QPoint global) {
  QMenu menu(window_);
  QAction* restore = menu.addAction("还原");
  // Each item is enabled only when its command would change the state and, for minimize and
  // maximize, when the window had that box.
  restore->setEnabled(state_ != State::kNormal);
  QAction* minimize = menu.addAction("最小化");
  minimize->setEnabled(geometry_.minimizeBox && state_ != State::kMinimized);
  QAction* maximize = menu.addAction("最大化");
  maximize->setEnabled(geometry_.maximizeBox && state_ != State::kMaximized);
  menu.addSeparator();
  QAction* close = menu.addAction("关闭");
  // exec blocks in a nested event loop until an item is chosen or the menu is dismissed; dismissal
  // returns null and matches no branch.
  QAction* chosen = menu.exec(global);
  // Hover and press are cleared once the menu closes so no caption button stays highlighted.
  pressed_ = hot_ = SkinHit::kClient;
  Repaint();
  if (chosen == restore) Restore();
  else if (chosen == minimize) Minimize();
  else if (chosen == maximize) Maximize();
  else if (chosen == close && window_) window_->close();
}

// ---------------------------------------------------------------- pointer

void SkinWindow::SetHot(SkinHit hit) {
  // Repaints only on a change, since every mouse move over the window calls this.
  if (hit == hot_) return;
  hot_ = hit;
  Repaint();
}

bool SkinWindow::OnMousePress(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  const SkinHit hit = HitTest(at);
  // A right click opens the system menu only on the caption; anywhere else the event goes on to
  // the window.
  if (e->button() == Qt::RightButton) {
    if (hit != SkinHit::kCaption) return false;
    OpenSystemMenu(e->globalPosition().toPoint());
    return true;
  }
  // Client-area presses and other buttons are left to the window's own widgets.
  if (e->button() != Qt::LeftButton || hit == SkinHit::kClient) return false;
  pressed_ = hot_ = hit;
  Repaint();
  if (hit == SkinHit::kSystemMenu) {
    OpenSystemMenu(e->globalPosition().toPoint());
    return true;
  }
  // Caption buttons only record the press here; their command runs on release.
  if (IsButton(hit)) return true;
  if (hit == SkinHit::kCaption && state_ == State::kMaximized) return true;  // a maximized window stays put
  QWindow* handle = window_->windowHandle();
  bool system = false;
  // The window system's own move or resize is tried first. When that is unavailable or fails, the
  // start point and geometry are saved and OnMouseMove does the drag by hand.
  if (handle) system = hit == SkinHit::kCaption ? handle->startSystemMove() : handle->startSystemResize(EdgesOf(hit));
  if (!system) {
    dragging_ = hit;
    dragStart_ = e->globalPosition().toPoint();
    dragGeometry_ = window_->geometry();
  }
  return true;
}

bool SkinWindow::OnMouseMove(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (dragging_ != SkinHit::kClient && (e->buttons() & Qt::LeftButton)) {
    const QPoint d = e->globalPosition().toPoint() - dragStart_;
    QRect g = dragGeometry_;
    if (dragging_ == SkinHit::kCaption) {
      g.translate(d);
    } else {
      const Qt::Edges edges = EdgesOf(dragging_);
      const QSize least = window_->minimumSize();
      // Each dragged edge moves by the pointer offset but stops where the size would fall below
      // the minimum. For example, with left 100, right 299 and minimum width 150, the left edge
      // can move to at most 299 + 1 - 150 = 150.
      if (edges & Qt::LeftEdge) g.setLeft(std::min(g.left() + d.x(), g.right() + 1 - least.width()));
      if (edges & Qt::RightEdge) g.setRight(std::max(g.right() + d.x(), g.left() - 1 + least.width()));
      if (edges & Qt::TopEdge) g.setTop(std::min(g.top() + d.y(), g.bottom() + 1 - least.height()));
      if (edges & Qt::BottomEdge) g.setBottom(std::max(g.bottom() + d.y(), g.top() - 1 + least.height()));
    }
    window_->setGeometry(g);
    return true;
  }
  const SkinHit hit = HitTest(at);
  SetHot(hit);
  // The resize cursor shows only over border hits; elsewhere the window's own cursor is restored.
  if (EdgesOf(hit)) window_->setCursor(CursorOf(hit));
  else window_->unsetCursor();
  // Moves over the frame are consumed so the window's widgets only see client-area moves.
  return hit != SkinHit::kClient;
}

bool SkinWindow::OnMouseRelease(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return false;
  // The press and drag are read before the fields are cleared below.
  const SkinHit was = pressed_;
  const bool wasDragging = dragging_ != SkinHit::kClient;
  dragging_ = SkinHit::kClient;
  pressed_ = hot_ = SkinHit::kClient;
  Repaint();
  // A button acts only when the pointer is still on it.
  if (IsButton(was) && HitTest(e->position().toPoint()) == was) {
    if (was == SkinHit::kClose) window_->close();
    else if (was == SkinHit::kMinimize) Minimize();
    else ToggleMaximize();
    return true;
  }
  // A release is consumed when it ends a frame press; client releases pass on.
  return wasDragging || was != SkinHit::kClient;
}

bool SkinWindow::OnDoubleClick(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return false;
  const SkinHit hit = HitTest(e->position().toPoint());
  // A caption double-click toggles maximize only for resizable windows; other double-clicks on the
  // frame are swallowed.
  if (hit == SkinHit::kCaption && geometry_.resizable) {
    ToggleMaximize();
    return true;
  }
  return hit != SkinHit::kClient;
}

bool SkinWindow::eventFilter(QObject* watched, QEvent* event) {
  // Events of other objects, and every event while no skin is loaded, go to the default handling
  // unchanged.
  if (watched != window_ || !loaded_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Paint: {
      // The frame is painted here and the event is consumed, so the window's own paintEvent does
      // not run; child widgets still paint themselves on top.
      QPainter p(window_);
      PaintFrame(p);
      return true;
    }
    case QEvent::Resize:
      // The mask follows the width through the composed title, so it is rebuilt on every resize.
      // The event is still passed on afterwards.
      UpdateRegion();
      break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange:
      // These change the title's colours, text or icon, so only the title strip is repainted.
      Repaint();
      break;
    case QEvent::WindowStateChange:
      // The window system may minimize or show the window again by itself
      // (taskbar, shortcuts); the skin's own record follows it.
      if (state_ == State::kMinimized && !window_->isMinimized()) {
        state_ = beforeMinimize_;
        emit StateChanged();
      } else if (state_ != State::kMinimized && window_->isMinimized()) {
        beforeMinimize_ = state_;
        state_ = State::kMinimized;
        emit StateChanged();
      }
      break;
    case QEvent::Leave:
      // Hover clears when the pointer leaves the window, so no caption button stays lit.
      SetHot(SkinHit::kClient);
      break;
    case QEvent::MouseButtonPress: return OnMousePress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove: return OnMouseMove(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease: return OnMouseRelease(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonDblClick: return OnDoubleClick(static_cast<QMouseEvent*>(event));
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quorlux
