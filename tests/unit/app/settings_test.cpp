/*
 * Checks Settings and the autostart helpers against real files in a temporary folder. The per-user
 * file is written and read through the relative path Logininfo/quorlini.INI, which lands in the
 * fixture's folder, as the machine file written as machine.INI is then read as tmp.dir() +
 * "/machine.INI". The switch tests put the same value under both the update and the autostart
 * section and expect both readers to agree. The toggle tests show that each toggle reads the
 * stored value from the file before flipping it and writing it back. The autostart fixture builds
 * program and entry paths beneath the same folder, and the entry-path test sets and restores
 * XDG_CONFIG_HOME and HOME around each lookup.
 */
#include "../base/temp_dir.h"
#include "app/autostart.h"
#include "app/settings.h"
#include "recording_ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <sys/stat.h>

using namespace quorlux;

namespace {

// Creates missing parent folders first, so callers can name a file inside folders that do not
// exist yet; a bare file name has an empty parent and skips that step.
void WriteFile(const std::string& path, const std::string& text) {
  if (auto parent = std::filesystem::path(path).parent_path(); !parent.empty())
    std::filesystem::create_directories(parent);
  std::ofstream(path, std::ios::binary) << text;
}

// Reads the whole file as raw bytes, so the CRLF endings the code writes can be checked exactly as
// stored.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A settings file holding `line` under both switch sections.
std::string BothSwitches(const std::string& value) {
  // Uses CRLF line endings; the update switch is MenuItem1 under SelfUpdate and the autostart
  // switch is MenuItem under SelfStaUp.
  return "[SelfUpdate]\r\nMenuItem1=" + value + "\r\n[SelfStaUp]\r\nMenuItem=" + value + "\r\n";
}

}  // namespace

TEST(Settings, OnlyTheExactTextTrueIsOn) {
  struct Case {
    const char* what;
    std::optional<std::string> value;  // none: no settings file at all
    bool on;
  } cases[] = {
      {"no file", std::nullopt, false},
      {"exact", "true", true},
      {"quoted", "\"true\"", true},
      {"capital", "True", false},
      {"capitals", "TRUE", false},
      {"leading blank inside quotes", "\" true\"", false},
      {"trailing blank inside quotes", "\"true \"", false},
      // Blanks around an unquoted value belong to the file format and are
      // dropped when reading, as profile files do.
      {"blank after '='", " true", true},
      {"20 characters starting with true", "trueXXXXXXXXXXXXXXXX", false},
      {"true, then blanks, then more: cut to 19", "true               x", false},
      {"false", "false", false},
      {"empty", "", false},
      {"one", "1", false},
      {"yes", "yes", false},
  };
  // Each case gets a fresh folder, so the no-file case really has no file left from an earlier
  // case, and a new Settings reads what this case wrote.
  for (const Case& c : cases) {
    TempDirFixture tmp;
    if (c.value) WriteFile("Logininfo/quorlini.INI", BothSwitches(*c.value));
    Settings s(kSettingsFile, "");
    EXPECT_EQ(s.UpdateCheckOn(), c.on) << c.what;
    EXPECT_EQ(s.AutostartOn(), c.on) << c.what;
  }
}

// Keys with another name, or the right key under another section, do not count: both switches read
// off and both addresses read empty.
TEST(Settings, MissingSectionsOrKeysAreOff) {
  TempDirFixture tmp;
  WriteFile("Logininfo/quorlini.INI", "[SelfUpdate]\r\nOther=true\r\n[Elsewhere]\r\nMenuItem=true\r\n");
  Settings s(kSettingsFile, "");
  EXPECT_FALSE(s.UpdateCheckOn());
  EXPECT_FALSE(s.AutostartOn());
  EXPECT_EQ(s.UpdateServer(), "");
  EXPECT_EQ(s.WebSite(), "");
}

// The user's file does not exist yet and the machine file uses bare LF endings, so the first two
// values come from the machine file; the long URL shows an address is returned whole rather than
// cut short.
TEST(Settings, AddressesAreReadWholeAndFallBackToTheMachineFile) {
  TempDirFixture tmp;
  const std::string longUrl = "http://updates.school.example:8080/quorlux/stable";
  WriteFile("machine.INI", "[SelfUpdate]\nServer=http://machine-wide\nInstaller=/usr/bin/x\n[WebSite]\nUrl=" +
                               longUrl + "\n");
  Settings s(kSettingsFile, tmp.dir() + "/machine.INI");
  EXPECT_EQ(s.UpdateServer(), "http://machine-wide");
  EXPECT_EQ(s.WebSite(), longUrl);
  // The same Settings object returns the new values once the user's file exists, so each getter
  // reads the files on the call rather than at construction.
  WriteFile("Logininfo/quorlini.INI", "[SelfUpdate]\nServer=" + longUrl + "\nInstaller=\n");
  EXPECT_EQ(s.UpdateServer(), longUrl) << "the user's file wins";
  EXPECT_EQ(s.Installer(), "") << "an empty key in the user's file also wins";
}

// ToggleUpdateCheck returns the new state: with no file the switch reads off, so the first call
// writes true and creates the file together with its folder.
TEST(Settings, UpdateToggleReadsTheFileEveryTime) {
  TempDirFixture tmp;
  Settings s(kSettingsFile, "");
  // No file: the first toggle switches on and creates the file.
  EXPECT_TRUE(ToggleUpdateCheck(s));
  EXPECT_NE(ReadFile("Logininfo/quorlini.INI").find("[SelfUpdate]\r\nMenuItem1=true\r\n"), std::string::npos);
  EXPECT_FALSE(ToggleUpdateCheck(s));
  EXPECT_NE(ReadFile("Logininfo/quorlini.INI").find("MenuItem1=false"), std::string::npos);
  // Changed behind the program's back: the file decides, not a cached state.
  WriteFile("Logininfo/quorlini.INI", "[SelfUpdate]\r\nMenuItem1=true\r\n");
  // The file says true here, so the toggle switches off regardless of what the previous toggle
  // returned.
  EXPECT_FALSE(ToggleUpdateCheck(s));
  WriteFile("Logininfo/quorlini.INI", "[SelfUpdate]\r\nMenuItem1=True\r\n");
  EXPECT_TRUE(ToggleUpdateCheck(s)) << "\"True\" is off, so the toggle switches on";
  EXPECT_TRUE(s.UpdateCheckOn());
}

// A plain file named Logininfo blocks creating the folder, so the write fails; the toggle then
// reports off and the switch still reads off.
TEST(Settings, UpdateToggleKeepsTheTickWhenTheFileCannotBeWritten) {
  TempDirFixture tmp;
  WriteFile("Logininfo", "a file where the folder should be");
  Settings s(kSettingsFile, "");
  EXPECT_FALSE(ToggleUpdateCheck(s));
  EXPECT_FALSE(s.UpdateCheckOn());
}

// ------------------------------------------------------------------ autostart

class Autostart : public ::testing::Test {
 protected:
  // The returned program path is always bin/quorlux, but the file is written only when
  // programThere is set and then under programName, so another name leaves the returned path
  // empty. The entry's config/autostart folder is not created here.
  AutostartPlaces Places(bool programThere, const std::string& programName = "quorlux") {
    std::filesystem::create_directories(tmp_.dir() + "/bin");
    if (programThere) WriteFile(tmp_.dir() + "/bin/" + programName, "#!/bin/sh\n");
    return {tmp_.dir() + "/bin/quorlux", tmp_.dir() + "/config/autostart/quorlux.desktop"};
  }
  bool EntryThere(const AutostartPlaces& p) { return std::filesystem::exists(p.entryPath); }

  TempDirFixture tmp_;
  // Declared after tmp_, so the temporary folder exists before this Settings is built and is
  // removed only after it is destroyed.
  Settings settings_{kSettingsFile, ""};
  // Collects the message boxes the toggles show; with no scripted answers each box returns Ok.
  RecordingUi ui_;
};

// A successful switch-on shows no box, stores the setting and writes a desktop entry whose Exec
// line holds the program path in double quotes.
TEST_F(Autostart, SwitchingOnWritesTheEntryWithTheProgramPath) {
  AutostartPlaces p = Places(true);
  EXPECT_TRUE(ToggleAutostart(settings_, ui_, p));
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_TRUE(settings_.AutostartOn());
  std::string entry = ReadFile(p.entryPath);
  EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(entry.find("\nExec=\"" + p.programPath + "\"\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
}

TEST_F(Autostart, WithoutTheProgramFileNothingChanges) {
  struct Case {
    const char* what;
    bool there;
    const char* name;
  } cases[] = {{"missing", false, "quorlux"}, {"renamed", true, "quorlux-old"}};
  // Neither case has a file at the returned program path; the toggle then shows exactly one
  // failure box, writes no entry and does not even create the settings file.
  for (const Case& c : cases) {
    ui_.boxes.clear();
    AutostartPlaces p = Places(c.there, c.name);
    EXPECT_FALSE(ToggleAutostart(settings_, ui_, p)) << c.what;
    EXPECT_EQ(ui_.boxes, std::vector<std::string>{"创建自启动失败！"}) << c.what;
    EXPECT_FALSE(EntryThere(p)) << c.what;
    EXPECT_FALSE(std::filesystem::exists("Logininfo/quorlini.INI")) << c.what << ": setting untouched";
  }
}

TEST_F(Autostart, AProgramPathWithControlCharactersIsRefused) {
  // The program file is there, under a folder name that would end the Exec
  // line and start another key.
  struct Case {
    const char* what;
    std::string folder;
  } cases[] = {
      {"line break", "bin\nExec=/tmp/evil"},
      {"carriage return", "bin\rX"},
      {"tab", "bin\tX"},
      {"delete", std::string("bin") + '\x7f'},
  };
  // Each program file really exists on disk, so the refusal comes from the characters alone;
  // WriteAutostartEntry rejects the same path when called directly.
  for (const Case& c : cases) {
    ui_.boxes.clear();
    std::filesystem::create_directories(tmp_.dir() + "/" + c.folder);
    WriteFile(tmp_.dir() + "/" + c.folder + "/quorlux", "#!/bin/sh\n");
    AutostartPlaces p{tmp_.dir() + "/" + c.folder + "/quorlux", tmp_.dir() + "/config/autostart/quorlux.desktop"};
    EXPECT_FALSE(ToggleAutostart(settings_, ui_, p)) << c.what;
    EXPECT_EQ(ui_.boxes, std::vector<std::string>{"创建自启动失败！"}) << c.what;
    EXPECT_FALSE(EntryThere(p)) << c.what;
    EXPECT_FALSE(settings_.AutostartOn()) << c.what;
    EXPECT_FALSE(WriteAutostartEntry(p.entryPath, p.programPath)) << c.what;
  }
}

// A plain file named config blocks creating config/autostart; the toggle answers with the same
// single box and leaves the setting off.
TEST_F(Autostart, AnEntryThatCannotBeWrittenFailsLikeAMissingProgram) {
  AutostartPlaces p = Places(true);
  WriteFile(tmp_.dir() + "/config", "a file where the folder should be");
  EXPECT_FALSE(ToggleAutostart(settings_, ui_, p));
  EXPECT_EQ(ui_.boxes, std::vector<std::string>{"创建自启动失败！"});
  EXPECT_FALSE(settings_.AutostartOn());
}

// The first toggle stores on, so the next one reads that and switches off: the entry is removed
// and the file now says false.
TEST_F(Autostart, TheStoredSettingDecidesNotTheTick) {
  AutostartPlaces p = Places(true);
  ASSERT_TRUE(ToggleAutostart(settings_, ui_, p));
  // After a restart the item starts unticked; choosing it switches off.
  EXPECT_FALSE(ToggleAutostart(settings_, ui_, p));
  EXPECT_FALSE(EntryThere(p));
  EXPECT_FALSE(settings_.AutostartOn());
  EXPECT_NE(ReadFile("Logininfo/quorlini.INI").find("MenuItem=false"), std::string::npos);
  // Switching off needs no program file and also works without an entry.
  WriteFile("Logininfo/quorlini.INI", "[SelfStaUp]\r\nMenuItem=true\r\n");
  // With true written into the file by hand, switching off succeeds without a program file or an
  // entry and shows no box.
  EXPECT_FALSE(ToggleAutostart(settings_, ui_, Places(false)));
  EXPECT_FALSE(settings_.AutostartOn());
  EXPECT_TRUE(ui_.boxes.empty());
}

// An absolute XDG_CONFIG_HOME is the base; unset, empty or relative falls back to HOME/.config,
// and with an empty HOME as well the path is empty.
TEST(AutostartEntry, PathFollowsXdgConfigHome) {
  struct Case {
    const char* config;  // nullptr: unset
    const char* home;
    const char* want;
  } cases[] = {
      {"/cfg", "/home/a", "/cfg/autostart/quorlux.desktop"},
      {nullptr, "/home/a", "/home/a/.config/autostart/quorlux.desktop"},
      {"", "/home/a", "/home/a/.config/autostart/quorlux.desktop"},
      {"relative/cfg", "/home/a", "/home/a/.config/autostart/quorlux.desktop"},
      {nullptr, "", ""},
  };
  // setenv changes the whole test process, so both variables are saved here and restored after the
  // loop, including whether XDG_CONFIG_HOME was set at all.
  std::string oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  bool hadConfig = std::getenv("XDG_CONFIG_HOME") != nullptr;
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (const Case& c : cases) {
    if (c.config) setenv("XDG_CONFIG_HOME", c.config, 1);
    else unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", c.home, 1);
    EXPECT_EQ(AutostartEntryPath(), c.want) << (c.config ? c.config : "(unset)");
  }
  if (hadConfig) setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", oldHome.c_str(), 1);
}

// The expected strings are C++ literals: /opt/$x/100%/quorlux must appear as
// Exec="/opt/\\$x/100%%/quorlux", and the path /opt/a"b\c/quorlux as
// Exec="/opt/a\\"b\\\\c/quorlux", so a quote gets two backslashes and a backslash becomes four.
TEST(AutostartEntry, ExecQuotesTheProgramPath) {
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/quorlux", "Exec=\"/usr/bin/quorlux\""},
      {"/opt/my apps/quorlux", "Exec=\"/opt/my apps/quorlux\""},
      {"/opt/$x/100%/quorlux", "Exec=\"/opt/\\\\$x/100%%/quorlux\""},
      {"/opt/a\"b\\c/quorlux", "Exec=\"/opt/a\\\\\"b\\\\\\\\c/quorlux\""},
  };
  for (const Case& c : cases) EXPECT_NE(AutostartEntryText(c.path).find(c.exec), std::string::npos) << c.path;
}

TEST(AutostartEntry, ProgramPathIsTheFixedNameBesideTheRunningFile) {
  // Must be absolute and end in /quorlux: the folder comes from the running file while the name is
  // fixed.
  std::string p = InstalledProgramPath();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.front(), '/');
  EXPECT_TRUE(p.ends_with("/quorlux")) << p;  // this test binary is not called quorlux
}

TEST(Settings, TheClassroomPassphraseIsKeptInGbkForItsOwnerAlone) {
  TempDirFixture tmp;
  Settings s(kSettingsFile, "");
  EXPECT_EQ(s.ClassroomPassphrase(), "");
  struct Case {
    const char* name;
    std::string passphrase;
    bool stored;
  };
  const std::string longOne(300, 'x');
  const std::vector<Case> cases = {
      {"Chinese", "三年二班的秘密", true},
      {"longer than a switch", longOne, true},
      {"no GBK form", "😀 emoji", false},
      {"a line break", "first\nsecond", false},
      {"cleared", "", true},
  };
  std::string expected;
  // A refused value leaves the last stored passphrase in place, so expected changes only on stored
  // cases: the 300-character value is kept whole, a value with no GBK form or with a line break is
  // refused, and an empty one clears it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.SetClassroomPassphrase(c.passphrase), c.stored);
    if (c.stored) expected = c.passphrase;
    EXPECT_EQ(s.ClassroomPassphrase(), expected);
  }
  s.SetClassroomPassphrase("三年二班");
  // The file holds the GBK bytes of the passphrase, not its UTF-8 form.
  EXPECT_NE(ReadFile("Logininfo/quorlini.INI").find("Passphrase=\xC8\xFD\xC4\xEA\xB6\xFE\xB0\xE0"), std::string::npos)
      << "stored as GBK";
  // Once a passphrase is stored, the settings file is readable and writable by its owner only.
  struct stat st{};
  ASSERT_EQ(stat("Logininfo/quorlini.INI", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}
