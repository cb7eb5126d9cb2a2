/*
 * Builds the roster tree's group context menu: six actions in a fixed order, each carrying its
 * command id in data() and enabled from the matching MenuItems flag; the caller owns the returned
 * menu.
 */
#include "lobby/gui/group_menu.h"

namespace quorlux {

std::unique_ptr<QMenu> BuildGroupMenu(const MenuItems& enabled, QWidget* parent) {
  auto menu = std::make_unique<QMenu>(parent);
  const struct {
    int id;
    const char* text;
    bool on;
  } items[] = {
      {kMenuCreate, "新建组", enabled.create}, {kMenuDissolve, "解散组", enabled.dissolve},
      {kMenuInvite, "邀请", enabled.invite},   {kMenuKick, "踢除", enabled.kick},
      {kMenuJoin, "加入", enabled.join},       {kMenuLeave, "退出", enabled.leave},
  };
  for (const auto& i : items) {
    QAction* a = menu->addAction(QString::fromUtf8(i.text));
    a->setData(i.id);
    a->setEnabled(i.on);
  }
  return menu;
}

}  // namespace quorlux
