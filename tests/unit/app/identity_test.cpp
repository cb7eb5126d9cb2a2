#include "../base/temp_dir.h"
#include "app/identity.h"
#include "base/ini_file.h"
#include "base/text_codec.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace quorlux;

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
