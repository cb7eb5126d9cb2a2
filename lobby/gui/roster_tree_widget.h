#pragma once
// RosterTreeWidget: the roster tree as the panel shows it. It mirrors the core's
// RosterTree (Rebuild after every change) and turns clicks into the roster's
// click operations: a left click ticks or unticks a user or folds a group, a
// right click selects the node and asks for the group context menu. The
// tree's own selection and folding never run on their own, so what is shown
// is always what the core holds. GUI thread only.

#include "lobby/roster.h"

#include <QTreeWidget>

#include <cstdint>
#include <set>

namespace quorlux {

inline constexpr const char* kUnverifiedTip = "身份未验证（旧版本，没有身份密钥）";

class RosterTreeWidget : public QTreeWidget {
  Q_OBJECT
 public:
  explicit RosterTreeWidget(Roster& roster, QWidget* parent = nullptr);

  // Rebuilds the rows from the core's tree, keeping the scroll position.
  void Rebuild();

  // The row of a core node, or null.
  QTreeWidgetItem* RowOf(TreeItem item) const;
  // The core node a row shows.
  static TreeItem NodeOf(const QTreeWidgetItem* row);

  // The speaking mark: the user's row shows that voice from him arrived
  // within the last moments (bold, green). Kept across rebuilds.
  void SetSpeaking(uint32_t userId, bool speaking);
  bool IsMarkedSpeaking(const QTreeWidgetItem* row) const;
  // The unverified mark (italic, with kUnverifiedTip): the user did not
  // prove an identity key (a copy without keys). Follows the core's roster.
  bool IsMarkedUnverified(const QTreeWidgetItem* row) const;

 signals:
  // A right click on `item` opened no menu in the core's view; the panel
  // shows the group context menu at `globalPos`.
  void ContextMenuWanted(TreeItem item, QPoint globalPos);
  // Any press in the tree (the panel commits an open name edit first).
  void Pressed();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  void AddRows(QTreeWidgetItem* parentRow, const std::vector<TreeItem>& children);
  void ApplySpeakingMark(QTreeWidgetItem* row, bool speaking);
  void ApplyVerifiedMark(QTreeWidgetItem* row, uint32_t userId);

  Roster& roster_;
  std::set<uint32_t> speaking_;
};

}  // namespace quorlux
