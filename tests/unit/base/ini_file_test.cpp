/*
 * Checks IniFile reading and writing against files written in GBK. Each test runs inside a fresh
 * folder that the fixture enters and removes, so relative names such as "a.ini" land there.
 */
#include "base/ini_file.h"
#include "base/text_codec.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace quorlux;

namespace {

// Test text is UTF-8 in the source; it is turned into GBK and written in binary so the \r\n line
// ends reach the reader unchanged.
void WriteFile(const std::string& path, const std::string& utf8) {
  std::ofstream(path, std::ios::binary) << Utf8ToGbk(utf8);
}

class IniTest : public ::testing::Test {
 protected:
  TempDirFixture tmp;
};

}  // namespace

TEST_F(IniTest, ReadsWithProfileFileSemantics) {
  WriteFile("a.ini",
            "orphan=1\r\n[Server]\r\n ServerIp = 10.231.0.9 \r\n;ServerPort=1\r\n"
            "[LocalName]\r\nhost1=\"老师\"\r\nHOST2=很长的名字一二三四五六七八九十\r\n");
  IniFile ini("a.ini");
  struct Case { const char* section; const char* key; std::string expect; } cases[] = {
      {"Server", "ServerIp", "10.231.0.9"},
      {"server", "serverip", "10.231.0.9"},   // names ignore case
      {"Server", "ServerPort", "dflt"},        // comment line is no entry
      {"Nope", "orphan", "dflt"},
      {"LocalName", "host1", "老师"},           // quotes stripped
      {"LocalName", "host2", "很长的名字一二三四"},  // 19 bytes hold nine characters
  };
  for (auto& c : cases) EXPECT_EQ(ini.Read(c.section, c.key, "dflt"), c.expect) << c.key;
  EXPECT_EQ(IniFile("missing/file.ini").Read("a", "b", "dflt"), "dflt");
}

TEST_F(IniTest, WriteKeepsOtherLinesAndCreatesWhatIsMissing) {
  IniFile ini("Logininfo\\chat_rec.INI");
  // Backslashes in the given path come back as forward slashes.
  EXPECT_EQ(ini.Path(), "Logininfo/chat_rec.INI");
  ASSERT_TRUE(ini.Write("LocalName", "pc1", "张三"));
  ASSERT_TRUE(ini.Write("Other", "k", "v"));
  ASSERT_TRUE(ini.Write("LocalName", "pc2", "李四"));
  // The differently cased section and key update the existing pc1 entry rather than adding one, as
  // the read of 王五 below shows.
  ASSERT_TRUE(ini.Write("localname", "PC1", "王五"));
  EXPECT_EQ(ini.Read("LocalName", "pc1"), "王五");
  EXPECT_EQ(ini.Read("LocalName", "pc2"), "李四");
  EXPECT_EQ(ini.Read("Other", "k"), "v");
}
