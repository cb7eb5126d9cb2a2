#pragma once
// Several canvases joined into one group in memory: every record a canvas
// sends is handed to the other members' HandleRecord, as the network would.

#include "canvas/whiteboard.h"
#include "drawing/raster_surface.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace quorlux::test {

struct NullHost : CanvasHost {
  int changes = 0;
  void ScreenChanged() override { ++changes; }
  void ScrollBarsChanged(const ScrollBarState&, const ScrollBarState&) override {}
  void CursorChanged(CanvasCursor) override {}
};

// A 48 x 48 stamp: a blue (key) field with a red square in the middle.
inline std::unique_ptr<RasterSurface> TestStamp(int32_t number) {
  if (number < 0 || number > 5) return nullptr;
  auto s = std::make_unique<RasterSurface>(48, 48, 0x00FF0000);
  s->FillRect({12, 12, 36, 36}, 0x000000FF + static_cast<Colour>(number) * 0x100);
  return s;
}

class Group;

class Member : public DrawingLink {
 public:
  Member(Group& group, uint32_t id)
      : group_(group), id_(id), canvas(host, *this, textBox, TestStamp) {}

  uint32_t LocalUserId() const override { return id_; }
  bool MaySendDrawing() const override;
  std::vector<GroupMember> FellowMembers() const override;
  std::optional<std::size_t> SlotOf(uint32_t sender) const override;
  void Send(const GroupMember& to, std::span<const uint8_t> record) override;

  bool AcceptsDrawingFrom(uint32_t sender) const override { return !refused.count(sender); }
  bool MayDrawLocally() const override { return mayDrawLocally; }

  std::vector<std::vector<uint8_t>> sent;  // every record sent, once per recipient
  bool maySend = true;
  bool mayDrawLocally = true;   // false: the group's leader locked the local user
  std::set<uint32_t> refused;   // authors whose drawing the group's controls hold back

 private:
  Group& group_;
  uint32_t id_;

 public:
  NullHost host;
  MemoryTextBox textBox;
  Whiteboard canvas;  // last: it talks to this link from its constructor on
};

class Group {
 public:
  // Members with ids 1..n, all in one group, each canvas w x h with one
  // drawer slot per member (as the roster adds them) and the splash gone.
  explicit Group(int n, int w = 320, int h = 240) {
    for (int i = 0; i < n; ++i) members.push_back(std::make_unique<Member>(*this, 100 + i));
    for (auto& m : members) {
      for (int i = 0; i < n; ++i) m->canvas.AddDrawerSlot();
      m->canvas.OnSize(w, h);
    }
  }
  // Delivers queued records until none is left.
  void Flush() {
    while (!queue.empty()) {
      auto [to, bytes] = std::move(queue.front());
      queue.pop_front();
      members[to]->canvas.HandleRecord(bytes.data(), bytes.size());
    }
  }
  Member& operator[](int i) { return *members[i]; }

  std::vector<std::unique_ptr<Member>> members;
  std::deque<std::pair<int, std::vector<uint8_t>>> queue;
};

inline bool Member::MaySendDrawing() const { return maySend; }

inline std::vector<GroupMember> Member::FellowMembers() const {
  std::vector<GroupMember> out;
  for (auto& m : group_.members)
    if (m->id_ != id_) out.push_back({m->id_, "10.231.0.2", 55666});
  return out;
}

inline std::optional<std::size_t> Member::SlotOf(uint32_t sender) const {
  for (std::size_t i = 0; i < group_.members.size(); ++i)
    if (group_.members[i]->id_ == sender) return i + 1;
  return std::nullopt;
}

inline void Member::Send(const GroupMember& to, std::span<const uint8_t> record) {
  for (std::size_t i = 0; i < group_.members.size(); ++i)
    if (group_.members[i]->id_ == to.id) {
      std::vector<uint8_t> bytes(record.begin(), record.end());
      bytes.push_back(0);  // the transport's extra byte
      group_.queue.emplace_back(static_cast<int>(i), std::move(bytes));
    }
  sent.emplace_back(record.begin(), record.end());
}

// Number of pixels that differ between two surfaces of the same size (-1 if
// the sizes differ).
inline int64_t PixelDiff(const RasterSurface& a, const RasterSurface& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int64_t n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) n += a.Row(y)[x] != b.Row(y)[x];
  return n;
}

// Press, moves and release of the left button in view coordinates.
inline void Drag(Whiteboard& c, std::initializer_list<CanvasPoint> points) {
  auto it = points.begin();
  c.OnLeftDown(*it);
  for (++it; it != points.end(); ++it) c.OnMouseMove(*it, true, false, false);
  c.OnLeftUp(*(points.end() - 1));
}

}  // namespace quorlux::test
