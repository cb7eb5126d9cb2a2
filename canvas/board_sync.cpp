#include "canvas/board_sync.h"

#include "base/log_file.h"
#include "canvas/board_document.h"
#include "canvas/shape_codec.h"
#include "drawing/shape_images.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <algorithm>
#include <cstddef>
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

uint32_t BoardSync::KeeperOfEntering() const {
  // The mirror of IsKeeperFor, seen from the entering user: the leader when
  // he is a fellow, else the fellow with the greatest id.
  const uint32_t leader = link_.LeaderId();
  const std::vector<GroupMember> fellows = link_.FellowMembers();
  for (const GroupMember& m : fellows)
    if (leader != 0 && m.id == leader) return leader;
  uint32_t best = 0;
  for (const GroupMember& m : fellows)
    if (best == 0 || static_cast<int32_t>(m.id) > static_cast<int32_t>(best)) best = m.id;
  return best;
}

uint64_t BoardSync::SlotFingerprint(std::size_t slot) const {
  const ShapeList& shapes = board_.Store().ShapesOf(slot);
  uint64_t h = Fnv1a({});
  auto mix = [&h](uint64_t v) { h = Fnv1a({reinterpret_cast<const uint8_t*>(&v), sizeof v}, h); };
  mix(shapes.size());
  mix(static_cast<uint64_t>(board_.Drawer(slot).undoDepth));
  // Shapes are never changed in place except for picture moves; a new
  // shape has a new serial and key.
  for (const auto& s : shapes) {
    mix(static_cast<uint64_t>(static_cast<uint32_t>(s->serial)) << 32 ^ s->localOnly);
    mix(KeyOf(*s));
    if (s->kind == kKindPicture) {
      auto* p = static_cast<const PictureShape*>(s.get());
      mix(static_cast<uint64_t>(static_cast<uint32_t>(p->x)) << 32 | static_cast<uint32_t>(p->y));
    }
  }
  return h;
}

uint64_t BoardSync::CachedDigest(std::size_t slot) const {
  const uint32_t author = board_.AuthorOf(slot);
  const uint64_t fingerprint = SlotFingerprint(slot);
  auto it = digests_.find(author);
  if (it != digests_.end() && it->second.fingerprint == fingerprint) return it->second.digest;
  const uint64_t digest = SlotDigest(author, board_.Store().ShapesOf(slot), board_.Drawer(slot).undoDepth);
  digests_[author] = {fingerprint, digest};
  return digest;
}

std::vector<BoardSync::SlotState> BoardSync::Slots() const {
  std::vector<SlotState> out;
  for (std::size_t slot = 0; slot < board_.SlotCount(); ++slot) {
    const ShapeList& shapes = board_.Store().ShapesOf(slot);
    if (shapes.empty()) continue;
    const uint32_t author = board_.AuthorOf(slot);
    const int32_t depth = board_.Drawer(slot).undoDepth;
    out.push_back({author, CachedDigest(slot), shapes.size(), depth});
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

bool BoardSync::AnswersComing() const {
  return !incoming_.empty() ||
         std::any_of(asked_.begin(), asked_.end(), [](const auto& a) { return a.second.tries != kTriesSpent; });
}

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
  // Applied streams are shown once no other is coming in nor awaited from
  // a fellow still to answer, or at the latest paintWaitMs after the first
  // (a sender may trickle his pieces). A late joiner's first answers would
  // otherwise be painted alone, and the render of a large board holds back
  // the answers behind them.
  if (paintDue_ && (!AnswersComing() || now - paintDueSince_ >= timing_.paintWaitMs)) {
    paintDue_ = false;
    if (!board_.SplashShown()) board_.Paint();
  }
  piecesLeft_ = timing_.piecesPerTick;
  SendPieces();
  if (group_.empty()) return;
  if (!settled_ && now >= keeperDeadline_) Settle();

  // Requests nobody answered (the owner was not ready, or did not yet see
  // the asker as a member) are asked again a few times.
  for (auto it = asked_.begin(); it != asked_.end();) {
    if (now - it->second.at < timing_.retryMs || it->second.tries == kTriesSpent) {
      ++it;
      continue;
    }
    std::optional<GroupMember> owner = Fellow(it->first);
    if (!owner) {
      it = asked_.erase(it);
      continue;
    }
    if (it->second.tries >= timing_.maxTries) {
      // Asked often enough. The request stays, so that an answer still on
      // its way (a busy owner) is taken; his next differing digest asks
      // afresh.
      it->second.tries = kTriesSpent;
      ++it;
      continue;
    }
    // Asked again the same way: an entering user's retry still asks for
    // the keeper's part.
    const Asked before = it->second;
    SendRequest(*owner, before.author, now);
    asked_[owner->id].tries = before.tries + 1;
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
  bool left = false;
  for (uint32_t id : fellows_)
    if (!fellows.count(id)) {
      // Whatever he was sent is his no more: he is answered afresh when he
      // comes back.
      answered_.erase(id);
      departedAt_[id] = now;
      left = true;
    }
  for (const GroupMember& m : appeared) departedAt_.erase(m.id);
  fellows_ = std::move(fellows);
  if (left || !appeared.empty()) FreeDeparted();
  // One who appears is also asked for his slot: his own first digest may
  // have come before his admission reached this copy and been refused.
  // While still entering, he is asked like those present then.
  if (link_.LeaderId() == link_.LocalUserId())
    for (const GroupMember& m : appeared) board_.TellPage(m);
  if (settled_) SendDigest(appeared);
  for (const GroupMember& m : appeared) SendRequest(m, settled_ ? m.id : 0, now);

  // A page turn shows another page: every copy tells what it holds there
  // at once, so that the page is mended where it differs.
  if (board_.PageTurns() != pageTurns_) {
    pageTurns_ = board_.PageTurns();
    ownFingerprint_ = OwnFingerprint();
    ownDirty_ = true;
    firstChange_ = now - timing_.busyMs;
    lastChange_ = now;
  }
  if (lastCheck_ < 0 || now - lastCheck_ >= CheckGap(now)) {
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
  if (group_.empty()) return outgoing_.empty() ? timing_.idleMs : timing_.pieceGapMs;
  if (!outgoing_.empty()) return timing_.pieceGapMs;
  if (paintDue_) return AnswersComing() ? std::max<int64_t>(0, paintDueSince_ + timing_.paintWaitMs - now) : 0;
  int64_t next = std::min(lastCheck_ + CheckGap(now), lastDigest_ + timing_.idleMs);
  for (const auto& [author, asked] : asked_)
    if (asked.tries != kTriesSpent) next = std::min(next, asked.at + timing_.retryMs);
  if (ownDirty_) next = std::min(next, std::min(lastChange_ + timing_.settleMs, firstChange_ + timing_.busyMs));
  if (!settled_) next = std::min(next, keeperDeadline_);
  return std::max<int64_t>(0, next - now);
}

int64_t BoardSync::CheckGap(int64_t now) const {
  // A user who draws is looked at often, so that his digest follows his
  // strokes closely; an idle board costs a look every few seconds.
  const bool busy = ownDirty_ || (lastChange_ > 0 && now - lastChange_ < timing_.busyMs);
  return busy ? timing_.checkMs : std::max(timing_.checkMs, timing_.quietCheckMs);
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
  incomingBytes_ = 0;
  answered_.clear();
  deferred_.clear();
  outgoing_.clear();
  queuedBytes_ = 0;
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
  FreeDeparted();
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
  r.digest = CachedDigest(0);
  SetRecordPage(r.h, static_cast<uint16_t>(board_.Page()));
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
  SetRecordPage(r.h, static_cast<uint16_t>(board_.Page()));
  link_.Send(to, BytesOf(r));
  asked_[to.id] = {now, 0, author};
  ++stats_.requestsSent;
}

bool BoardSync::SendStream(const GroupMember& to, const std::vector<uint32_t>& authors, uint32_t flags) {
  std::vector<uint8_t> stream(8);
  SlotEncoder encoder;
  uint16_t count = 0;
  bool own = false;
  for (uint32_t author : authors) {
    std::optional<std::size_t> slot = board_.SlotForAuthor(author);
    if (!slot) continue;
    own = own || *slot == 0;
    encoder.Encode(author, board_.Store().ShapesOf(*slot), board_.Drawer(*slot).undoDepth);
    ++count;
  }
  const std::vector<uint8_t>& body = encoder.Bytes();
  std::memcpy(stream.data(), &kStreamMagic, 4);
  std::memcpy(stream.data() + 4, &kStreamVersion, 2);
  std::memcpy(stream.data() + 6, &count, 2);
  stream.insert(stream.end(), body.begin(), body.end());
  const bool tooLarge = stream.size() > limits_.streamBytes;
  if (tooLarge || stream.size() > limits_.queuedBytes - std::min(queuedBytes_, limits_.queuedBytes)) {
    ++stats_.streamsRefused;
    AppLog().Write("board sync: a stream of " + std::to_string(stream.size()) + " bytes to user " +
                       std::to_string(to.id) + (tooLarge ? " is over the stream bound, not sent"
                                                          : " finds the send queue full, not sent"),
                   3);
    return false;
  }

  // The pieces go out a few per Tick, so that other records of the local
  // user pass between them. What changes meanwhile reaches the asker by
  // the digest sent after the last piece.
  Outgoing out;
  out.to = to;
  out.transfer = nextTransfer_++;
  out.flags = flags;
  out.own = own;
  out.page = static_cast<uint16_t>(board_.Page());
  out.ownFingerprint = own ? OwnFingerprint() : 0;
  queuedBytes_ += stream.size();
  out.stream = std::move(stream);
  outgoing_.push_back(std::move(out));
  ++stats_.streamsSent;
  SendPieces();
  return true;
}

bool BoardSync::SendDocument(std::vector<uint8_t> document) {
  if (!link_.MaySendDrawing() || document.size() > limits_.streamBytes) return false;
  for (const GroupMember& m : link_.FellowMembers()) {
    Outgoing out;
    out.to = m;
    out.transfer = nextTransfer_++;
    out.flags = kBoardDocument;
    out.page = static_cast<uint16_t>(board_.Page());
    out.stream = document;
    queuedBytes_ += out.stream.size();
    outgoing_.push_back(std::move(out));
    ++stats_.streamsSent;
  }
  SendPieces();
  return true;
}

void BoardSync::SendPieces() {
  std::vector<uint8_t> record;
  while (!outgoing_.empty() && piecesLeft_ > 0) {
    Outgoing& out = outgoing_.front();
    const std::vector<uint8_t>& stream = out.stream;
    const bool gone = !Fellow(out.to.id);
    if (!gone) {
      const std::size_t offset = out.offset;
      const std::size_t n = std::min(kChunkBytes, stream.size() - offset);
      auto head = MakeRecord<BoardChunkRecord>(MSG_BOARD_SLOTS, link_.LocalUserId());
      head.senderId = link_.LocalUserId();
      head.transfer = out.transfer;
      head.flags = out.flags;
      head.totalBytes = static_cast<uint32_t>(stream.size());
      head.offset = static_cast<uint32_t>(offset);
      head.length = static_cast<uint32_t>(n);
      SetRecordPage(head.h, out.page);
      record.assign(reinterpret_cast<const uint8_t*>(&head), reinterpret_cast<const uint8_t*>(&head) + sizeof head);
      record.insert(record.end(), stream.begin() + static_cast<std::ptrdiff_t>(offset),
                    stream.begin() + static_cast<std::ptrdiff_t>(offset + n));
      link_.Send(out.to, record);
      stats_.streamBytesSent += record.size() + 1;
      out.offset += n;
      --piecesLeft_;
      if (out.offset < stream.size()) continue;
    }
    // Done (or the asker left). The own slot changed while its pieces
    // went out: the digest that follows them says so.
    const bool changed = !gone && out.own && OwnFingerprint() != out.ownFingerprint && settled_;
    const GroupMember to = out.to;
    queuedBytes_ -= stream.size();
    outgoing_.pop_front();
    if (changed) SendDigest({to});
    if (outgoing_.empty()) {
      for (uint32_t id : deferred_) answered_.erase(id);
      deferred_.clear();
    }
  }
}

// ---------------------------------------------------------------- receiving

bool BoardSync::HandleRecord(const uint8_t* data, std::size_t len, int64_t now) {
  if (CheckRecord(data, len) != RecordCheck::Ok) return false;
  const MsgHeader h = ReadHeader(data);
  if (h.type != MSG_BOARD_DIGEST && h.type != MSG_BOARD_REQUEST && h.type != MSG_BOARD_SLOTS) return false;
  // The body names the sender again (offset 32 of all three); the session
  // binds both to the connection, and a record whose two differ is no one's.
  uint32_t bodySender = 0;
  std::memcpy(&bodySender, data + sizeof(MsgHeader), sizeof bodySender);
  if (bodySender != HeaderSender(h) || bodySender == link_.LocalUserId()) {
    Refuse();
    return true;
  }
  // Digests and slots of a page this copy does not show are not its to
  // compare or take (a whole document is every page's).
  if (h.type != MSG_BOARD_REQUEST && RecordPage(h) != board_.Page()) {
    uint32_t flags = 0;
    if (h.type == MSG_BOARD_SLOTS && len >= sizeof(BoardChunkRecord))
      std::memcpy(&flags, data + offsetof(BoardChunkRecord, flags), sizeof flags);
    if (!(flags & kBoardDocument)) return true;
  }
  switch (h.type) {
    case MSG_BOARD_DIGEST: OnDigest(data, len, now); return true;
    case MSG_BOARD_REQUEST: OnRequest(data, len, now); return true;
    case MSG_BOARD_SLOTS: OnChunk(data, len, now); return true;
    default: return false;
  }
}

void BoardSync::OnDigest(const uint8_t* data, std::size_t len, int64_t now) {
  auto r = *ReadRecord<BoardDigestRecord>(data, len);
  if (!IsFellow(r.senderId)) return Refuse();
  board_.ObserveClock(r.clock);
  std::optional<std::size_t> slot = board_.SlotForAuthor(r.senderId);
  if (!slot || *slot == 0) return;
  auto it = asked_.find(r.senderId);
  if (it != asked_.end() && it->second.author == 0) {
    // The local user's request on entering (his slot and the keeper's
    // part) stays open whatever the digest says. A member who did not yet
    // see him enter refused it, and his digest, which goes to fellows
    // only, says that he now does: asked again at once, as one of the
    // tries, unless his answer is already coming in.
    const Asked before = it->second;
    if (incoming_.count(r.senderId) || before.tries >= timing_.maxTries) return;
    if (auto owner = Fellow(r.senderId)) {
      SendRequest(*owner, 0, now);
      asked_[owner->id].tries = before.tries == kTriesSpent ? 0 : before.tries + 1;
    }
    return;
  }
  if (CachedDigest(*slot) == r.digest) {
    // His slot needs nothing more.
    if (it != asked_.end()) asked_.erase(it);
    return;
  }
  // One request at a time per author; Tick asks again if it goes unanswered.
  if (it != asked_.end() && it->second.tries != kTriesSpent) return;
  if (auto owner = Fellow(r.senderId)) SendRequest(*owner, r.senderId, now);
}

void BoardSync::OnRequest(const uint8_t* data, std::size_t len, int64_t now) {
  auto r = *ReadRecord<BoardRequestRecord>(data, len);
  // Answered only for a fellow member and only to him (never to an
  // address the record names), and once per change of what he asks for
  // (again only after Timing::reanswerMs): a repeated request costs a
  // lookup.
  std::optional<GroupMember> asker = Fellow(r.senderId);
  if (!asker) return Refuse();
  // The answer holds the shown page. The leader tells the asker that page
  // first (an entering user learns it so); anyone else answers only an
  // asker on the same page, who asks again once he follows.
  const uint32_t askerPage = RecordPage(r.h);
  const bool leading = link_.LeaderId() == link_.LocalUserId();
  if (leading) board_.TellPage(*asker);
  if (!leading && askerPage != board_.Page()) return;
  const uint32_t me = link_.LocalUserId();
  std::vector<uint32_t> authors;
  const bool own = settled_ && link_.MaySendDrawing();
  auto answer = [&](const std::vector<uint32_t>& list, uint32_t flags) {
    uint64_t v[4] = {flags, list.size(), askerPage, board_.Page()};
    uint64_t fp = Fnv1a({reinterpret_cast<const uint8_t*>(v), sizeof v});
    for (uint32_t author : list) {
      std::optional<std::size_t> slot = board_.SlotForAuthor(author);
      uint64_t w[2] = {author, slot ? SlotFingerprint(*slot) : 0};
      fp = Fnv1a({reinterpret_cast<const uint8_t*>(w), sizeof w}, fp);
    }
    auto it = answered_.find(asker->id);
    if (it != answered_.end() && it->second.fingerprint == fp && now - it->second.at < timing_.reanswerMs) {
      ++stats_.answersRepeated;
      return;
    }
    // Remembered even when refused, so that asking again costs no encoding;
    // a refusal for a full queue is forgotten once the queue has drained.
    answered_[asker->id] = {fp, now};
    if (queuedBytes_ >= limits_.queuedBytes) {
      ++stats_.streamsRefused;
      deferred_.insert(asker->id);
      return;
    }
    if (!SendStream(*asker, list, flags) && queuedBytes_ > 0) deferred_.insert(asker->id);
  };
  if (r.author == me) {
    if (own) answer({me}, 0);
    return;
  }
  if (r.author != 0) return Refuse();  // only a slot's owner answers for it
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
  if (!authors.empty()) answer(authors, flags);
}

void BoardSync::OnChunk(const uint8_t* data, std::size_t len, int64_t now) {
  auto r = *ReadRecord<BoardChunkRecord>(data, len);
  // A stream is an answer: taken only from a fellow who was asked.
  auto drop = [&] {
    auto it = incoming_.find(r.senderId);
    if (it != incoming_.end()) {
      incomingBytes_ -= it->second.bytes.size();
      incoming_.erase(it);
    }
    Refuse();
  };
  if (!IsFellow(r.senderId)) return Refuse();
  auto it = incoming_.find(r.senderId);
  // A document comes unasked, from the leader only.
  const bool document = (r.flags & kBoardDocument) && r.senderId == link_.LeaderId();
  if (r.offset == 0) {
    if (!asked_.count(r.senderId) && !document) return drop();
    if (it != incoming_.end()) {
      incomingBytes_ -= it->second.bytes.size();
      incoming_.erase(it);
    }
    if (r.totalBytes < 8 || r.totalBytes > limits_.streamBytes) return drop();
    it = incoming_.emplace(r.senderId, Incoming{r.transfer, r.flags, r.totalBytes, {}}).first;
  } else if (it == incoming_.end() || r.transfer != it->second.transfer || r.offset != it->second.bytes.size()) {
    return drop();
  }
  Incoming& in = it->second;
  if (r.length > len - sizeof r || in.bytes.size() + r.length > in.total ||
      r.length > limits_.incomingBytes - std::min(incomingBytes_, limits_.incomingBytes))
    return drop();
  // Grows with what arrived, never by what a piece claims is coming.
  in.bytes.insert(in.bytes.end(), data + sizeof r, data + sizeof r + r.length);
  incomingBytes_ += r.length;
  if (in.bytes.size() < in.total) return;
  Incoming done = std::move(in);
  incomingBytes_ -= done.bytes.size();
  incoming_.erase(it);
  ApplyStream(r.senderId, done.flags, done.bytes, now);
}

std::optional<std::vector<SlotContent>> BoardSync::DecodeStream(std::span<const uint8_t> bytes,
                                                                const Limits& limits) {
  uint32_t magic = 0;
  uint16_t version = 0, count = 0;
  if (bytes.size() < 8 || bytes.size() > limits.streamBytes) return std::nullopt;
  std::memcpy(&magic, bytes.data(), 4);
  std::memcpy(&version, bytes.data() + 4, 2);
  std::memcpy(&count, bytes.data() + 6, 2);
  if (magic != kStreamMagic || version != kStreamVersion || count > ShapeStore::kMaxSlots) return std::nullopt;
  // A slot holds what live drawing lets it hold; all of them together
  // what the decoded bound allows.
  SlotDecodeLimits decode;
  decode.shapesPerSlot = static_cast<uint32_t>(Whiteboard::kMaxHistoryShapes);
  decode.slotBytes = Whiteboard::kMaxHistoryBytes;
  decode.totalBytes = limits.decodedBytes;
  std::vector<SlotContent> slots;
  std::set<uint32_t> authors;
  SlotDecoder decoder(bytes.subspan(8), decode);
  for (uint16_t i = 0; i < count; ++i) {
    std::optional<SlotContent> slot = decoder.Next();
    if (!slot || !authors.insert(slot->author).second) return std::nullopt;
    slots.push_back(std::move(*slot));
  }
  if (!decoder.AtEnd()) return std::nullopt;
  return slots;
}

void BoardSync::ApplyStream(uint32_t sender, uint32_t flags, const std::vector<uint8_t>& bytes, int64_t now) {
  if (flags & kBoardDocument) {
    if (sender != link_.LeaderId()) return Refuse();
    DocumentReadResult read = DecodeBoardDocument(bytes);
    if (!read.document) return Refuse();
    board_.LoadDocument(std::move(*read.document));
    ++stats_.slotsApplied;
    if (!board_.SplashShown()) board_.Paint();
    return;
  }
  auto was = asked_.find(sender);
  const std::optional<Asked> request = was == asked_.end() ? std::nullopt : std::optional<Asked>(was->second);
  const uint32_t asked = request ? request->author : ~0u;
  asked_.erase(sender);
  // Decode everything first: a malformed stream changes nothing.
  std::optional<std::vector<SlotContent>> slots = DecodeStream(bytes, limits_);
  if (!slots) return Refuse();
  // The keeper's part comes from the keeper, only while the local user
  // enters and asked for it.
  const bool fromKeeper = (flags & kBoardFromKeeper) && !settled_ && asked == 0 && sender == KeeperOfEntering();
  const uint32_t me = link_.LocalUserId();
  for (SlotContent& content : *slots) {
    // The owner speaks for his slot; the keeper also for the local user's
    // own slot and for the slots of users no longer in the group.
    const bool owner = content.author == sender;
    const bool kept = fromKeeper && (content.author == me || !IsFellow(content.author));
    if (!owner && !kept) continue;
    std::optional<std::size_t> slot = board_.SlotForAuthor(content.author);
    if (!slot) continue;
    if (content.author == me) KeepDrawnSinceEntering(content);
    if (SlotDigest(content.author, content.shapes, content.undoDepth) == CachedDigest(*slot)) continue;
    board_.ReplaceSlot(*slot, std::move(content.shapes), content.undoDepth);
    ++stats_.slotsApplied;
  }
  // A member still entering himself answers an entering user with the
  // keeper's part alone and sends his own slot later: that stays asked.
  const bool ownSent = std::any_of(slots->begin(), slots->end(), [&](const SlotContent& c) { return c.author == sender; });
  if (asked == 0 && !ownSent) asked_[sender] = *request;
  FreeDeparted();
  if (fromKeeper) Settle();
  // Several streams usually come in together (an entering user's, one per
  // member): one repaint after the last, by Tick, instead of a render of
  // the whole board after each.
  if (!paintDue_) paintDueSince_ = now;
  paintDue_ = true;
}

// ---------------------------------------------------------------- departed users

void BoardSync::FreeDeparted() {
  // Slots of users not in the group are kept only to be handed to entering
  // users: an empty one is given up at once, and beyond the bounds those
  // who left first go.
  const uint32_t me = link_.LocalUserId();
  struct Kept {
    int64_t leftAt;
    std::size_t slot, bytes;
  };
  std::vector<Kept> kept;
  bool freed = false;
  for (std::size_t slot = 1; slot < board_.SlotCount(); ++slot) {
    const uint32_t author = board_.AuthorOf(slot);
    if (author == 0 || author == me || IsFellow(author)) continue;
    if (board_.Store().ShapesOf(slot).empty()) {
      board_.FreeSlot(slot);
      digests_.erase(author);
      continue;
    }
    auto at = departedAt_.find(author);
    kept.push_back({at == departedAt_.end() ? 0 : at->second, slot, board_.Store().SlotBytes(slot)});
  }
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.leftAt > b.leftAt; });
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    bytes += kept[i].bytes;
    if (i < limits_.departedSlots && bytes <= limits_.departedBytes) continue;
    const uint32_t author = board_.AuthorOf(kept[i].slot);
    board_.FreeSlot(kept[i].slot);
    digests_.erase(author);
    departedAt_.erase(author);
    ++stats_.slotsFreed;
    freed = true;
  }
  if (departedAt_.size() > 4 * ShapeStore::kMaxSlots) departedAt_.clear();
  if (freed && !board_.SplashShown()) board_.Paint();
}

}  // namespace quorlux
