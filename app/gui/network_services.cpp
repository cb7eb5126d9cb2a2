/*
 * Wires the network layer, the voice engine and the running copy together and drives them from the
 * Qt event loop. The constructor builds the network from ConfigFor, gives the voice engine a send
 * callback into the network, and routes received voice packets back to the engine. Start opens the
 * network, then the audio device, and installs socket notifiers on both wake-up fds plus
 * single-shot pop-up and transfer timers. Attach adds the board timer and starts the copy.
 * Handlers end in ScheduleTick, which re-arms the timers from the core's next deadlines, and
 * ShutdownNetwork stops everything once, guarded by shutDown_.
 */
#include "app/gui/network_services.h"

#include "app/gui/main_window.h"
#include "app/settings.h"
#include "base/log_file.h"
#include "transport/central_endpoint.h"
#include "lobby/gui/roster_panel.h"
#include "lobby/gui/roster_tree_widget.h"
#include "voice/file_audio_device.h"
#include "voice/portaudio_device.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

namespace quorlux {

// Central IP and port keep NetworkConfig's defaults when ReadCentralEndpoint yields nothing. The
// passphrase is read from settings on each call, so a changed one only reaches a network built
// afterwards.
NetworkConfig ConfigFor(const LocalIdentity& me) {
  NetworkConfig config;
  config.ownIp = me.ipText;
  if (auto central = ReadCentralEndpoint()) {
    config.centralIp = central->ip;
    config.centralPort = central->port;
  }
  config.passphrase = Settings().ClassroomPassphrase();
  return config;
}

// Declaration order matters: network_ and voiceEngine_ come before copy_, so both exist when copy_
// is built from them. The lambdas capture this and touch network_ or voiceEngine_ only later, when
// packets flow.
NetworkServices::NetworkServices(LocalIdentity& me, QtUiPort& ui, std::unique_ptr<VolumeMixer> mixer)
    : ui_(ui),
      network_(ConfigFor(me)),
      voiceEngine_(me.userId,
                   [this](const std::string& ip, int port, std::vector<uint8_t> packet, bool reliable) {
                     network_.SendVoice(ip, port, std::move(packet), reliable);
                   }),
      copy_(me, network_, ui, ui, clock_, [this] { return network_.Running(); }),
      mixer_(std::move(mixer)) {
  // Done in the body, after copy_ is fully constructed.
  copy_.AttachVoice(voiceEngine_);
  // Incoming voice packets bypass the copy and go straight to the engine.
  network_.SetVoiceReceiver([this](const std::string& ip, uint16_t port, const uint8_t* d, std::size_t n) {
    voiceEngine_.OnPacket(ip, port, d, n);
  });
}

// Voice stops first because its send callback targets network_. network_ is stopped here only if
// ShutdownNetwork has not already stopped it.
NetworkServices::~NetworkServices() {
  voiceEngine_.Stop();
  if (!shutDown_) network_.Stop();
}

// Returns false only when the network fails. A failed audio device is logged at level 2 and Start
// still returns true, so the program runs without voice.
bool NetworkServices::Start(std::string& error) {
  if (!network_.Start(error)) return false;
  // The sound device: files when QUORLUX_AUDIO_IN / QUORLUX_AUDIO_OUT name
  // them, else the machine's default devices. Without one the program runs
  // on without voice.
  FileDeviceRequest files = FileDeviceFromEnvironment();
  std::unique_ptr<AudioDevice> device;
  if (files.wanted)
    device = std::make_unique<FileAudioDevice>(files.config);
  else
    device = std::make_unique<PortAudioDevice>();
  std::string voiceError;
  if (!voiceEngine_.Start(std::move(device), voiceError)) AppLog().Write("语音设备打开失败: " + voiceError, 2);
  // When the voice engine's wake fd turns readable, its output is pumped through the copy's voice
  // service and the timers are re-armed.
  voiceNotifier_ = new QSocketNotifier(voiceEngine_.WakeFd(), QSocketNotifier::Read, this);
  connect(voiceNotifier_, &QSocketNotifier::activated, this, [this] {
    copy_.voice()->PumpEngine();
    ScheduleTick();
  });
  // All network events are handled in Pump, on the GUI thread.
  notifier_ = new QSocketNotifier(network_.WakeFd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Pump(); });
  // Single-shot: each timeout runs one tick, then ScheduleTick computes the next delay, so nothing
  // fires on a fixed period.
  popupTimer_ = new QTimer(this);
  popupTimer_->setSingleShot(true);
  connect(popupTimer_, &QTimer::timeout, this, [this] {
    copy_.popups().Tick();
    ScheduleTick();
  });
  transferTimer_ = new QTimer(this);
  transferTimer_->setSingleShot(true);
  connect(transferTimer_, &QTimer::timeout, this, [this] {
    copy_.files().Tick();
    ScheduleTick();
  });
  return true;
}

// Must follow Start, because ScheduleTick returns early while popupTimer_ is still null. Until
// then the board timer created here is never armed.
void NetworkServices::Attach(MainWindow& window) {
  MainWindow* w = &window;
  // Pictures of fellow members: a marker while one arrives, then the board.
  BoardObservers observers;
  observers.pictureComing = [w] { w->CanvasView()->ShowArrivalMarker(); };
  observers.pictureArrived = [w](const std::string&, uint32_t, int64_t, uint8_t) {
    w->CanvasView()->HideArrivalMarker();
  };
  copy_.AttachBoard(w->Canvas(), w->Pictures(), std::move(observers));
  copy_.AttachChat(w->Chat());
  // The board sync watches the group and the own slot; it says when its
  // next work is due (every few hundred milliseconds while the user draws,
  // every few seconds on an idle board).
  boardTimer_ = new QTimer(this);
  boardTimer_->setSingleShot(true);
  // TickBoard runs inside a record batch, so any OK-only boxes it raises are shown only after
  // EndRecordBatch.
  connect(boardTimer_, &QTimer::timeout, this, [this] {
    // The session may hand on records it held for an identity check here:
    // their message boxes wait as in a batch of network events.
    ui_.BeginRecordBatch();
    copy_.TickBoard();
    ui_.EndRecordBatch();
    ScheduleTick();
  });
  // A new offer may bring the transfer tick forward, hence the re-arm.
  window.SetSendFile([this] {
    copy_.files().OfferFile();
    ScheduleTick();
  });
  // The copy starts only once board and chat are attached. The following ScheduleTick arms the
  // board timer for the first time.
  copy_.Start();
  ScheduleTick();
}

void NetworkServices::AttachVoice(RosterPanel& panel) {
  panel.SetVoiceToggle([this](bool open) { copy_.voice()->SetVoiceOpen(open); });
  RosterTreeWidget* tree = panel.Tree();
  // The hook holds a raw pointer, so the tree must outlive any call of speakingChanged.
  copy_.voice()->Hooks().speakingChanged = [tree](uint32_t id, bool speaking) { tree->SetSpeaking(id, speaking); };
}

void NetworkServices::AttachPins(RosterPanel& panel) {
  Session& session = copy_.session();
  // session is captured by reference: these callbacks need the copy's session to outlive the
  // panel's use of them.
  panel.SetKeyPins([&session](uint32_t id) { return session.Pins().Find(id).has_value(); },
                   [this, &session](uint32_t id) {
                     // No notice is added when ForgetPin returns false.
                     if (!session.ForgetPin(id)) return;
                     // A listed user by his name; a refused one (not listed) by his id.
                     const FriendNode* f = copy_.roster().FindFriend(id);
                     // The id is printed as signed 32-bit: an id of 4294967295 shows as -1.
                     const std::string who = f ? f->name : std::to_string(static_cast<int32_t>(id));
                     copy_.roster().AddNotice("已忘记用户 " + who + " 的密钥");
                   });
}

// Drains every queued event in one batch, and the board tick runs in the same batch after them.
// Boxes raised anywhere in it wait for EndRecordBatch.
void NetworkServices::Pump() {
  ui_.BeginRecordBatch();
  for (const NetEvent& e : network_.TakeEvents()) copy_.OnNetEvent(e);
  copy_.TickBoard();
  ui_.EndRecordBatch();
  ScheduleTick();
}

void NetworkServices::ScheduleTick() {
  // Returns early before Start has created the timers.
  if (!popupTimer_) return;
  if (boardTimer_ && !shutDown_)
    boardTimer_->start(static_cast<int>(std::clamp<int64_t>(copy_.MsUntilBoardTick(), 0, 60000)));
  if (auto left = copy_.popups().MsUntilNextDeadline())
    popupTimer_->start(static_cast<int>(std::min<int64_t>(*left + 1, 24 * 3600 * 1000)));
  else
    popupTimer_->stop();
  // With no pending transfer tick the timer is stopped. Otherwise the delay is clamped to 0
  // ms..one day.
  if (auto left = copy_.files().MsUntilNextTick())
    transferTimer_->start(static_cast<int>(std::clamp<int64_t>(*left, 0, 24 * 3600 * 1000)));
  else
    transferTimer_->stop();
}

void NetworkServices::ShutdownNetwork() {
  // Repeated calls do nothing.
  if (shutDown_) return;
  shutDown_ = true;
  // Logout goes out before the central link closes and the network stops, while the sockets still
  // work.
  copy_.BroadcastLogout();
  network_.CloseCentral();
  voiceEngine_.Stop();
  // Each notifier is disabled after its source stops, so a late wake-up never reaches the pumps.
  // The pop-up and transfer timers are left running.
  if (voiceNotifier_) voiceNotifier_->setEnabled(false);
  network_.Stop();
  if (notifier_) notifier_->setEnabled(false);
  if (boardTimer_) boardTimer_->stop();
}

}  // namespace quorlux
