/*
 * Shows the core's roster tree in a QTreeWidget. Each Rebuild recreates all rows from RosterTree,
 * and every row stores its TreeItem under a private data role. The view's own mouse handling is
 * replaced: presses go to Roster::ClickNode or RightClickNode, the rows are rebuilt, and a right
 * click may ask for a menu through ContextMenuWanted. Speaking users are kept in a set that
 * survives rebuilds and are drawn bold and green; unverified friends are drawn in italics with a
 * tip.
 */
#include "lobby/gui/roster_tree_widget.h"

#include "lobby/gui/roster_images.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

namespace quorlux {

namespace {
constexpr int kNodeRole = Qt::UserRole + 1;
}

RosterTreeWidget::RosterTreeWidget(Roster& roster, QWidget* parent) : QTreeWidget(parent), roster_(roster) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(false);  // groups fold through their state image
  // The view cannot fold rows itself; each row's expansion comes only from its core node on every
  // rebuild.
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setIndentation(14);
  setIconSize(QSize(kRowPictureWidth, kNodeImageSize));
  setUniformRowHeights(true);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTextElideMode(Qt::ElideRight);
  setStyleSheet(
      "QTreeWidget { background: white; border: none; outline: 0; color: rgb(44,62,102); }"
      "QTreeWidget::item { height: 20px; padding-left: 1px; }"
      "QTreeWidget::item:selected { background: rgb(211,222,246); color: rgb(44,62,102); }");
}

TreeItem RosterTreeWidget::NodeOf(const QTreeWidgetItem* row) {
  // A null row gives kNoItem, so a press on empty space maps to no node.
  return row ? row->data(0, kNodeRole).toInt() : kNoItem;
}

QTreeWidgetItem* RosterTreeWidget::RowOf(TreeItem item) const {
  // This is a linear search over every row, nested rows included.
  QTreeWidgetItemIterator it(const_cast<RosterTreeWidget*>(this));
  for (; *it; ++it)
    if (NodeOf(*it) == item) return *it;
  return nullptr;
}

void RosterTreeWidget::Rebuild() {
  // The scroll position is saved and restored around clear(), so a rebuild leaves the view where
  // it was.
  int scroll = verticalScrollBar()->value();
  // Updates are turned off while the rows are rebuilt, so the view repaints once at the end.
  setUpdatesEnabled(false);
  clear();
  AddRows(nullptr, roster_.Tree().Tops());
  // The selection follows the core's Selected item; if that node has no row, nothing is selected.
  if (QTreeWidgetItem* sel = RowOf(roster_.Tree().Selected())) {
    setCurrentItem(sel, 0, QItemSelectionModel::ClearAndSelect);
  } else {
    clearSelection();
  }
  verticalScrollBar()->setValue(scroll);
  setUpdatesEnabled(true);
}

void RosterTreeWidget::AddRows(QTreeWidgetItem* parentRow, const std::vector<TreeItem>& children) {
  const RosterTree& tree = roster_.Tree();
  for (TreeItem child : children) {
    const TreeNode* n = tree.Get(child);
    // Ids that have no node are skipped.
    if (!n) continue;
    auto* row = parentRow ? new QTreeWidgetItem(parentRow) : new QTreeWidgetItem(this);
    row->setText(0, QString::fromStdString(n->text));
    row->setIcon(0, QIcon(RowPicture(n->stateImage, n->image)));
    row->setData(0, kNodeRole, child);
    row->setSizeHint(0, QSize(-1, kTreeItemHeight));
    if (n->parent != kNoItem) ApplyVerifiedMark(row, n->data);
    // The speaking state comes from speaking_, not from the core, so it survives the rebuild.
    if (n->parent != kNoItem && speaking_.count(n->data)) ApplySpeakingMark(row, true);
    if (!n->children.empty()) AddRows(row, n->children);
    // A group node is created with its "expanded" state image before the
    // core opens it: the picture says open, so it shows open.
    row->setExpanded(n->expanded || (n->parent == kNoItem && n->stateImage == kStateExpanded));
  }
}

void RosterTreeWidget::SetSpeaking(uint32_t userId, bool speaking) {
  // The call returns early when nothing changes, that is, when adding an id already in the set or
  // removing one that is absent. Otherwise every row whose node carries this user id is re-marked.
  if (speaking ? !speaking_.insert(userId).second : speaking_.erase(userId) == 0) return;
  QTreeWidgetItemIterator it(this);
  for (; *it; ++it) {
    const TreeNode* n = roster_.Tree().Get(NodeOf(*it));
    if (n && n->parent != kNoItem && n->data == userId) ApplySpeakingMark(*it, speaking);
  }
}

void RosterTreeWidget::ApplySpeakingMark(QTreeWidgetItem* row, bool speaking) {
  QFont f = row->font(0);
  f.setBold(speaking);
  row->setFont(0, f);
  if (speaking)
    row->setForeground(0, QBrush(QColor(20, 140, 60)));
  else
    row->setData(0, Qt::ForegroundRole, QVariant());
  if (speaking) row->setToolTip(0, QStringLiteral("正在说话"));
  else ApplyVerifiedMark(row, roster_.Tree().Get(NodeOf(row)) ? roster_.Tree().Get(NodeOf(row))->data : 0);
}

void RosterTreeWidget::ApplyVerifiedMark(QTreeWidgetItem* row, uint32_t userId) {
  const FriendNode* f = roster_.FindFriend(userId);
  const bool unverified = f && !f->verified;
  QFont font = row->font(0);
  font.setItalic(unverified);
  row->setFont(0, font);
  row->setToolTip(0, unverified ? QString::fromUtf8(kUnverifiedTip) : QString());
}

// Both marks are read back from the row's font: italic means unverified and bold means speaking.
bool RosterTreeWidget::IsMarkedUnverified(const QTreeWidgetItem* row) const { return row && row->font(0).italic(); }

bool RosterTreeWidget::IsMarkedSpeaking(const QTreeWidgetItem* row) const { return row && row->font(0).bold(); }

void RosterTreeWidget::mousePressEvent(QMouseEvent* e) {
  // Pressed is emitted for every press, including one on empty space or with any button.
  emit Pressed();
  TreeItem item = NodeOf(itemAt(e->position().toPoint()));
  // The event is accepted and not passed on to QTreeWidget, so the view's own selection never
  // changes the rows.
  e->accept();
  if (item == kNoItem) return;
  if (e->button() == Qt::LeftButton) {
    roster_.ClickNode(item);  // the core's change rebuilds the rows
    Rebuild();
  } else if (e->button() == Qt::RightButton) {
    // The core decides whether a menu opens; the rows are rebuilt before the signal, so the menu
    // opens over rows that match the core.
    bool menu = roster_.RightClickNode(item);
    Rebuild();
    if (menu) emit ContextMenuWanted(item, e->globalPosition().toPoint());
  }
}

// The view's own selection, dragging and folding stay out of the way.
void RosterTreeWidget::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void RosterTreeWidget::mouseMoveEvent(QMouseEvent* e) { e->accept(); }

// The second press of a double click counts as another click.
void RosterTreeWidget::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

}  // namespace quorlux
