// Pictures of the roster panel with a small class and of an invitation
// pop-up, for review. Written to $QUORLUX_SCREENSHOT_DIR when it is set.

#include "roster_fixture.h"

namespace quorlux::test {
namespace {

void Save(QWidget* w, const char* name) {
  QPixmap shot = w->grab();
  ASSERT_FALSE(shot.isNull());
  QByteArray dir = qgetenv("QUORLUX_SCREENSHOT_DIR");
  if (!dir.isEmpty()) {
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(dir) + "/" + name));
  }
}

TEST(RosterScreenshotTest, PanelAndInvitation) {
  RosterFixture f;
  const std::pair<uint32_t, const char*> users[] = {{20, "李明"}, {21, "赵小红"}, {22, "陈晨"}, {23, "张伟"}};
  for (auto [id, name] : users) f.Announce(id, name);
  f.Group(MSG_GROUP_CREATE, 22, "三年二班");
  f.Group(MSG_GROUP_INVITE_ACCEPT, 23, "三年二班");
  f.core.roster().ClickNode(f.NodeOfUser(20));
  f.panel->show();
  Save(f.panel, "roster_panel.png");

  f.Group(MSG_GROUP_INVITE, 22, "三年二班", 1);
  PopupNotice* pop = f.panel->PopupWindows().Window(1);
  ASSERT_NE(pop, nullptr);
  Save(pop, "invitation_popup.png");
}

}  // namespace
}  // namespace quorlux::test
