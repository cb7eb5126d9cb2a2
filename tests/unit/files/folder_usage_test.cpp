// The received-files folder's byte count: listed again only when the folder
// changed, was replaced, or the last listing is too old to trust.

#include "files/folder_usage.h"
#include "../base/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace quorlux::test {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const std::string& path, std::size_t n) {
  std::ofstream(path, std::ios::binary) << std::string(n, 'x');
}

// The folder's time set well in the past, as it is when nothing touched it
// lately (a listing right after a change is not kept, see the header).
void Settle(const std::string& folder) {
  fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

TEST(FolderUsageTest, ListsAgainOnlyWhenTheFolderChanged) {
  TempDirFixture home;
  const std::string dir = "RecvFile";
  FolderUsage usage(dir, std::chrono::hours(1));
  struct Step {
    const char* what;
    std::function<void()> act;
    uint64_t bytes;
    int scans;
  };
  const Step steps[] = {
      {"no folder yet", [] {}, 0, 0},
      {"two files",
       [&] {
         fs::create_directory(dir);
         WriteBytes(dir + "/a", 100);
         WriteBytes(dir + "/b", 20);
         Settle(dir);
       },
       120, 1},
      {"asked again", [] {}, 120, 1},
      {"a sub-folder's files do not count",
       [&] {
         fs::create_directory(dir + "/sub");
         WriteBytes(dir + "/sub/c", 7);
         Settle(dir);
       },
       120, 2},
      {"a file renamed into place",
       [&] {
         WriteBytes("part", 30);
         fs::rename("part", dir + "/d");
       },
       150, 3},
      {"a fresh folder time is not trusted", [] {}, 150, 4},
      {"settled", [&] { Settle(dir); }, 150, 5},
      {"kept once settled", [] {}, 150, 5},
      {"a file removed",
       [&] {
         fs::remove(dir + "/a");
         Settle(dir);
       },
       50, 6},
      {"another folder under the same name and time",
       [&] {
         fs::rename(dir, "old");
         fs::create_directory(dir);
         WriteBytes(dir + "/e", 9);
         fs::last_write_time(dir, fs::last_write_time("old"));
       },
       9, 7},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(usage.Bytes(), s.bytes);
    EXPECT_EQ(usage.Scans(), s.scans);
  }
}

TEST(FolderUsageTest, AnOldListingIsNotTrusted) {
  TempDirFixture home;
  fs::create_directory("RecvFile");
  WriteBytes("RecvFile/a", 10);
  Settle("RecvFile");
  FolderUsage usage("RecvFile", std::chrono::milliseconds(0));
  EXPECT_EQ(usage.Bytes(), 10u);
  // Grown in place: the folder's time does not move, the age bound catches it.
  WriteBytes("RecvFile/a", 25);
  Settle("RecvFile");
  EXPECT_EQ(usage.Bytes(), 25u);
  EXPECT_EQ(usage.Scans(), 2);
}

}  // namespace
}  // namespace quorlux::test
