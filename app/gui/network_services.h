#pragma once
// The program's services on the real network: the ENet layer, the running
// copy built on it (app/running_copy.h) and the voice engine.
// Network events arrive on the GUI thread through a socket notifier on the
// network's wake-up fd; nothing polls. The pop-ups' display times and the
// file transfers' one-second ticks run on single-shot timers that are
// re-armed after every core call that can move them.

#include "app/gui/app_services.h"
#include "app/gui/qt_ui_port.h"
#include "app/running_copy.h"
#include "app/startup.h"
#include "base/clock.h"
#include "transport/enet_network.h"
#include "voice/voice_engine.h"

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
  // The panel's "忘记此用户的密钥" reaches the session's pinned keys.
  void AttachPins(RosterPanel& panel);
  // Re-arms the pop-up and transfer timers from the core's schedule. Call
  // after any core call made outside this class that may have changed it.
  void ScheduleTick();

  DrawingLink& Drawing() override { return copy_.drawingLink(); }
  ChatLink& Chat() override { return copy_.chatLink(); }
  PictureLink& Pictures() override { return copy_.pictureLink(); }
  VolumeMixer& Mixer() override { return *mixer_; }
  void ShutdownNetwork() override;
  BoardSync* Board() override { return copy_.boardSync(); }

  RunningCopy& Copy() { return copy_; }

 private:
  void Pump();
  QtUiPort& ui_;
  SteadyClock clock_;
  EnetNetwork network_;
  VoiceEngine voiceEngine_;  // before the copy, whose voice service uses it
  RunningCopy copy_;
  QSocketNotifier* voiceNotifier_ = nullptr;
  std::unique_ptr<VolumeMixer> mixer_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* popupTimer_ = nullptr;
  QTimer* transferTimer_ = nullptr;
  QTimer* boardTimer_ = nullptr;  // the board sync's duties
  bool shutDown_ = false;
};

// The network layer's settings for this machine: its own address and the
// central endpoint of Logininfo/SerIpPort.ini.
NetworkConfig ConfigFor(const LocalIdentity& me);

}  // namespace quorlux
