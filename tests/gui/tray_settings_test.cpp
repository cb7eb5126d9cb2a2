// The tray's "配置" items against the settings file, and Qt's own dialogs
// in Chinese.

#include "gui_test_support.h"
#include "ui/hyper_link.h"

#include "app/gui/translations.h"
#include "app/settings.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quorlux::test {
namespace {

// Finds a tray action by exact text, looking through the top-level actions and one level of
// submenus. The first match in menu order wins, and nullptr means no such item, so callers check
// the result before using it.
QAction* TrayItem(MainWindow& w, const QString& text) {
  for (QAction* a : w.TrayMenu()->actions()) {
    if (a->text() == text) return a;
    if (QMenu* sub = a->menu())
      for (QAction* b : sub->actions())
        if (b->text() == text) return b;
  }
  return nullptr;
}

// Reads the whole file as raw bytes. A missing file gives an empty string, so find() on it returns
// npos rather than failing.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A main window started with `settings` as Logininfo/quorlini.INI (none
// when empty) and its own autostart folder.
struct TrayFixture {
  // home is declared first and so exists before this body runs. The settings file is written
  // before the window is built, so the window reads it at start.
  explicit TrayFixture(const std::string& settings) {
    if (!settings.empty()) {
      std::filesystem::create_directories("Logininfo");
      std::ofstream("Logininfo/quorlini.INI", std::ios::binary) << settings;
    }
    // Points the config folder into home, so creating or removing the autostart entry touches only
    // the test's folder. The destructor unsets it again.
    setenv("XDG_CONFIG_HOME", home.File("config").toLocal8Bit().constData(), 1);
    ui.Script({});
    // The comma operator calls App() first, for its side effect, and passes only services, so the
    // application object exists before MainWindow is constructed.
    window = std::make_unique<MainWindow>((App(), services), ui);
  }
  ~TrayFixture() { unsetenv("XDG_CONFIG_HOME"); }
  TempHome home;
  StandaloneServices services{7, "老师", std::make_unique<MemoryMixer>()};
  QtUiPort ui;
  std::unique_ptr<MainWindow> window;
};

// Only the exact lowercase value true ticks the update item; True, a quoted value with a leading
// space, and true followed by more text all leave it unticked. The autostart item starts unticked
// even in the second case, which stores it on.
TEST(TraySettingsTest, TicksAtStart) {
  struct Case {
    const char* settings;
    bool updateTicked;
  } cases[] = {
      {"", false},
      {"[SelfUpdate]\r\nMenuItem1=true\r\n[SelfStaUp]\r\nMenuItem=true\r\n", true},
      {"[SelfUpdate]\r\nMenuItem1=True\r\n", false},
      {"[SelfUpdate]\r\nMenuItem1=\" true\"\r\n", false},
      {"[SelfUpdate]\r\nMenuItem1=trueXXXXXXXXXXXXXXXXX\r\n", false},
  };
  for (const Case& c : cases) {
    TrayFixture f(c.settings);
    QAction* update = TrayItem(*f.window, "自动更新");
    QAction* autostart = TrayItem(*f.window, "开机自启动");
    ASSERT_TRUE(update && autostart);
    EXPECT_EQ(update->isChecked(), c.updateTicked) << c.settings;
    EXPECT_FALSE(autostart->isChecked()) << c.settings << ": starts unticked whatever is stored";
  }
}

TEST(TraySettingsTest, TogglesFollowTheStoredSettings) {
  TrayFixture f("");
  QAction* update = TrayItem(*f.window, "自动更新");
  // Each trigger flips the tick and rewrites the setting at once, so the file can be read straight
  // after each click.
  update->trigger();
  EXPECT_TRUE(update->isChecked());
  EXPECT_NE(ReadAll("Logininfo/quorlini.INI").find("MenuItem1=true"), std::string::npos);
  update->trigger();
  EXPECT_FALSE(update->isChecked());
  EXPECT_NE(ReadAll("Logininfo/quorlini.INI").find("MenuItem1=false"), std::string::npos);

  // This test binary has no "quorlux" beside it: switching on fails.
  QAction* autostart = TrayItem(*f.window, "开机自启动");
  // Without the program beside the binary the entry cannot be created: the item stays unticked,
  // exactly one message is shown, and no SelfStaUp section is written.
  autostart->trigger();
  EXPECT_FALSE(autostart->isChecked());
  EXPECT_EQ(f.ui.Asked(), std::vector<std::string>{"创建自启动失败！"});
  EXPECT_EQ(ReadAll("Logininfo/quorlini.INI").find("SelfStaUp"), std::string::npos);

  // Stored on (an earlier run): the unticked item switches off.
  std::string entry = f.home.File("config/autostart/quorlux.desktop").toStdString();
  std::filesystem::create_directories(std::filesystem::path(entry).parent_path());
  std::ofstream(entry) << "[Desktop Entry]\n";
  std::ofstream("Logininfo/quorlini.INI", std::ios::app) << "[SelfStaUp]\r\nMenuItem=true\r\n";
  autostart->trigger();
  EXPECT_FALSE(autostart->isChecked());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_NE(ReadAll("Logininfo/quorlini.INI").find("MenuItem=false"), std::string::npos);
  EXPECT_EQ(f.ui.Asked().size(), 1u);
}

// Records what the links would open.
class UrlRecorder : public QObject {
  Q_OBJECT
 public slots:
  void Open(const QUrl& url) { opened << url; }

 public:
  QList<QUrl> opened;
};

TEST(TraySettingsTest, WebSiteComesFromTheSettingsElseTheHelpPage) {
  UrlRecorder recorder;
  // Link openings go to the recorder instead of the desktop. Resetting with nullptr at the end
  // restores normal opening for later tests.
  CatchLinks([&](const QUrl& url) { recorder.Open(url); });
  {
    TrayFixture f("[WebSite]\r\nUrl=https://quorlux.school.example/classroom/whiteboard\r\n");
    TrayItem(*f.window, "官方网站")->trigger();
  }
  {
    TrayFixture f("");
    TrayItem(*f.window, "官方网站")->trigger();
  }
  CatchLinks(nullptr);
  ASSERT_EQ(recorder.opened.size(), 2);
  EXPECT_EQ(recorder.opened[0].toString(), "https://quorlux.school.example/classroom/whiteboard");
  // With no Url stored, the link falls back to a local file whose path ends in help/index.html.
  EXPECT_TRUE(recorder.opened[1].isLocalFile());
  EXPECT_TRUE(recorder.opened[1].path().endsWith("help/index.html")) << recorder.opened[1].toString().toStdString();
}

// Qt's own dialogs use Qt's catalogue. The picture goes to
// $QUORLUX_SCREENSHOT_DIR when set.
TEST(TraySettingsTest, QtDialogsSpeakChinese) {
  App();
  QTranslator* zh = UseChineseQtTexts(*qApp);
  // A null translator means Qt's Chinese catalogue was not found, so the test is skipped rather
  // than failed.
  if (!zh) GTEST_SKIP() << "Qt's zh_CN catalogue is not installed (qt6-translations-l10n)";
  TempHome home;
  // An empty picture file and a folder give the dialog's listing an entry that matches the filter,
  // so the screenshot shows one.
  QFile("一年级作业.png").open(QIODevice::WriteOnly);
  QDir().mkdir("图片");
  {
    QFileDialog dialog(nullptr, "打开", QDir::currentPath(), "图片文件 (*.bmp *.jpg *.png *.gif)");
    // This forces Qt's own widget dialog, which has the QDialogButtonBox child the checks below
    // look for.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.resize(640, 420);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), "取消");
    // &O marks the mnemonic letter, so the expected text includes it.
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text(), "打开(&O)");
    QByteArray dir = qgetenv("QUORLUX_SCREENSHOT_DIR");
    QTest::qWait(200);  // the folder listing fills in asynchronously
    if (!dir.isEmpty()) {
      EXPECT_TRUE(dialog.grab().save(QString::fromLocal8Bit(dir) + "/file_open_dialog_zh.png"));
    }
  }
  QMessageBox box(QMessageBox::Question, "Quorlux", "图像已修改,是否保存?",
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "是(&Y)");
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "取消");
  QColorDialog colours;
  colours.setOption(QColorDialog::DontUseNativeDialog);
  EXPECT_EQ(colours.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->text(), "确定");

  // The translator and the default locale are global state. They are undone here so later tests
  // see untranslated Qt texts.
  QCoreApplication::removeTranslator(zh);
  delete zh;
  QLocale::setDefault(QLocale::c());
}

}  // namespace
}  // namespace quorlux::test

#include "tray_settings_test.moc"

namespace quorlux::test {
namespace {

// Types into the passphrase dialog once it is up, presses OK, and cancels
// it when it stays open (the two fields differ): true when it stayed open.
bool AnswerPassphraseDialog(QAction* item, const QString& first, const QString& second, QString& problem) {
  // The zero-delay timer is queued before trigger() and fires inside the dialog's modal loop,
  // while the dialog is the active modal widget. If no modal widget is up, nothing is typed and
  // false is returned.
  bool stayedOpen = false;
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    // Chinese text cannot be typed key by key through QTest.
    dialog->findChild<QLineEdit*>("passphrase")->setText(first);
    dialog->findChild<QLineEdit*>("passphraseAgain")->setText(second);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // After OK, a mismatch keeps the dialog visible. Reading the problem label and then rejecting
    // the dialog ends its modal loop, so trigger() returns.
    if (dialog->isVisible()) {
      stayedOpen = true;
      problem = dialog->findChild<QLabel*>("problem")->text();
      static_cast<QDialog*>(dialog)->reject();
    }
  });
  item->trigger();
  return stayedOpen;
}

}  // namespace

TEST(TraySettingsTest, ClassroomPassphraseIsTypedTwiceAndStored) {
  TrayFixture f("");
  QAction* item = TrayItem(*f.window, "课堂密码…");
  ASSERT_TRUE(item);
  QString problem;
  // Different entries keep the dialog open with the mismatch message and store nothing. Equal
  // entries, mixed Chinese and ASCII with a space, close the dialog and are stored under a
  // Classroom section.
  EXPECT_TRUE(AnswerPassphraseDialog(item, "三年二班", "三年三班", problem));
  EXPECT_EQ(problem, "两次输入的密码不同。");
  EXPECT_EQ(Settings().ClassroomPassphrase(), "");
  EXPECT_FALSE(AnswerPassphraseDialog(item, "三年二班 secret", "三年二班 secret", problem));
  EXPECT_EQ(Settings().ClassroomPassphrase(), "三年二班 secret");
  EXPECT_NE(ReadAll("Logininfo/quorlini.INI").find("[Classroom]"), std::string::npos);
}

}  // namespace quorlux::test
