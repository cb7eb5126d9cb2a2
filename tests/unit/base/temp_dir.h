#pragma once
// A fresh temporary folder that the test changes into and removes afterwards.

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

class TempDirFixture {
 public:
  TempDirFixture() {
    char tmpl[] = "/tmp/quorlux-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    char cwd[PATH_MAX];
    old_ = getcwd(cwd, sizeof cwd);
    (void)!chdir(dir_.c_str());
  }
  ~TempDirFixture() {
    (void)!chdir(old_.c_str());
    std::filesystem::remove_all(dir_);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, old_;
};
