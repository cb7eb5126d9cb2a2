#include "canvas/board_sync.h"

#include "canvas/shape_codec.h"
#include "drawing/shape_images.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <algorithm>
#include <cstring>

namespace quorlux {
namespace {

constexpr uint32_t kStreamMagic = 0x53425851;  // "QXBS"
constexpr uint16_t kStreamVersion = 1;

std::span<const uint8_t> BytesOf(const auto& record) {
  return {reinterpret_cast<const uint8_t*>(&record), sizeof record};
}

}  // namespace

// ---------------------------------------------------------------- queries

void BoardSync::KeepDrawnSinceEntering(SlotContent& group) {
  // The board was emptied on entering: whatever the own slot holds now was
  // drawn since. It stays, after the group's copy of the slot (whose undone
  // shapes a new shape discards), with keys above it; the changed slot then
  // reaches the others through its digest.
  const ShapeList& mine = board_.Store().ShapesOf(0);
  if (mine.empty()) return;
  SlotEncoder encoder;
  encoder.Encode(group.author, mine, board_.Drawer(0).undoDepth, true);
  SlotDecoder decoder(encoder.Bytes());
  std::optional<SlotContent> copy = decoder.Next();
  if (!copy) return;
  group.shapes.resize(group.shapes.size() - static_cast<std::size_t>(group.undoDepth));
  uint32_t clock = board_.Clock();
  for (const auto& s : group.shapes) clock = std::max(clock, ClockOf(s->order));
  for (std::size_t i = 0; i < copy->shapes.size(); ++i) {
    copy->shapes[i]->serial = mine[i]->serial;
    copy->shapes[i]->localOnly = mine[i]->localOnly;
    copy->shapes[i]->order = MakeOrderKey(++clock, group.author);
    group.shapes.push_back(std::move(copy->shapes[i]));
  }
  group.undoDepth = copy->undoDepth;
}

bool BoardSync::IsFellow(uint32_t id) const { return id != 0 && link_.SlotOf(id).has_value(); }

std::optional<GroupMember> BoardSync::Fellow(uint32_t id) const {
  for (const GroupMember& m : link_.FellowMembers())
    if (m.id == id) return m;
  return std::nullopt;
}

bool BoardSync::IsKeeperFor(uint32_t entering) const {
  const uint32_t me = link_.LocalUserId();
  std::vector<uint32_t> members{me};
  for (const GroupMember& m : link_.FellowMembers())
    if (m.id != entering) members.push_back(m.id);
  const uint32_t leader = link_.LeaderId();
  if (leader != entering && std::find(members.begin(), members.end(), leader) != members.end())
    return leader == me;
  // No known leader: the member with the greatest id, compared as signed
  // 32-bit like the leader election.
  uint32_t best = me;
  for (uint32_t id : members)
    if (static_cast<int32_t>(id) > static_cast<int32_t>(best)) best = id;
  return best == me;
}

std::vector<BoardSync::SlotState> BoardSync::Slots() const {
  std::vector<SlotState> out;
  for (std::size_t slot = 0; slot < board_.SlotCount(); ++slot) {
    const ShapeList& shapes = board_.Store().ShapesOf(slot);
    if (shapes.empty()) continue;
    const uint32_t author = board_.AuthorOf(slot);
    const int32_t depth = board_.Drawer(slot).undoDepth;
    out.push_back({author, SlotDigest(author, shapes, depth), shapes.size(), depth});
  }
  std::sort(out.begin(), out.end(), [](const SlotState& a, const SlotState& b) { return a.author < b.author; });
  return out;
}

uint64_t BoardSync::DocumentDigest() const {
  uint64_t h = Fnv1a({});
  for (const SlotState& s : Slots()) {
    uint64_t pair[2] = {s.author, s.digest};
    h = Fnv1a({reinterpret_cast<const uint8_t*>(pair), sizeof pair}, h);
  }
  return h;
}

uint64_t BoardSync::OwnFingerprint() const {
  const ShapeList& shapes = board_.Store().ShapesOf(0);
  uint64_t v[4] = {shapes.size(), static_cast<uint64_t>(board_.Drawer(0).undoDepth),
                   shapes.empty() ? 0 : KeyOf(*shapes.back()), 0};
  // A moved picture changes nothing else.
  for (const auto& s : shapes)
    if (s->kind == kKindPicture) {
      auto* p = static_cast<const PictureShape*>(s.get());
      v[3] = v[3] * 31 + (static_cast<uint64_t>(static_cast<uint32_t>(p->x)) << 32 | static_cast<uint32_t>(p->y));
    }
  return Fnv1a({reinterpret_cast<const uint8_t*>(v), sizeof v});
}

// ---------------------------------------------------------------- timing

void BoardSync::Tick(int64_t now) {
  const std::string group = link_.GroupName();
  if (group != group_) {
    group_ = group;
    if (group_.empty()) {
      settled_ = true;
      fellows_.clear();
    } else {
      Entered(now);
    }
  }
  if (group_.empty()) return;
  if (!settled_ && now >= keeperDeadline_) Settle();

  // Requests nobody answered (the owner was not ready, or did not yet see
  // the asker as a member) are asked again a few times.
  for (auto it = asked_.begin(); it != asked_.end();) {
    if (now - it->second.at < timing_.retryMs) {
      ++it;
      continue;
    }
    std::optional<GroupMember> owner = Fellow(it->first);
    if (!owner || it->second.tries >= timing_.maxTries) {
      it = asked_.erase(it);
      continue;
    }
    const int tries = it->second.tries;
    SendRequest(*owner, it->first, now);
    asked_[owner->id].tries = tries + 1;
    ++it;
  }

  // A fellow who appears (entered, or his connection came back) learns at
  // once what the own slot holds.
  std::set<uint32_t> fellows;
  std::vector<GroupMember> appeared;
  for (const GroupMember& m : link_.FellowMembers()) {
    fellows.insert(m.id);
    if (!fellows_.count(m.id)) appeared.push_back(m);
  }
  fellows_ = std::move(fellows);
  if (settled_ && !appeared.empty()) SendDigest(appeared);

  if (lastCheck_ < 0 || now - lastCheck_ >= timing_.checkMs) {
    lastCheck_ = now;
    uint64_t fp = OwnFingerprint();
    if (fp != ownFingerprint_) {
      ownFingerprint_ = fp;
      if (!ownDirty_) firstChange_ = now;
      ownDirty_ = true;
      lastChange_ = now;
    }
  }
  if (!settled_) return;
  const bool due = ownDirty_ && (now - lastChange_ >= timing_.settleMs || now - firstChange_ >= timing_.busyMs);
  if (due || now - lastDigest_ >= timing_.idleMs) {
    ownDirty_ = false;
    lastDigest_ = now;
    SendDigest(link_.FellowMembers());
  }
}

int64_t BoardSync::MsUntilNextTick(int64_t now) const {
  if (group_ != link_.GroupName()) return 0;
  if (group_.empty()) return timing_.idleMs;
  int64_t next = std::min(lastCheck_ + timing_.checkMs, lastDigest_ + timing_.idleMs);
  for (const auto& [author, asked] : asked_) next = std::min(next, asked.at + timing_.retryMs);
  if (ownDirty_) next = std::min(next, std::min(lastChange_ + timing_.settleMs, firstChange_ + timing_.busyMs));
  if (!settled_) next = std::min(next, keeperDeadline_);
  return std::max<int64_t>(0, next - now);
}

void BoardSync::Settle() {
  settled_ = true;
  // Entering users who asked meanwhile get the own slot now.
  std::set<uint32_t> waiting = std::move(joinersWaiting_);
  joinersWaiting_.clear();
  if (!link_.MaySendDrawing()) return;
  for (uint32_t id : waiting)
    if (auto m = Fellow(id)) SendStream(*m, {link_.LocalUserId()}, 0);
}

void BoardSync::Entered(int64_t now) {
  asked_.clear();
  joinersWaiting_.clear();
  incoming_.clear();
  fellows_.clear();
  for (const GroupMember& m : link_.FellowMembers()) fellows_.insert(m.id);
  lastDigest_ = now;
  if (fellows_.empty() || link_.LeaderId() == link_.LocalUserId()) {
    // A group made by the local user starts from his board.
    settled_ = true;
    return;
  }
  // The group's board replaces his: every member sends his own slot, the
  // keeper the rest. Until the keeper's answer his own slot is not his to
  // tell about.
  board_.ClearBoard();
  settled_ = false;
  keeperDeadline_ = now + timing_.keeperWaitMs;
  for (const GroupMember& m : link_.FellowMembers()) SendRequest(m, 0, now);
}

// ---------------------------------------------------------------- sending

void BoardSync::SendDigest(const std::vector<GroupMember>& to) {
  if (!link_.MaySendDrawing() || to.empty()) return;
  auto r = MakeRecord<BoardDigestRecord>(MSG_BOARD_DIGEST, link_.LocalUserId());
  r.senderId = link_.LocalUserId();
  r.clock = board_.Clock();
  const ShapeList& shapes = board_.Store().ShapesOf(0);
  r.undoDepth = board_.Drawer(0).undoDepth;
  r.shapes = static_cast<uint32_t>(shapes.size());
  r.digest = SlotDigest(r.senderId, shapes, r.undoDepth);
  for (const GroupMember& m : to) {
    link_.Send(m, BytesOf(r));
    ++stats_.digestsSent;
    stats_.digestBytesSent += sizeof r + 1;
  }
}

void BoardSync::SendRequest(const GroupMember& to, uint32_t author, int64_t now) {
  auto r = MakeRecord<BoardRequestRecord>(MSG_BOARD_REQUEST, link_.LocalUserId());
  r.senderId = link_.LocalUserId();
  r.author = author;
  link_.Send(to, BytesOf(r));
  asked_[author ? author : to.id] = {now, 0};
  ++stats_.requestsSent;
}

void BoardSync::SendStream(const GroupMember& to, const std::vector<uint32_t>& authors, uint32_t flags) {
  std::vector<uint8_t> stream(8);
  SlotEncoder encoder;
  uint16_t count = 0;
  for (uint32_t author : authors) {
    std::optional<std::size_t> slot = board_.SlotForAuthor(author);
    if (!slot) continue;
    encoder.Encode(author, board_.Store().ShapesOf(*slot), board_.Drawer(*slot).undoDepth);
    ++count;
  }
  const std::vector<uint8_t>& body = encoder.Bytes();
  std::memcpy(stream.data(), &kStreamMagic, 4);
  std::memcpy(stream.data() + 4, &kStreamVersion, 2);
  std::memcpy(stream.data() + 6, &count, 2);
  stream.insert(stream.end(), body.begin(), body.end());
  if (stream.size() > kMaxStreamBytes) return;

  // All pieces leave in one go: on the ordered channel nothing of the
  // sender's can come between them, so the stream is the slot as it was
  // when the records that follow it were made.
  const uint32_t transfer = nextTransfer_++;
  std::vector<uint8_t> record;
  for (std::size_t offset = 0; offset < stream.size() || offset == 0; offset += kChunkBytes) {
    const std::size_t n = std::min(kChunkBytes, stream.size() - offset);
    auto head = MakeRecord<BoardChunkRecord>(MSG_BOARD_SLOTS, link_.LocalUserId());
    head.senderId = link_.LocalUserId();
    head.transfer = transfer;
    head.flags = flags;
    head.totalBytes = static_cast<uint32_t>(stream.size());
    head.offset = static_cast<uint32_t>(offset);
    head.length = static_cast<uint32_t>(n);
    record.assign(reinterpret_cast<const uint8_t*>(&head), reinterpret_cast<const uint8_t*>(&head) + sizeof head);
    record.insert(record.end(), stream.begin() + static_cast<std::ptrdiff_t>(offset),
                  stream.begin() + static_cast<std::ptrdiff_t>(offset + n));
    link_.Send(to, record);
    stats_.streamBytesSent += record.size() + 1;
  }
  ++stats_.streamsSent;
}

// ---------------------------------------------------------------- receiving

bool BoardSync::HandleRecord(const uint8_t* data, std::size_t len, int64_t now) {
  if (CheckRecord(data, len) != RecordCheck::Ok) return false;
  switch (ReadHeader(data).type) {
    case MSG_BOARD_DIGEST: OnDigest(data, len, now); return true;
    case MSG_BOARD_REQUEST: OnRequest(data, len); return true;
    case MSG_BOARD_SLOTS: OnChunk(data, len); return true;
    default: return false;
  }
}

void BoardSync::OnDigest(const uint8_t* data, std::size_t len, int64_t now) {
  auto r = *ReadRecord<BoardDigestRecord>(data, len);
  if (!IsFellow(r.senderId)) return;
  board_.ObserveClock(r.clock);
  std::optional<std::size_t> slot = board_.SlotForAuthor(r.senderId);
  if (!slot || *slot == 0) return;
  const ShapeList& shapes = board_.Store().ShapesOf(*slot);
  if (SlotDigest(r.senderId, shapes, board_.Drawer(*slot).undoDepth) == r.digest) {
    asked_.erase(r.senderId);
    return;
  }
  // One request at a time per author; Tick asks again if it goes unanswered.
  if (asked_.count(r.senderId)) return;
  if (auto owner = Fellow(r.senderId)) SendRequest(*owner, r.senderId, now);
}

void BoardSync::OnRequest(const uint8_t* data, std::size_t len) {
  auto r = *ReadRecord<BoardRequestRecord>(data, len);
  std::optional<GroupMember> asker = Fellow(r.senderId);
  if (!asker) return;
  const uint32_t me = link_.LocalUserId();
  std::vector<uint32_t> authors;
  const bool own = settled_ && link_.MaySendDrawing();
  if (r.author == me) {
    if (own) SendStream(*asker, {me}, 0);
    return;
  }
  if (r.author != 0) return;  // only a slot's owner answers for it
  if (own) authors.push_back(me);
  if (!settled_) joinersWaiting_.insert(r.senderId);
  uint32_t flags = 0;
  if (IsKeeperFor(r.senderId)) {
    flags = kBoardFromKeeper;
    // The entering user's own slot as the group saw it last (empty when he
    // never drew here), and the slots of users who left.
    authors.push_back(r.senderId);
    for (std::size_t slot = 1; slot < board_.SlotCount(); ++slot) {
      uint32_t author = board_.AuthorOf(slot);
      if (author && author != r.senderId && !IsFellow(author) && !board_.Store().ShapesOf(slot).empty())
        authors.push_back(author);
    }
  }
  if (!authors.empty()) SendStream(*asker, authors, flags);
}

void BoardSync::OnChunk(const uint8_t* data, std::size_t len) {
  auto r = *ReadRecord<BoardChunkRecord>(data, len);
  if (!IsFellow(r.senderId)) return;
  if (r.length > len - sizeof r || r.totalBytes > kMaxStreamBytes) {
    incoming_.erase(r.senderId);
    return;
  }
  Incoming& in = incoming_[r.senderId];
  if (r.offset == 0) {
    in = Incoming{r.transfer, r.flags, r.totalBytes, {}};
    in.bytes.reserve(r.totalBytes);
  } else if (r.transfer != in.transfer || r.offset != in.bytes.size()) {
    incoming_.erase(r.senderId);
    return;
  }
  if (in.bytes.size() + r.length > in.total) {
    incoming_.erase(r.senderId);
    return;
  }
  in.bytes.insert(in.bytes.end(), data + sizeof r, data + sizeof r + r.length);
  if (in.bytes.size() < in.total) return;
  Incoming done = std::move(in);
  incoming_.erase(r.senderId);
  ApplyStream(r.senderId, done.flags, done.bytes);
}

void BoardSync::ApplyStream(uint32_t sender, uint32_t flags, const std::vector<uint8_t>& bytes) {
  uint32_t magic = 0;
  uint16_t version = 0, count = 0;
  if (bytes.size() < 8) return;
  std::memcpy(&magic, bytes.data(), 4);
  std::memcpy(&version, bytes.data() + 4, 2);
  std::memcpy(&count, bytes.data() + 6, 2);
  if (magic != kStreamMagic || version != kStreamVersion) return;
  // Decode everything first: a malformed stream changes nothing.
  std::vector<SlotContent> slots;
  SlotDecoder decoder(std::span<const uint8_t>(bytes).subspan(8));
  for (uint16_t i = 0; i < count; ++i) {
    std::optional<SlotContent> slot = decoder.Next();
    if (!slot) return;
    slots.push_back(std::move(*slot));
  }
  const bool fromKeeper = (flags & kBoardFromKeeper) && !settled_;
  const uint32_t me = link_.LocalUserId();
  for (SlotContent& content : slots) {
    // The owner speaks for his slot; the keeper for the others only while
    // the local user enters (then also for the local user's own slot).
    if (content.author != sender && !fromKeeper) continue;
    if (content.author == me && !fromKeeper) continue;
    std::optional<std::size_t> slot = board_.SlotForAuthor(content.author);
    if (!slot) continue;
    if (content.author == me) KeepDrawnSinceEntering(content);
    board_.ReplaceSlot(*slot, std::move(content.shapes), content.undoDepth);
    asked_.erase(content.author);
    ++stats_.slotsApplied;
  }
  if (fromKeeper) Settle();
  if (!board_.SplashShown()) board_.Paint();
}

}  // namespace quorlux
