#pragma once
// The program's services on the real network: the ENet layer, the roster and
// groups core, and the links the canvas and the chat reach the group with.
// Network events arrive on the GUI thread through a socket notifier on the
// network's wake-up fd; nothing polls. The pop-ups' display times and the
// file transfers' one-second ticks run on single-shot timers that are
// re-armed after every core call that can move them.

#include "app/group_links.h"
#include "app/gui/app_services.h"
#include "app/gui/qt_ui_port.h"
#include "app/startup.h"
#include "base/clock.h"
#include "canvas/board_sync.h"
#include "transport/enet_network.h"
#include "app/peer_core.h"
#include "voice/voice_engine.h"
#include "voice/voice_service.h"

#include <QObject>

#include <memory>

class QSocketNotifier;
class QTimer;

namespace quorlux {

class MainWindow;
class RosterPanel;

class NetworkServices final : public QObject, public AppServices {
  Q_OBJECT
 public:
  // Received records may raise message boxes: `ui` shows them after each
  // batch, never inside it.
  NetworkServices(LocalIdentity& me, QtUiPort& ui, std::unique_ptr<VolumeMixer> mixer);
  ~NetworkServices() override;

  // Binds UDP 55666; false with `error` set when that fails.
  bool Start(std::string& error);
  // Routes roster, drawing and chat events to the window's parts, enables
  // its "传文件" button, then creates the lobby and sends the first
  // discovery ping.
  void Attach(MainWindow& window);
  // The voice button and the speaking marks of the roster panel.
  void AttachVoice(RosterPanel& panel);
  // Re-arms the pop-up and transfer timers from the core's schedule. Call
  // after any core call made outside this class that may have changed it.
  void ScheduleTick();

  DrawingLink& Drawing() override { return drawing_; }
  ChatLink& Chat() override { return chat_; }
  PictureLink& Pictures() override { return pictures_; }
  VolumeMixer& Mixer() override { return *mixer_; }
  void ShutdownNetwork() override;

  PeerCore& Core() { return core_; }

 private:
  void Pump();
  QtUiPort& ui_;
  SteadyClock clock_;
  EnetNetwork network_;
  PeerCore core_;
  VoiceEngine voiceEngine_;
  VoiceService voice_;
  QSocketNotifier* voiceNotifier_ = nullptr;
  RosterDrawingLink drawing_;
  RosterChatLink chat_;
  RosterPictureLink pictures_;
  std::unique_ptr<VolumeMixer> mixer_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* popupTimer_ = nullptr;
  QTimer* transferTimer_ = nullptr;
  std::unique_ptr<BoardSync> board_;  // keeps the window's canvas equal to the group's
  QTimer* boardTimer_ = nullptr;
  bool shutDown_ = false;
};

// The network layer's settings for this machine: its own address and the
// central endpoint of Logininfo/SerIpPort.ini.
NetworkConfig ConfigFor(const LocalIdentity& me);

}  // namespace quorlux
