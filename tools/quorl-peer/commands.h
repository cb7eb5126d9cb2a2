#pragma once
// The headless peer's commands on top of the running copy.

#include "base/clock.h"
#include "headless_ui.h"
#include "app/running_copy.h"
#include "transport/enet_network.h"
#include "peer_classroom.h"
#include "peer_voice.h"
#include "peer_whiteboard.h"

#include <cstdint>
#include <string>

namespace quorlux::peer {

class Commands {
 public:
  Commands(RunningCopy& copy, EnetNetwork& network, HeadlessUi& ui, ManualClock* manual,
           PeerWhiteboard& board)
      : copy_(copy), network_(network), ui_(ui), manual_(manual), board_(board), classroom_(copy, board) {}

  // Runs one command line; false when it was `quit`.
  bool HandleLine(const std::string& line);
  // Hands every waiting network event to the copy.
  void PumpNetwork();
  // Emits the roster event if anything changed since the last one.
  void FlushRoster();
  void CountWakeup() { ++wakeups_; }
  void SetVoice(PeerVoice* voice) { voice_ = voice; }
  // The closing sequence: logout, central connection closed, network
  // stopped, "应用结束" logged, `bye` emitted.
  void Close();

 private:
  bool Handle(const Json& cmd);
  Json RosterJson() const;
  Json StatsJson() const;

  RunningCopy& copy_;
  EnetNetwork& network_;
  HeadlessUi& ui_;
  ManualClock* manual_;
  PeerWhiteboard& board_;
  PeerClassroom classroom_;
  PeerVoice* voice_ = nullptr;
  uint64_t wakeups_ = 0;
};

}  // namespace quorlux::peer
