/*
 * Keeps the roster tree as a map from handle to node, plus the top-level handles in insertion
 * order, with each node listing its children and naming its parent. Handles come from a counter
 * starting at 1, so kNoItem (0) never names a node. Insertion links parent and child both ways,
 * and Delete unlinks both sides recursively.
 */
#include "lobby/roster_tree.h"

#include <algorithm>

namespace quorlux {

TreeItem RosterTree::InsertTop(const std::string& text, int image, int stateImage) {
  // Post-increment returns the current counter and advances it, so handles freed by Delete are not
  // handed out again.
  TreeItem h = next_++;
  nodes_[h] = TreeNode{text, image, stateImage, 0, kNoItem, {}, false};
  tops_.push_back(h);
  return h;
}

TreeItem RosterTree::InsertChild(TreeItem parent, const std::string& text, int image,
                                 int stateImage, uint32_t data) {
  TreeNode* p = Get(parent);
  // An unknown or already deleted parent inserts nothing and returns kNoItem.
  if (!p) return kNoItem;
  TreeItem h = next_++;
  p->children.push_back(h);
  nodes_[h] = TreeNode{text, image, stateImage, data, parent, {}, false};
  return h;
}

void RosterTree::Delete(TreeItem item) {
  auto it = nodes_.find(item);
  if (it == nodes_.end()) return;
  // Iterates a copy because each recursive Delete removes its child from this same vector, which
  // would break iteration over the original.
  for (TreeItem c : std::vector<TreeItem>(it->second.children)) Delete(c);
  TreeItem parent = it->second.parent;
  if (parent == kNoItem) {
    tops_.erase(std::remove(tops_.begin(), tops_.end(), item), tops_.end());
  } else if (TreeNode* p = Get(parent)) {
    p->children.erase(std::remove(p->children.begin(), p->children.end(), item), p->children.end());
  }
  // A selection pointing at a removed node is cleared, so Selected() never returns a dead handle.
  if (selected_ == item) selected_ = kNoItem;
  nodes_.erase(item);
}

const TreeNode* RosterTree::Get(TreeItem item) const {
  auto it = nodes_.find(item);
  return it == nodes_.end() ? nullptr : &it->second;
}

TreeNode* RosterTree::Get(TreeItem item) {
  auto it = nodes_.find(item);
  return it == nodes_.end() ? nullptr : &it->second;
}

TreeItem RosterTree::FindTop(const std::string& text) const {
  for (TreeItem t : tops_)
    if (nodes_.at(t).text == text) return t;
  return kNoItem;
}

bool RosterTree::IsTop(TreeItem item) const {
  const TreeNode* n = Get(item);
  return n && n->parent == kNoItem;
}

}  // namespace quorlux
