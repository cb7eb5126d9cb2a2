/*
 * Tests sealing under a class passphrase. DeriveClassKeys turns a passphrase into separate keys
 * for packets, discovery datagrams and streams. PacketSealer and PacketOpener seal and open
 * packets of one connection, reporting a failed check, a replay or a packet from a foreign sender.
 * SealDatagram and OpenDatagram cover single datagrams, while StreamSealWriter and
 * StreamSealReader frame a stream as a header followed by length-prefixed sealed messages. Each
 * test seals genuine input once, damages it case by case and expects one exact outcome per case.
 */
#include "transport/class_key.h"
#include "transport/packet_seal.h"
#include "transport/stream_seal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace quorlux;

namespace {

// Argon2id runs are slow on purpose: derive each class's keys once.
const ClassKeys& Keys(const std::string& passphrase) {
  // Keys are cached per passphrase for the whole test program. std::map nodes never move, so a
  // returned reference stays valid after later insertions. value() throws if derivation yields
  // nothing.
  static std::map<std::string, ClassKeys> cache;
  auto it = cache.find(passphrase);
  if (it == cache.end()) it = cache.emplace(passphrase, DeriveClassKeys(passphrase).value()).first;
  return it->second;
}

// Readable names let EXPECT_STREQ show both results on a mismatch.
const char* Name(OpenResult r) {
  switch (r) {
    case OpenResult::Ok: return "ok";
    case OpenResult::Failed: return "failed";
    case OpenResult::Replayed: return "replayed";
    case OpenResult::Foreign: return "foreign";
  }
  // Reached only for a value outside the four enumerators.
  return "?";
}

// The sealer and the opener must share this connection number and this channel. The tests vary
// exactly these to expect a failure.
constexpr uint32_t kConnection = 0x5eed1234;
constexpr uint8_t kVoice = 2;

}  // namespace

TEST(ClassKey, EveryCopyDerivesTheSameKeysFromOnePassphraseAndOthersFromAnother) {
  auto a = DeriveClassKeys("Klasse 7b, Raum 12");
  auto b = DeriveClassKeys("Klasse 7b, Raum 12");
  auto c = DeriveClassKeys("Klasse 7b, Raum 13");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->packets, b->packets);
  EXPECT_EQ(a->discovery, b->discovery);
  EXPECT_EQ(a->streams, b->streams);
  EXPECT_NE(a->packets, c->packets);
  // One key per use: a datagram can never pass for a packet or a stream.
  EXPECT_NE(a->packets, a->discovery);
  EXPECT_NE(a->packets, a->streams);
  // An empty passphrase derives no keys at all.
  EXPECT_FALSE(DeriveClassKeys(""));
}

TEST(PacketSeal, TheOpenerAcceptsEachAuthenticPacketOnceAndNothingElse) {
  // The sender seals packets 0..N-1 in order on one connection; each case
  // delivers some of them, maybe damaged, and expects one result each.
  enum class Damage { None, WrongKey, Truncated, Short, FlippedByte, OtherConnection, OtherChannel, Reflected,
                      SecondStream };
  struct Step {
    std::size_t packet;
    Damage damage;
    OpenResult expected;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // With a window of W counters, opening kLate = W+5 leaves kLate-W+1 = 6 as the oldest counter
  // accepted. That is why, in the case below, 5 comes back Replayed while 6 and kLate-1 still
  // open.
  constexpr std::size_t kLate = kReplayWindow + 5;
  const std::vector<Case> cases = {
      {"in order", {{0, Damage::None, OpenResult::Ok}, {1, Damage::None, OpenResult::Ok}}},
      {"wrong key", {{0, Damage::WrongKey, OpenResult::Failed}, {0, Damage::None, OpenResult::Ok}}},
      {"replayed", {{0, Damage::None, OpenResult::Ok}, {1, Damage::None, OpenResult::Ok},
                    {1, Damage::None, OpenResult::Replayed}, {0, Damage::None, OpenResult::Replayed}}},
      {"truncated by one byte", {{0, Damage::Truncated, OpenResult::Failed}, {0, Damage::None, OpenResult::Ok}}},
      {"shorter than the seal", {{0, Damage::Short, OpenResult::Failed}}},
      {"one byte flipped", {{3, Damage::FlippedByte, OpenResult::Failed}, {3, Damage::None, OpenResult::Ok}}},
      {"another connection", {{0, Damage::OtherConnection, OpenResult::Failed}}},
      {"another channel", {{0, Damage::OtherChannel, OpenResult::Failed}}},
      {"our own packet reflected", {{0, Damage::Reflected, OpenResult::Foreign}}},
      {"a second sender on the connection",
       {{0, Damage::None, OpenResult::Ok}, {0, Damage::SecondStream, OpenResult::Foreign}}},
      {"reordered voice within the window",
       {{4, Damage::None, OpenResult::Ok}, {2, Damage::None, OpenResult::Ok}, {5, Damage::None, OpenResult::Ok},
        {3, Damage::None, OpenResult::Ok}, {0, Damage::None, OpenResult::Ok}, {2, Damage::None, OpenResult::Replayed}}},
      {"older than the window",
       {{kLate, Damage::None, OpenResult::Ok}, {5, Damage::None, OpenResult::Replayed},
        {6, Damage::None, OpenResult::Ok}, {kLate - 1, Damage::None, OpenResult::Ok}}},
      {"a jump beyond the window forgets the old ones",
       {{0, Damage::None, OpenResult::Ok}, {kLate, Damage::None, OpenResult::Ok}, {0, Damage::None, OpenResult::Replayed},
        {kLate, Damage::None, OpenResult::Replayed}}},
  };
  const ClassKeys& keys = Keys("correct horse");
  const ClassKeys& other = Keys("battery staple");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All five use the packet key. ours and stranger share the sender's key and connection but
    // seal as other senders, so they yield Foreign rather than Failed. wrongKey and
    // wrongConnection fail the check itself.
    PacketSealer sender(keys.packets, kConnection);
    PacketSealer ours(keys.packets, kConnection);  // the receiver's own direction
    PacketSealer stranger(keys.packets, kConnection);
    PacketSealer wrongKey(other.packets, kConnection);
    PacketSealer wrongConnection(keys.packets, kConnection + 1);
    std::vector<std::vector<uint8_t>> packets;
    // Everything is sealed up front in order, so a packet's index equals its counter.
    for (std::size_t i = 0; i <= kLate; ++i) {
      const std::string text = "voice frame " + std::to_string(i);
      packets.push_back(sender.Seal(kVoice, reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    // The opener is given the id of its own outgoing direction, so one of its own packets sent
    // back is recognised as Foreign.
    PacketOpener opener(keys.packets, kConnection, ours.Id());
    for (const Step& s : c.steps) {
      // A copy, so damage in one step never alters the stored packet that a later step replays.
      std::vector<uint8_t> p = packets[s.packet];
      const std::string text = "voice frame " + std::to_string(s.packet);
      const auto* clear = reinterpret_cast<const uint8_t*>(text.data());
      uint8_t channel = kVoice;
      switch (s.damage) {
        case Damage::None: break;
        case Damage::WrongKey: p = wrongKey.Seal(kVoice, clear, text.size()); break;
        case Damage::Truncated: p.pop_back(); break;
        // Cut below kSealOverhead, the packet cannot even hold the seal.
        case Damage::Short: p.resize(kSealOverhead - 1); break;
        // Flips a byte past the seal header, inside the authenticated part.
        case Damage::FlippedByte: p[kSealHeaderBytes + 2] ^= 0x20; break;
        case Damage::OtherConnection: p = wrongConnection.Seal(kVoice, clear, text.size()); break;
        // Unchanged bytes opened as channel 0 fail, so the channel is bound into the seal.
        case Damage::OtherChannel: channel = 0; break;
        case Damage::Reflected: p = ours.Seal(kVoice, clear, text.size()); break;
        case Damage::SecondStream:  // counter 1: past the window's check, refused for its stream
          stranger.Seal(kVoice, clear, text.size());
          p = stranger.Seal(kVoice, clear, text.size());
          break;
      }
      std::vector<uint8_t> out;
      const OpenResult r = opener.Open(channel, p.data(), p.size(), out);
      EXPECT_STREQ(Name(r), Name(s.expected)) << "packet " << s.packet;
      // The text is compared only on Ok; on any other result out is not checked.
      if (r == OpenResult::Ok) {
        EXPECT_EQ(std::string(out.begin(), out.end()), text);
      }
    }
  }
}

TEST(PacketSeal, DiscoveryDatagramsOpenOnlyUnderTheirOwnKeyAndWhole) {
  const ClassKeys& keys = Keys("correct horse");
  const ClassKeys& other = Keys("battery staple");
  const std::vector<uint8_t> ping = {'Q', 'X', 'D', 'P', 1, 1, 0x34, 0x12};
  auto sealed = SealDatagram(keys.discovery, ping.data(), ping.size());
  // The sealed form carries its own magic, so a receiver can tell a sealed datagram from a clear
  // one before trying to open it.
  ASSERT_TRUE(HasSealedDiscoveryMagic(sealed.data(), sealed.size()));
  EXPECT_EQ(OpenDatagram(keys.discovery, sealed.data(), sealed.size()), ping);
  EXPECT_FALSE(OpenDatagram(other.discovery, sealed.data(), sealed.size()));
  // The packet key of the same class fails too, so one key never opens another use's data.
  EXPECT_FALSE(OpenDatagram(keys.packets, sealed.data(), sealed.size()));
  EXPECT_FALSE(OpenDatagram(keys.discovery, sealed.data(), sealed.size() - 1));
  // A clear datagram never opens as a sealed one.
  EXPECT_FALSE(OpenDatagram(keys.discovery, ping.data(), ping.size()));
  // The clear datagram's magic never shows.
  EXPECT_EQ(std::search(sealed.begin(), sealed.end(), ping.begin(), ping.begin() + 4), sealed.end());
}

TEST(StreamSeal, AReaderTakesTheWritersMessagesInOrderAndRefusesAnyAlteredOrMovedOne) {
  enum class Damage { None, WrongKey, DropFirst, SwapFirstTwo, FlipByte, RepeatFirst };
  struct Case {
    const char* name;
    Damage damage;
    bool opens;  // every message arrives, in order
  };
  const std::vector<Case> cases = {
      {"as written", Damage::None, true},           {"another key", Damage::WrongKey, false},
      {"first message lost", Damage::DropFirst, false}, {"two messages swapped", Damage::SwapFirstTwo, false},
      {"a byte flipped", Damage::FlipByte, false},  {"a message repeated", Damage::RepeatFirst, false},
  };
  const ClassKeys& keys = Keys("correct horse");
  const ClassKeys& other = Keys("battery staple");
  const std::vector<std::string> messages = {"hello", "the file's first bytes", "and its last"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For WrongKey the writer seals under the other class, while the reader below always uses the
    // correct key.
    StreamSealWriter w(c.damage == Damage::WrongKey ? other.streams : keys.streams);
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> frames;
    for (const std::string& m : messages) {
      std::vector<uint8_t> out;
      w.Seal(reinterpret_cast<const uint8_t*>(m.data()), m.size(), out);
      // Only the first Seal output begins with the kStreamSealHeaderBytes stream header. It is
      // split off so that every frame is just a length prefix and a sealed message.
      if (header.empty()) {
        header.assign(out.begin(), out.begin() + kStreamSealHeaderBytes);
        out.erase(out.begin(), out.begin() + kStreamSealHeaderBytes);
      }
      frames.push_back(out);
    }
    switch (c.damage) {
      case Damage::DropFirst: frames.erase(frames.begin()); break;
      case Damage::SwapFirstTwo: std::swap(frames[0], frames[1]); break;
      // Byte 6 of the second frame lies past its 4-byte length prefix, inside the sealed message.
      case Damage::FlipByte: frames[1][6] ^= 1; break;
      // The frames become 0, 0, 1, 2, so the reader meets the first message twice.
      case Damage::RepeatFirst: frames.insert(frames.begin() + 1, frames[0]); break;
      default: break;
    }
    StreamSealReader r(keys.streams);
    ASSERT_TRUE(r.Start(header.data()));
    std::string got;
    bool ok = true;
    for (const auto& f : frames) {
      // FrameLength reads the 4-byte prefix, and the frame must be exactly that prefix plus n
      // bytes.
      auto n = StreamSealReader::FrameLength(f.data());
      ASSERT_TRUE(n);
      ASSERT_EQ(*n + 4, f.size());
      std::vector<uint8_t> out;
      // The first refused message ends the stream, and its later frames are not tried.
      if (!r.Open(f.data() + 4, *n, out)) {
        ok = false;
        break;
      }
      got.append(out.begin(), out.end());
    }
    EXPECT_EQ(ok, c.opens);
    if (c.opens) {
      EXPECT_EQ(got, messages[0] + messages[1] + messages[2]);
    }
  }
  const uint8_t tooLong[4] = {0xff, 0xff, 0xff, 0x7f};
  // A prefix this large is refused by FrameLength alone, before any body is read.
  EXPECT_FALSE(StreamSealReader::FrameLength(tooLong));
}
