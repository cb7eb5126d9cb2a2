// File transfer windows: what a progress window shows of the core's
// TransferDialog, its button and close box going back to the core, the
// windows QtUiPort creates, shows and removes as the core's transfers come
// and go, and the main window's "传文件" button.

#include "roster_fixture.h"

#include "files/file_transfer.h"
#include "files/gui/transfer_progress_dialog.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>

namespace quorlux::test {
namespace {

TransferDialog Dialog(int percent, const char* size, const char* time, const char* speed, const char* button) {
  TransferDialog d;
  d.id = 7;
  d.caption = "正在向 u20 发送文件";
  d.fileName = "报告.pdf";
  d.fileLabel = "文件名：报告.pdf";
  d.started = true;
  d.percent = percent;
  d.sizeText = size;
  d.timeText = time;
  d.speedText = speed;
  d.buttonText = button;
  return d;
}

TEST(TransferWindowTest, ShowsTheCoreTexts) {
  App();
  struct Case {
    const char* name;
    TransferDialog dialog;
    const char* size;  // expected lines
    const char* time;
    const char* speed;
  };
  const Case cases[] = {
      {"just started: the lines' captions", Dialog(0, "", "", "", kAbortButtonText), "文件大小：", "剩余时间：",
       "传输速度："},
      {"running", Dialog(42, "文件大小：10M,已完成：4M(42 %)", "已用时间：3秒，估计剩余时间：4秒",
                         "传输速度：1.4M/秒", kAbortButtonText),
       "文件大小：10M,已完成：4M(42 %)", "已用时间：3秒，估计剩余时间：4秒", "传输速度：1.4M/秒"},
      {"complete", Dialog(100, "文件大小：10M,已完成：10M(100 %)", "已用时间：7秒，估计剩余时间：0秒",
                          "传输速度：1.4M/秒", kDoneButtonText),
       "文件大小：10M,已完成：10M(100 %)", "已用时间：7秒，估计剩余时间：0秒", "传输速度：1.4M/秒"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built from the copy, and a window of another state brought up to it.
    TransferProgressDialog built(c.dialog);
    TransferProgressDialog updated(Dialog(55, "x", "y", "z", c.dialog.percent == 100 ? kAbortButtonText : kDoneButtonText));
    updated.Show(c.dialog);
    for (TransferProgressDialog* w : {&built, &updated}) {
      EXPECT_EQ(w->Id(), 7);
      EXPECT_EQ(w->windowTitle(), "正在向 u20 发送文件");
      EXPECT_EQ(w->FileLabel()->text(), "文件名：报告.pdf");
      EXPECT_EQ(w->Progress()->minimum(), 0);
      EXPECT_EQ(w->Progress()->maximum(), 100);
      EXPECT_EQ(w->Progress()->value(), c.dialog.percent);
      EXPECT_EQ(w->SizeLabel()->text(), QString::fromUtf8(c.size));
      EXPECT_EQ(w->TimeLabel()->text(), QString::fromUtf8(c.time));
      EXPECT_EQ(w->SpeedLabel()->text(), QString::fromUtf8(c.speed));
      EXPECT_EQ(w->Button()->text(), QString::fromUtf8(c.dialog.buttonText.c_str()));
      EXPECT_EQ(w->size(), QSize(kTransferDialogWidth, kTransferDialogHeight));
      EXPECT_FALSE(w->isModal());
    }
  }
}

TEST(TransferWindowTest, CloseBoxAndEscapeOnlyReport) {
  App();
  TransferProgressDialog w(Dialog(10, "", "", "", kAbortButtonText));
  QSignalSpy closes(&w, &TransferProgressDialog::CloseRequested);
  QSignalSpy presses(&w, &TransferProgressDialog::ButtonPressed);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_FALSE(w.close());  // the core decides whether it goes
  EXPECT_TRUE(w.isVisible());
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isVisible());
  ASSERT_EQ(closes.count(), 2);
  EXPECT_EQ(closes.at(0).at(0).toInt(), 7);
  EXPECT_EQ(presses.count(), 0);
  QTest::mouseClick(w.Button(), Qt::LeftButton);
  ASSERT_EQ(presses.count(), 1);
  EXPECT_EQ(presses.at(0).at(0).toInt(), 7);
}

// The roster panel's core with its file transfer attached to the port, as
// the program wires it; user 20 ("u20", 10.0.1.20) is known and ticked.
struct TransferFixture : RosterFixture {
  TransferFixture() {
    w.ui.AttachFileTransfer(&core.files(), [this] { ++rearms; });
    w.window.SetSendFile([this] { core.files().OfferFile(); });
    Announce(20, "u20");
    core.roster().ClickNode(NodeOfUser(20));
    QFile f(w.home.File("报告.pdf"));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3000, 'q'));
    file = f.fileName().toStdString();
  }
  template <class R>
  void ReceiveFrom20(const R& r) {
    NetEvent e;
    e.kind = NetEvent::Kind::Record;
    e.ip = "10.0.1.20";
    e.port = kPeerPort;
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    e.data.assign(p, p + sizeof r);
    e.data.push_back(0);
    core.OnNetEvent(e);
  }
  // "传文件" with the prepared file, and user 20 accepts.
  TransferProgressDialog* OfferAccepted() {
    w.ui.ScriptPaths({file});
    w.window.Button(kCmdSendFile)->click();
    TransferProgressDialog* window = w.ui.TransferWindow(1);
    EXPECT_NE(window, nullptr);
    if (!window) return nullptr;
    EXPECT_FALSE(window->isVisible());  // hidden until accepted
    auto reply = MakeRecord<HeaderOnlyRecord>(MSG_FILE_REPLY, 20);
    reply.h.argA = 1;
    ReceiveFrom20(reply);
    return window;
  }
  // The push reached the end of the file and a second went by.
  void Finish() {
    NetEvent pushed;
    pushed.kind = NetEvent::Kind::FilePushed;
    pushed.ip = "10.0.1.20";
    pushed.port = kPeerPort;
    pushed.offset = 0;
    core.OnNetEvent(pushed);
    clock.Advance(kTransferTickMs);
    core.files().Tick();
  }
  std::string file;
  int rearms = 0;
};

TEST(TransferWindowTest, ButtonAndCloseBoxReachTheCore) {
  struct Case {
    const char* name;
    bool finished;
    bool closeBox;
    int cancels;  // 172 sent to the peer
  };
  const Case cases[] = {
      {"中止 while running", false, false, 1},
      {"close box while running", false, true, 1},
      {"完成 at the end", true, false, 0},
      {"close box at the end", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransferFixture f;
    QPointer<TransferProgressDialog> window = f.OfferAccepted();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "正在向 u20 发送文件");
    EXPECT_EQ(window->FileLabel()->text(), "文件名：报告.pdf");
    EXPECT_EQ(window->Button()->text(), "中止");
    EXPECT_EQ(window->SizeLabel()->text(), "文件大小：");
    if (c.finished) {
      f.Finish();
      EXPECT_EQ(window->Progress()->value(), 100);
      EXPECT_EQ(window->Button()->text(), "完成");
      EXPECT_EQ(window->SizeLabel()->text(), "文件大小：2K,已完成：2K (100 %)");
    }
    int cancelsBefore = f.link.Count(MSG_FILE_CANCEL);
    if (c.closeBox)
      window->close();
    else
      QTest::mouseClick(window->Button(), Qt::LeftButton);
    EXPECT_EQ(f.link.Count(MSG_FILE_CANCEL) - cancelsBefore, c.cancels);
    EXPECT_TRUE(f.core.files().Dialogs().empty());
    EXPECT_EQ(f.w.ui.TransferWindowCount(), 0u);
    ASSERT_TRUE(window);  // deleted once back in the event loop
    EXPECT_FALSE(window->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
  }
}

TEST(TransferWindowTest, WindowsFollowTheCoresTransfers) {
  TransferFixture f;
  // Without a chosen file nothing is offered and no window appears.
  f.w.ui.ScriptPaths({std::nullopt});
  f.w.window.Button(kCmdSendFile)->click();
  EXPECT_EQ(f.w.ui.TransferWindowCount(), 0u);
  EXPECT_EQ(f.link.Count(MSG_FILE_OFFER), 0);

  TransferProgressDialog* window = f.OfferAccepted();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(f.link.Count(MSG_FILE_OFFER), 1);
  EXPECT_EQ(window->parentWidget(), &f.w.window);
  // The tick timer's owner hears of the started transfer once the core's
  // call has returned.
  f.rearms = 0;
  QCoreApplication::processEvents();
  EXPECT_EQ(f.rearms, 1);
  ASSERT_TRUE(f.core.files().MsUntilNextTick().has_value());
  f.Finish();
  EXPECT_EQ(f.w.ui.TransferWindow(1), window);  // the same window, updated
  EXPECT_EQ(window->Button()->text(), "完成");

  // An offer its receiver refuses takes its hidden window away.
  f.core.files().PressButton(1);
  f.w.ui.ScriptPaths({f.file});
  f.w.window.Button(kCmdSendFile)->click();
  ASSERT_EQ(f.w.ui.TransferWindowCount(), 1u);
  ASSERT_NE(f.w.ui.TransferWindow(2), nullptr);
  EXPECT_FALSE(f.w.ui.TransferWindow(2)->isVisible());
  auto refusal = MakeRecord<HeaderOnlyRecord>(MSG_FILE_REPLY, 20);
  refusal.h.argA = 0;
  f.ReceiveFrom20(refusal);
  EXPECT_EQ(f.w.ui.TransferWindowCount(), 0u);
}

TEST(TransferWindowTest, AcceptedOfferAsksWhereToSaveAndShowsTheWindow) {
  TransferFixture f;
  auto offer = MakeRecord<FileOfferRecord>(MSG_FILE_OFFER, 20);
  SetField(offer.fileName, std::string("课件.ppt"));
  offer.ask = 1;
  offer.fileSize = 5000;
  f.ReceiveFrom20(offer);
  ASSERT_EQ(f.w.ui.TransferWindowCount(), 1u);
  ASSERT_EQ(f.panel->PopupWindows().Count(), 1u);
  PopupNotice* pop = nullptr;
  for (int id = 1; id < 10 && !pop; ++id) pop = f.panel->PopupWindows().Window(id);
  ASSERT_NE(pop, nullptr);

  f.w.ui.ScriptPaths({f.w.home.File("课件.ppt").toStdString()});
  f.rearms = 0;
  pop->ButtonFor(PopupButton::Agree)->click();
  ASSERT_EQ(f.w.ui.AskedPaths().size(), 1u);
  EXPECT_EQ(f.w.ui.AskedPaths()[0], "课件.ppt");
  EXPECT_EQ(f.link.Count(MSG_FILE_REPLY), 1);
  const TransferDialog& d = f.core.files().Dialogs().front();
  TransferProgressDialog* window = f.w.ui.TransferWindow(d.id);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), "正在接收 u20 发来的文件");
  EXPECT_EQ(window->FileLabel()->text(), "文件名：课件.ppt");
  // A pop-up's answer is no network event: the port itself makes the tick
  // timer re-arm.
  QCoreApplication::processEvents();
  EXPECT_GE(f.rearms, 1);
}

TEST(TransferWindowTest, SendFileButtonNeedsTheNetwork) {
  WindowFixture f;
  SpriteButton* b = f.window.Button(kCmdSendFile);
  EXPECT_TRUE(b->IsInactive());  // QUORLUX_NO_NETWORK=1: nothing to send with
  int offers = 0;
  f.window.SetSendFile([&] { ++offers; });
  EXPECT_FALSE(b->IsInactive());
  EXPECT_EQ(b->toolTip(), "传送文件");
  f.window.show();
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(offers, 1);
  f.window.SetSendFile({});
  EXPECT_TRUE(b->IsInactive());
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(offers, 1);
}

}  // namespace
}  // namespace quorlux::test
