/*
 * Tests the popup queue and the discovery datagram format. Popups run against a fake UI and a
 * hand-advanced clock: Show takes a callback that receives the button that closed the popup, and
 * Tick fires the timeouts whose deadline the clock has passed.
 */
#include "tests/unit/fakes.h"

#include "lobby/popups.h"
#include "wire/discovery_datagram.h"

#include <gtest/gtest.h>

using namespace quorlux;
using namespace quorlux::test;

TEST(Popups, DisplayTimeStartsAfterTheSlideAndInvitationsTimeOutAsRefusal) {
  FakeUi ui;
  ManualClock clock;
  Popups popups(ui, clock);
  std::vector<PopupButton> invitation, join;
  popups.Show({"invite", "G", PopupKind::Invitation, 30, 0},
              [&](PopupButton b) { invitation.push_back(b); });
  popups.Show({"join", "", PopupKind::JoinRequest, 20, 7}, [&](PopupButton b) { join.push_back(b); });
  // The join request's deadline is its 20 s plus a 1000 ms slide, giving 21000 ms. The
  // invitation's is 30 s + 1000 = 31000 ms, which the later 10000 ms advance reaches.
  EXPECT_EQ(*popups.MsUntilNextDeadline(), 21000);
  clock.Advance(20999);
  popups.Tick();
  EXPECT_EQ(popups.Count(), 2u);
  clock.Advance(1);
  popups.Tick();
  EXPECT_EQ(join, std::vector<PopupButton>{PopupButton::TimedOut});
  clock.Advance(10000);
  popups.Tick();
  // An invitation that runs out reports Disagree, not TimedOut.
  EXPECT_EQ(invitation, std::vector<PopupButton>{PopupButton::Disagree});
  EXPECT_TRUE(ui.popups.empty());
  EXPECT_FALSE(popups.MsUntilNextDeadline());
}

TEST(Popups, OnlyTheKindsButtonsAnswer) {
  FakeUi ui;
  ManualClock clock;
  Popups popups(ui, clock);
  struct Case {
    PopupKind kind;
    PopupButton wrong, right;
  } cases[] = {{PopupKind::Info, PopupButton::Agree, PopupButton::Ok},
               {PopupKind::Invitation, PopupButton::Ok, PopupButton::Agree},
               {PopupKind::Reserved, PopupButton::Agree, PopupButton::Disagree},
               {PopupKind::JoinRequest, PopupButton::View, PopupButton::Disagree},
               {PopupKind::Link, PopupButton::Ok, PopupButton::View}};
  for (const Case& c : cases) {
    int answered = 0;
    int id = popups.Show({"t", "", c.kind, 5, 0}, [&](PopupButton) { ++answered; });
    // A button the kind lacks is refused and leaves the popup open. The right button closes it, so
    // pressing it a second time fails.
    EXPECT_FALSE(popups.Answer(id, c.wrong));
    EXPECT_TRUE(popups.Answer(id, c.right));
    EXPECT_FALSE(popups.Answer(id, c.right)) << "answered once";
    EXPECT_EQ(answered, 1);
  }
  EXPECT_FALSE(PopupHasButton(PopupKind::Web, PopupButton::Ok));
}

TEST(DiscoveryDatagram, RoundTripAndRejects) {
  for (DiscoveryKind k : {DiscoveryKind::Ping, DiscoveryKind::Pong}) {
    auto d = MakeDiscoveryDatagram(k);
    EXPECT_TRUE(HasDiscoveryMagic(d.data(), d.size()));
    EXPECT_EQ(ParseDiscoveryDatagram(d.data(), d.size()), k);
  }
  auto d = MakeDiscoveryDatagram(DiscoveryKind::Ping);
  // Seven bytes are too short. Byte 4 holds the version, where only 1 is accepted, and byte 5
  // holds the kind.
  EXPECT_FALSE(ParseDiscoveryDatagram(d.data(), 7));
  d[4] = 2;
  EXPECT_FALSE(ParseDiscoveryDatagram(d.data(), d.size())) << "unknown version";
  d[4] = 1;
  d[5] = 3;
  EXPECT_FALSE(ParseDiscoveryDatagram(d.data(), d.size())) << "unknown kind";
  // An eight-byte packet with different leading bytes lacks the magic.
  uint8_t enetLike[8] = {0x80, 0x00, 0x12, 0x34, 0, 0, 0, 0};
  EXPECT_FALSE(HasDiscoveryMagic(enetLike, 8));
}
