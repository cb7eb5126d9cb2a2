#pragma once
// Records a test forges and has a copy send with its `send_raw` command, and
// a fence that tells when a victim has handled everything sent before it.

#include "group_fixture.h"

#include "base/text_codec.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <string>

namespace quorlux::test {

inline std::string Hex(const uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

template <class R>
std::string HexOf(const R& r) {
  return Hex(reinterpret_cast<const uint8_t*>(&r), sizeof r);
}

inline GroupRecord GroupRec(MsgCode code, uint32_t sender, const std::string& group, uint16_t argB = 0) {
  auto r = MakeRecord<GroupRecord>(code, sender);
  SetField(r.groupName, group);
  r.h.argB = argB;
  return r;
}

class ForgingE2E : public GroupE2E {
 protected:
  // Sends `hex` from `from` to `to` as one record, `count` times.
  static void Raw(Copy& from, const Copy& to, const std::string& hex, int count = 1) {
    from.proc->Send({{"cmd", "send_raw"}, {"ip", to.ip}, {"hex", hex}, {"count", count}});
  }
  // `from` renames itself: once `to` shows it, everything `from` sent to it
  // before over the same connection has been handled.
  static void Fence(Copy& from, Copy& to, const std::string& name) {
    from.proc->Send({{"cmd", "rename"}, {"name", name}});
    std::string notice = "用户 " + std::to_string(static_cast<int32_t>(from.id)) + " 变更用户名为 " + name;
    ASSERT_TRUE(WaitNotice(to, notice, 30s)) << to.name << " never handled " << from.name << "'s fence";
  }
};

}  // namespace quorlux::test
