#pragma once
// The headless peer's classroom controls: commands for the leader's lock,
// pen, follow, scroll and pointer and a member's hand, and the events the
// other copies show for them.

#include "app/running_copy.h"
#include "io.h"
#include "peer_whiteboard.h"

#include <string>

namespace quorlux::peer {

class PeerClassroom {
 public:
  PeerClassroom(RunningCopy& copy, PeerWhiteboard& board);

  // Runs a classroom command; false when `name` is none of them.
  bool Handle(const std::string& name, const Json& cmd);

 private:
  RunningCopy& copy_;
  PeerWhiteboard& board_;
};

}  // namespace quorlux::peer
