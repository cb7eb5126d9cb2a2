/*
 * Checks LogFile, which appends each entry to Log/<name> as a timestamp line followed by an
 * indented text line in GBK. It drops entries whose level is above a changeable threshold, starts
 * the file anew once it grows past 1 MiB, and reports failures through LastError text. Each test
 * runs in a fresh folder from TempDirFixture.
 */
#include "base/log_file.h"
#include "base/text_codec.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

using namespace quorlux;

namespace {

// Returns the file's bytes untouched, so \r\n and GBK bytes are compared exactly as written.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class LogFileTest : public ::testing::Test {
 protected:
  TempDirFixture tmp;
};

}  // namespace

TEST_F(LogFileTest, FirstEntryCreatesFolderAndWritesTwoCrLfLinesInGbk) {
  LogFile log("finchet.log");
  ASSERT_TRUE(log.Write("应用结束", 4));
  std::string bytes = Slurp("Log/finchet.log");
  std::regex entry("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}\r\n (.*)\r\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(bytes, m, entry)) << bytes;
  EXPECT_EQ(m[1].str(), Utf8ToGbk("应用结束"));
  // After creating the file the last error still tells that it was missing.
  EXPECT_EQ(log.LastError(), "没有找到指定文件!");
}

TEST_F(LogFileTest, LevelsAboveThresholdAreFilteredButTheFileIsCreated) {
  LogFile log("chatrec.log");
  struct Case { int level; bool written; } cases[] = {{2, true}, {4, true}, {5, false}};
  EXPECT_EQ(log.Threshold(), 4);
  // Level 6 is above the default threshold of 4, yet Write still succeeds and creates the file
  // empty.
  ASSERT_TRUE(log.Write("x", 6));
  EXPECT_TRUE(log.Exists());
  EXPECT_EQ(Slurp("Log/chatrec.log"), "");
  for (auto& c : cases) {
    std::size_t before = Slurp("Log/chatrec.log").size();
    ASSERT_TRUE(log.Write("entry", c.level));
    EXPECT_EQ(Slurp("Log/chatrec.log").size() > before, c.written) << c.level;
  }
  log.SetThreshold(6);
  std::size_t before = Slurp("Log/chatrec.log").size();
  log.Write("entry", 6);
  EXPECT_GT(Slurp("Log/chatrec.log").size(), before);
}

TEST_F(LogFileTest, FileAboveOneMebibyteIsStartedAnew) {
  LogFile log("finchet.log");
  ASSERT_TRUE(log.Write("first", 2));
  // A file of exactly 1048576 bytes is appended to; one byte more makes the next Write start over.
  struct Case { long size; bool cut; } cases[] = {{1048576, false}, {1048577, true}};
  for (auto& c : cases) {
    {
      std::ofstream out("Log/finchet.log", std::ios::binary | std::ios::trunc);
      out << std::string(static_cast<std::size_t>(c.size), 'x');
    }
    ASSERT_TRUE(log.Write("next", 2));
    std::string bytes = Slurp("Log/finchet.log");
    // The expected size is 25: 16 for "YYYY-MM-DD HH:MM", 2 for \r\n, 5 for " next" and 2 for the
    // final \r\n.
    if (c.cut)
      EXPECT_EQ(bytes.size(), 16u + 2 + 5 + 2) << "only the new entry remains";
    else
      EXPECT_GT(bytes.size(), static_cast<std::size_t>(c.size));
  }
}

TEST_F(LogFileTest, UnwritableFolderReportsCreateError) {
  { std::ofstream blocker("Log"); }  // a file where the folder should be
  LogFile log("finchet.log");
  EXPECT_FALSE(log.Write("x", 2));
  EXPECT_EQ(log.LastError(), "创建文件时出错!");
}
