/*
 * Checks how the program works out who it is on the network: a user id and text from the MAC, a
 * display name from an ini override, a fixed-layout record with GBK text, the choice of network
 * interface and the parsing of the kernel's route table. Each test runs a table of cases through
 * one function and compares the result with the expected value, naming the case on failure.
 */
#include "../base/temp_dir.h"
#include "app/identity.h"
#include "base/ini_file.h"
#include "base/text_codec.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quorlux;

// The id is the last four MAC bytes read most significant first: 2B 3C 4D 5E gives 0x2B3C4D5E =
// 725372254, whatever the first two bytes are. Five pairs or a non-hex digit give no id.
TEST(Identity, UserIdIsTheLowFourBytesOfTheMac) {
  struct Case { const char* mac; std::optional<uint32_t> id; } cases[] = {
      {"00-1A-2B-3C-4D-5E", 725372254u},
      {"FF-FF-2B-3C-4D-5E", 725372254u},  // first two bytes do not count
      {"aa-bb-ff-ff-ff-ff", 0xFFFFFFFFu},
      {"00-1A-2B-3C-4D", std::nullopt},
      {"00-1A-2B-3C-4D-5G", std::nullopt},
      {"", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(UserIdFromMac(c.mac), c.id) << c.mac;
}

TEST(Identity, MacTextIsUpperCasePairsJoinedByDash) {
  unsigned char mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  EXPECT_EQ(FormatMac(mac), "00-1A-2B-3C-4D-5E");
}

// Only the entry keyed by this host name counts, and an empty entry falls back to the host name.
// The cut is 19 bytes: 25 ASCII letters keep 19. Ten Chinese characters at two bytes each make 20,
// so nine remain, since the tenth would not fit whole.
TEST(Identity, DisplayNameOverrideForThisHostOnlyCutTo19Bytes) {
  TempDirFixture tmp;
  IniFile ini(kIdentityIni);
  ini.Write(kIdentitySection, "other-host", "别人");
  EXPECT_EQ(DisplayNameFor("my-host"), "my-host");
  ini.Write(kIdentitySection, "my-host", "");
  EXPECT_EQ(DisplayNameFor("my-host"), "my-host");
  ini.Write(kIdentitySection, "my-host", "abcdefghijklmnopqrstuvwxy");  // 25 characters
  EXPECT_EQ(DisplayNameFor("my-host"), "abcdefghijklmnopqrs");
  ini.Write(kIdentitySection, "my-host", "一二三四五六七八九十");  // 20 bytes
  EXPECT_EQ(DisplayNameFor("my-host"), "一二三四五六七八九");
}

TEST(Identity, UserRecordIsFilledInGbkWithTheLobbyName) {
  // The first four bytes hold the id least significant first, so for 725372254 byte 0 is 0x5E and
  // byte 3 is 0x2B. Bytes 4 to 23 stay zero, and the group name is zero-padded to its full size.
  UserRecord r = MakeUserRecord(725372254u, "老师", "00-1A-2B-3C-4D-5E", "10.231.0.2");
  const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
  EXPECT_EQ(bytes[0], 0x5E);
  EXPECT_EQ(bytes[3], 0x2B);
  for (int i = 4; i < 24; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(FieldText(r.displayName), Utf8ToGbk("老师"));
  EXPECT_STREQ(r.macText, "00-1A-2B-3C-4D-5E");
  EXPECT_STREQ(r.ipText, "10.231.0.2");
  EXPECT_EQ(FieldUtf8(r.groupName), "QUORL大厅");
  std::size_t used = std::strlen(r.groupName);
  for (std::size_t i = used; i < sizeof r.groupName; ++i) EXPECT_EQ(r.groupName[i], 0);
}

TEST(Identity, InterfaceIsOneThatIsUpWithAnAddressTheDefaultRoutesFirst) {
  // A metric of -1, the default, marks an interface with no default route.
  auto iface = [](const char* name, bool up, const char* ip, long metric = -1) {
    InterfaceAddress a;
    a.name = name;
    a.macText = "02-00-00-00-00-01";
    a.up = up;
    a.ipText = ip;
    a.defaultRouteMetric = metric;
    return a;
  };
  struct Case {
    const char* what;
    std::vector<InterfaceAddress> candidates;  // interface index order
    const char* chosen;                        // nullptr: none
  } cases[] = {
      {"a down interface without an address before the LAN",
       {iface("ifb0", false, ""), iface("eth0", true, "10.0.0.5", 100)}, "eth0"},
      {"up without an address loses to up with one, route or not",
       {iface("eth0", true, ""), iface("eth1", true, "10.0.0.6")}, "eth1"},
      {"down with an address loses to up with one",
       {iface("eth0", false, "10.0.0.5", 0), iface("eth1", true, "10.0.0.6")}, "eth1"},
      {"the default route beats the earlier index",
       {iface("eth0", true, "10.0.0.5"), iface("wlan0", true, "192.168.1.9", 600)}, "wlan0"},
      {"the lower metric of two default routes",
       {iface("eth0", true, "10.0.0.5", 600), iface("eth1", true, "10.0.1.5", 100)}, "eth1"},
      {"a tie goes to the earlier index",
       {iface("eth0", true, "10.0.0.5", 100), iface("eth1", true, "10.0.1.5", 100)}, "eth0"},
      {"no routes: the first up with an address",
       {iface("eth0", false, ""), iface("eth1", true, "10.0.1.5"), iface("eth2", true, "10.0.2.5")}, "eth1"},
      {"none usable: the first, so a machine without its cable starts",
       {iface("eth0", false, ""), iface("eth1", true, "")}, "eth0"},
      {"no interface", {}, nullptr},
  };
  // Usable means up with an address. Among the usable interfaces, one with a default route beats
  // one without, the lowest metric wins, and a tie goes to the earlier index. With none usable the
  // first candidate is still chosen; an empty list gives nothing.
  for (const Case& c : cases) {
    std::optional<InterfaceAddress> got = ChooseInterface(c.candidates);
    if (!c.chosen) {
      EXPECT_FALSE(got) << c.what;
    } else {
      ASSERT_TRUE(got) << c.what;
      EXPECT_EQ(got->name, c.chosen) << c.what;
    }
  }
}

TEST(Identity, DefaultRoutesAreReadFromTheKernelsRouteTable) {
  // The header line is put before every case's rows, so each case also shows that the header
  // itself never yields an entry.
  const char* header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    const char* what;
    std::string rows;
    std::map<std::string, long> metrics;
  } cases[] = {
      {"a default route through a gateway",
       "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", {{"eth0", 100}}},
      {"a network route is no default route",
       "eth0\t0000000A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", {}},
      {"a route that is not up does not count",
       "eth0\t00000000\t0100000A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", {}},
      {"the lowest of one interface's metrics, one entry per interface",
       "eth0\t00000000\t0100000A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "eth0\t00000000\t0200000A\t0003\t0\t0\t50\t00000000\t0\t0\t0\n"
       "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t700\t00000000\t0\t0\t0\n",
       {{"eth0", 50}, {"wlan0", 700}}},
      {"short or garbled lines are skipped",
       "eth0\t00000000\n"
       "eth1\t00000000\t0100000A\tzz\t0\t0\t1\t00000000\t0\t0\t0\n"
       "eth2\t00000000\t0100000A\t0003\t0\t0\t-5\t00000000\t0\t0\t0\n",
       {}},
  };
  // In these cases a default route has destination 00000000 with flags 0003; a non-zero
  // destination with flags 0001, or flags 0002, is not counted. Each interface keeps its lowest
  // metric. Rows with too few fields, flags that are not hex, or a negative metric are dropped.
  for (const Case& c : cases) EXPECT_EQ(DefaultRouteMetrics(header + c.rows), c.metrics) << c.what;
  EXPECT_TRUE(DefaultRouteMetrics("").empty());
}
