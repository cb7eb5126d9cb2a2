#pragma once
// What picture sharing (picture_sharing.h) needs from the roster and the
// file transfer: who a picture goes to and the means to send its file. The
// app wires it to the roster and the file transfer; a copy without the
// network, and tests, use others. App thread only.

#include "canvas/drawing_link.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorlux {

class PictureLink {
 public:
  virtual ~PictureLink() = default;

  // The users a picture placed by the local user goes to: the members of
  // his group other than himself, whatever the group's kind, the leader or
  // the running flag; none while he is in the lobby.
  virtual std::vector<GroupMember> PictureMembers() const = 0;

  // Makes `path` the file the next offers send. False when it cannot be
  // sent at all (the user was told why).
  virtual bool PreparePictureFile(const std::string& path) = 0;

  // Offers the prepared file as picture `number` to `to` without asking and
  // starts sending it. `clock` is the picture's clock on the board. False
  // when the transfer cannot start.
  virtual bool OfferPicture(const GroupMember& to, int32_t number, uint8_t display, uint32_t clock) = 0;
};

// A copy that is in no group: pictures stay on the board.
class NoGroupPictureLink final : public PictureLink {
 public:
  std::vector<GroupMember> PictureMembers() const override { return {}; }
  bool PreparePictureFile(const std::string&) override { return false; }
  bool OfferPicture(const GroupMember&, int32_t, uint8_t, uint32_t) override { return false; }
};

}  // namespace quorlux
