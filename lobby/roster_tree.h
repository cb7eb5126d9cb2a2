#pragma once
// The roster tree as a model: top-level nodes (the lobby first, then groups
// in creation order) with user nodes below them. The roster panel mirrors
// it. App thread only.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorlux {

// Node images.
inline constexpr int kImageUser = 0;
inline constexpr int kImageUserNoPort = 1;
inline constexpr int kImageLobby = 2;
inline constexpr int kImageGroup = 3;
// State images.
inline constexpr int kStateNone = 0;
inline constexpr int kStateUnticked = 1;
inline constexpr int kStateTicked = 2;
inline constexpr int kStateCollapsed = 3;
inline constexpr int kStateExpanded = 4;

using TreeItem = int;  // 0 is no node; handles are never reused
inline constexpr TreeItem kNoItem = 0;

struct TreeNode {
  std::string text;
  int image = 0;
  int stateImage = kStateNone;
  uint32_t data = 0;        // user id for user nodes
  TreeItem parent = kNoItem;
  std::vector<TreeItem> children;
  bool expanded = false;
};

class RosterTree {
 public:
  TreeItem InsertTop(const std::string& text, int image, int stateImage);
  TreeItem InsertChild(TreeItem parent, const std::string& text, int image, int stateImage,
                       uint32_t data);
  // Removes the node and everything below it.
  void Delete(TreeItem item);

  const TreeNode* Get(TreeItem item) const;
  TreeNode* Get(TreeItem item);
  const std::vector<TreeItem>& Tops() const { return tops_; }
  TreeItem Lobby() const { return tops_.empty() ? kNoItem : tops_.front(); }
  // The first top-level node with this text.
  TreeItem FindTop(const std::string& text) const;
  bool IsTop(TreeItem item) const;

  TreeItem Selected() const { return selected_; }
  void Select(TreeItem item) { selected_ = item; }

 private:
  std::map<TreeItem, TreeNode> nodes_;
  std::vector<TreeItem> tops_;
  TreeItem next_ = 1;
  TreeItem selected_ = kNoItem;
};

}  // namespace quorlux
