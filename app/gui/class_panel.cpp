/*
 * Provides the floating class panel shown while in a group. It is a tool window beside the main
 * window whose buttons drive the class controls: lock, pen hand-over, follow, pointer and raised
 * hand. It also adds two overlays on the canvas, one for the leader's pointer and one for the lock
 * notice. Button handlers call into the class controls, and the controls' hooks call back into the
 * panel. A 300 ms poll of Update keeps visibility and labels in step with role and group changes.
 * The destructor clears the hooks, and an event filter on the canvas keeps the overlays sized and
 * reports pointer moves.
 */
#include "app/gui/class_panel.h"

#include "app/gui/main_window.h"
#include "canvas/canvas_tool.h"
#include "canvas/gui/canvas_widget.h"
#include "lobby/gui/roster_tree_widget.h"
#include "ui/sprite_button.h"

#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace quorlux {

namespace {

constexpr const char* kHandMark = " 【举手】";
// Tool indices run from 0 to kToolEraser, so the count is one more than kToolEraser.
constexpr int kToolCount = kToolEraser + 1;

}  // namespace

// The leader's pointer on a member's canvas: a ring at a document point,
// drawn over the canvas; it takes no input.
class PointerOverlay : public QWidget {
 public:
  // The overlay is a child of the canvas, so it covers and moves with it. It stays hidden until
  // the first pointer report.
  explicit PointerOverlay(CanvasWidget* canvas) : QWidget(canvas), canvas_(canvas) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    hide();
  }
  void Show(int32_t docX, int32_t docY, bool shown) {
    doc_ = {docX, docY};
    setVisible(shown);
    if (shown) raise();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const CanvasPoint offset = canvas_->Canvas().View().Offset();
    // The document point minus the view offset gives the widget position. For example, document
    // (300, 200) with offset (100, 50) is drawn at (200, 150).
    const QPointF at(doc_.x() - offset.x, doc_.y() - offset.y);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(230, 40, 40), 3));
    p.setBrush(QColor(230, 40, 40, 70));
    p.drawEllipse(at, 12, 12);
    p.setBrush(QColor(230, 40, 40));
    p.drawEllipse(at, 3, 3);
  }

 private:
  CanvasWidget* canvas_;
  QPoint doc_;
};

ClassPanel::ClassPanel(RunningCopy& copy, MainWindow& window, RosterTreeWidget* tree)
    : QWidget(&window, Qt::Tool), copy_(copy), window_(window), tree_(tree) {
  setWindowTitle(QStringLiteral("课堂"));
  setMinimumWidth(220);
  auto* box = new QVBoxLayout(this);
  state_ = new QLabel(this);
  box->addWidget(state_);
  lock_ = new QPushButton(QStringLiteral("锁定画板"), this);
  lock_->setCheckable(true);
  box->addWidget(lock_);
  auto* penRow = new QHBoxLayout;
  members_ = new QComboBox(this);
  pen_ = new QPushButton(QStringLiteral("交出画笔"), this);
  penRow->addWidget(members_, 1);
  penRow->addWidget(pen_);
  box->addLayout(penRow);
  follow_ = new QPushButton(QStringLiteral("跟随我"), this);
  follow_->setCheckable(true);
  box->addWidget(follow_);
  pointer_ = new QPushButton(QStringLiteral("指针"), this);
  pointer_->setCheckable(true);
  pointer_->setToolTip(QStringLiteral("按下后，鼠标在画板上的位置显示在组员的画板上"));
  box->addWidget(pointer_);
  hand_ = new QPushButton(QStringLiteral("举手"), this);
  hand_->setCheckable(true);
  box->addWidget(hand_);
  back_ = new QPushButton(QStringLiteral("回到组长的视图"), this);
  box->addWidget(back_);

  ClassControls& c = copy_.classControls();
  connect(lock_, &QPushButton::toggled, this, [this](bool on) {
    // When the controls refuse the change, Update puts the button back to the real state.
    if (!copy_.classControls().SetLocked(on)) Update();
  });
  connect(pen_, &QPushButton::clicked, this, [this] {
    ClassControls& cc = copy_.classControls();
    // If someone already holds the pen, it is taken back by passing 0. Otherwise it goes to the
    // member chosen in the list.
    cc.HandPen(cc.pen() ? 0 : members_->currentData().toUInt());
    Update();
  });
  connect(follow_, &QPushButton::toggled, this, [this](bool on) {
    if (!copy_.classControls().SetFollow(on)) Update();
  });
  connect(pointer_, &QPushButton::toggled, this, [this](bool on) {
    // Turning the pointer off tells members to hide it. Turning it on sends nothing until the
    // mouse moves over the canvas.
    if (!on) copy_.classControls().Pointer(0, 0, false);
  });
  connect(hand_, &QPushButton::toggled, this, [this](bool up) {
    if (!copy_.classControls().RaiseHand(up)) Update();
  });
  connect(back_, &QPushButton::clicked, this, [this] { copy_.classControls().FollowAgain(); });

  CanvasWidget* canvas = window_.CanvasView();
  overlay_ = new PointerOverlay(canvas);
  lockNotice_ = new QLabel(QString::fromUtf8(kLockedNotice), canvas);
  lockNotice_->setAlignment(Qt::AlignCenter);
  lockNotice_->setStyleSheet(QStringLiteral(
      "background: rgba(255, 236, 160, 230); color: #7a4b00; border: 1px solid #d9a400; padding: 6px;"));
  lockNotice_->setAttribute(Qt::WA_TransparentForMouseEvents);
  lockNotice_->hide();
  // The filter sees the canvas's resize, mouse-move and leave events before the canvas handles
  // them.
  canvas->installEventFilter(this);
  PlaceOverlays();

  ClassHooks& h = c.Hooks();
  // These hooks capture this panel, which is why the destructor clears them.
  h.lockedChanged = [this](bool locked) { ShowLocked(locked); };
  h.penChanged = [this](uint32_t) { Update(); };
  h.followingChanged = [this](bool) { Update(); };
  h.view = [this](int32_t x, int32_t y) { window_.Canvas().ScrollViewTo({x, y}); };
  h.pointer = [this](uint32_t, int32_t x, int32_t y, bool shown) { overlay_->Show(x, y, shown); };
  h.hand = [this](uint32_t, bool) {
    MarkHands();
    Update();
  };
  // After roster rows are inserted, the hand marks are redone on a later event-loop pass rather
  // than inside the insertion signal.
  if (tree_)
    connect(tree_->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { QTimer::singleShot(0, this, [this] { MarkHands(); }); });

  // Role and group changes come from many records; a light poll keeps the
  // buttons and the window's visibility in step without hooks elsewhere.
  refresh_ = new QTimer(this);
  connect(refresh_, &QTimer::timeout, this, [this] { Update(); });
  refresh_->start(300);
  Update();
}

ClassPanel::~ClassPanel() {
  ClassHooks& h = copy_.classControls().Hooks();
  // Resetting every hook stops the controls from calling lambdas that point at a destroyed panel.
  h = ClassHooks{};
}

void ClassPanel::Update() {
  ClassControls& c = copy_.classControls();
  c.Refresh();
  const Groups& g = copy_.groups();
  const Role role = g.role();
  const GroupKind kind = g.kind();
  const bool inGroup = role != Role::Lobby;
  // Outside a group, the panel, the greyed tools and the pointer overlay are all cleared.
  if (!inGroup) {
    if (isVisible()) hide();
    if (lockedShown_) ShowLocked(false);
    overlay_->hide();
    return;
  }
  if (!isVisible()) {
    const QRect w = window_.frameGeometry();
    // On first showing, the panel is placed 8 pixels right of the main window and 40 pixels below
    // its top.
    move(w.right() + 8, w.top() + 40);
    show();
  }
  const bool leader = role == Role::Leader;
  auto set = [](QPushButton* b, bool visible, bool checked) {
    b->setVisible(visible);
    // Signals are blocked while the checked state is synced, so Update does not re-trigger the
    // toggle handlers.
    QSignalBlocker block(b);
    if (b->isCheckable()) b->setChecked(checked);
  };
  set(lock_, leader && kind == GroupKind::Collaboration, c.locked());
  set(follow_, leader, c.followOn());
  pointer_->setVisible(leader);
  set(hand_, !leader, c.handUp());
  back_->setVisible(!leader && c.followOn());
  back_->setEnabled(!c.following());

  const bool penShown = leader && kind == GroupKind::Broadcast;
  // The member list is shown only while nobody holds the pen.
  members_->setVisible(penShown && c.pen() == 0);
  pen_->setVisible(penShown);
  pen_->setText(c.pen() ? QStringLiteral("收回画笔") : QStringLiteral("交出画笔"));
  if (penShown) {
    // The list is rebuilt on every update from the current fellows. The previously chosen member
    // stays selected if still present.
    const uint32_t chosen = members_->currentData().toUInt();
    QSignalBlocker block(members_);
    members_->clear();
    for (const FriendNode& f : copy_.roster().Store())
      if (copy_.roster().IsFellow(f)) members_->addItem(QString::fromStdString(f.name), f.userId);
    if (int i = members_->findData(chosen); i >= 0) members_->setCurrentIndex(i);
    // Handing the pen out needs a fellow to receive it; taking it back is always possible.
    pen_->setEnabled(c.pen() != 0 || members_->count() > 0);
  }

  QString state;
  if (leader) {
    state = QStringLiteral("你是组长");
    if (!c.raisedHands().empty()) state += QStringLiteral("  举手: %1 人").arg(c.raisedHands().size());
  } else {
    state = c.locked() && kind == GroupKind::Collaboration ? QStringLiteral("画板已被组长锁定")
                                                           : QStringLiteral("组员");
    if (c.pen()) state += QStringLiteral("  画笔: ") + QString::fromStdString(copy_.roster().NameOf(c.pen()));
  }
  state_->setText(state);
  // Only members grey their tools, and only for a lock in a collaboration group.
  if (!leader && lockedShown_ != (c.locked() && kind == GroupKind::Collaboration))
    ShowLocked(c.locked() && kind == GroupKind::Collaboration);
  adjustSize();
}

void ClassPanel::ShowLocked(bool locked) {
  lockedShown_ = locked;
  for (int tool = 0; tool < kToolCount; ++tool) {
    SpriteButton* b = window_.ToolButton(tool);
    if (!b) continue;
    // While locked, each tool button is disabled and faded to 30% opacity.
    b->setEnabled(!locked);
    // Greyed whatever the button's own pictures show for "disabled".
    if (locked) {
      auto* fade = new QGraphicsOpacityEffect(b);
      fade->setOpacity(0.3);
      b->setGraphicsEffect(fade);
    } else {
      b->setGraphicsEffect(nullptr);
    }
  }
  lockNotice_->setVisible(locked);
  if (locked) lockNotice_->raise();
  PlaceOverlays();
  // ShowLocked and Update can call each other. Update calls back only when lockedShown_ differs
  // from the state it wants, and ShowLocked has just set it, so the pair settles after at most one
  // more round.
  Update();
}

void ClassPanel::MarkHands() {
  if (!tree_) return;
  const std::set<uint32_t>& hands = copy_.classControls().raisedHands();
  const QString mark = QString::fromUtf8(kHandMark);
  for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
    const TreeNode* n = copy_.roster().Tree().Get(RosterTreeWidget::NodeOf(*it));
    // Items with no roster node, and top-level items, are skipped.
    if (!n || n->parent == kNoItem) continue;
    const QString plain = QString::fromStdString(n->text);
    // The text is rebuilt from the roster's plain name, so the mark is never added twice. Each
    // node's data is looked up among the raised-hand ids.
    const QString want = hands.count(n->data) ? plain + mark : plain;
    if ((*it)->text(0) != want) (*it)->setText(0, want);
  }
}

void ClassPanel::PlaceOverlays() {
  CanvasWidget* canvas = window_.CanvasView();
  overlay_->setGeometry(canvas->rect());
  lockNotice_->adjustSize();
  // The notice is centred horizontally, 12 pixels below the top of the canvas.
  lockNotice_->move((canvas->width() - lockNotice_->width()) / 2, 12);
}

bool ClassPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_.CanvasView()) {
    if (event->type() == QEvent::Resize) PlaceOverlays();
    if (event->type() == QEvent::MouseMove && pointer_->isChecked()) {
      const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
      const CanvasPoint offset = window_.Canvas().View().Offset();
      // The widget position plus the view offset gives the document point that members draw at.
      copy_.classControls().Pointer(p.x() + offset.x, p.y() + offset.y);
    }
    // Off the canvas the pointer means nothing: the members stop showing it.
    if (event->type() == QEvent::Leave && pointer_->isChecked()) copy_.classControls().Pointer(0, 0, false);
  }
  // No event is consumed here, so the canvas still receives all of them.
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorlux
