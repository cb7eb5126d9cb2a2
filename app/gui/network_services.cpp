#include "app/gui/network_services.h"

#include "app/gui/main_window.h"
#include "base/log_file.h"
#include "transport/central_endpoint.h"
#include "lobby/gui/roster_panel.h"
#include "lobby/gui/roster_tree_widget.h"
#include "voice/file_audio_device.h"
#include "voice/portaudio_device.h"
#include "wire/record.h"

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>

namespace quorlux {

NetworkConfig ConfigFor(const LocalIdentity& me) {
  NetworkConfig config;
  config.ownIp = me.ipText;
  if (auto central = ReadCentralEndpoint()) {
    config.centralIp = central->ip;
    config.centralPort = central->port;
  }
  return config;
}

NetworkServices::NetworkServices(LocalIdentity& me, QtUiPort& ui, std::unique_ptr<VolumeMixer> mixer)
    : ui_(ui),
      network_(ConfigFor(me)),
      core_(me, network_, ui, clock_),
      voiceEngine_(me.userId,
                   [this](const std::string& ip, int port, std::vector<uint8_t> packet, bool reliable) {
                     network_.SendVoice(ip, port, std::move(packet), reliable);
                   }),
      voice_(core_, network_, voiceEngine_),
      drawing_(core_.roster(), core_.groups(), network_, [this] { return network_.Running(); }),
      chat_(core_.roster(), core_.groups(), network_, [this] { return network_.Running(); }),
      pictures_(core_.roster(), core_.files()),
      mixer_(std::move(mixer)) {
  network_.SetVoiceReceiver([this](const std::string& ip, uint16_t port, const uint8_t* d, std::size_t n) {
    voiceEngine_.OnPacket(ip, port, d, n);
  });
}

NetworkServices::~NetworkServices() {
  voiceEngine_.Stop();
  if (!shutDown_) network_.Stop();
}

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
  voiceNotifier_ = new QSocketNotifier(voiceEngine_.WakeFd(), QSocketNotifier::Read, this);
  connect(voiceNotifier_, &QSocketNotifier::activated, this, [this] {
    voice_.PumpEngine();
    ScheduleTick();
  });
  notifier_ = new QSocketNotifier(network_.WakeFd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Pump(); });
  popupTimer_ = new QTimer(this);
  popupTimer_->setSingleShot(true);
  connect(popupTimer_, &QTimer::timeout, this, [this] {
    core_.popups().Tick();
    ScheduleTick();
  });
  transferTimer_ = new QTimer(this);
  transferTimer_->setSingleShot(true);
  connect(transferTimer_, &QTimer::timeout, this, [this] {
    core_.files().Tick();
    ScheduleTick();
  });
  return true;
}

void NetworkServices::Attach(MainWindow& window) {
  MainWindow* w = &window;
  core_.roster().Hooks().addDrawerSlot = [w](uint32_t) { w->Canvas().AddDrawerSlot(); };
  board_ = std::make_unique<BoardSync>(w->Canvas(), drawing_);
  core_.receiveHooks().drawing = [this, w](const uint8_t* d, std::size_t n, const RecordSource&) {
    if (!board_->HandleRecord(d, n, clock_.NowMs())) w->Canvas().HandleRecord(d, n);
  };
  // The board sync watches the group and the own slot; its work is due at
  // most every few hundred milliseconds and costs nothing when idle.
  boardTimer_ = new QTimer(this);
  connect(boardTimer_, &QTimer::timeout, this, [this] { board_->Tick(clock_.NowMs()); });
  boardTimer_->start(static_cast<int>(BoardSync::Timing{}.checkMs));
  core_.receiveHooks().chat = [w](const uint8_t* d, std::size_t n, const RecordSource&) {
    if (auto r = ReadRecord<ChatRecord>(d, n)) w->Chat().ShowPeerChatLine(*r);
  };
  // Pictures of fellow members: a marker while one arrives, then the board.
  core_.files().Hooks().arrivalMarker = [w] { w->CanvasView()->ShowArrivalMarker(); };
  core_.files().Hooks().pictureArrived = [w](const std::string& path, uint32_t sender, int64_t number,
                                             uint8_t display, uint32_t clock) {
    w->CanvasView()->HideArrivalMarker();
    w->Pictures().OnPictureArrived(path, sender, number, display, clock);
  };
  window.SetSendFile([this] {
    core_.files().OfferFile();
    ScheduleTick();
  });
  core_.Start();
  ScheduleTick();
}

void NetworkServices::AttachVoice(RosterPanel& panel) {
  panel.SetVoiceToggle([this](bool open) { voice_.SetVoiceOpen(open); });
  RosterTreeWidget* tree = panel.Tree();
  voice_.Hooks().speakingChanged = [tree](uint32_t id, bool speaking) { tree->SetSpeaking(id, speaking); };
}

void NetworkServices::Pump() {
  ui_.BeginRecordBatch();
  for (const NetEvent& e : network_.TakeEvents()) core_.OnNetEvent(e);
  ui_.EndRecordBatch();
  if (board_) board_->Tick(clock_.NowMs());
  ScheduleTick();
}

void NetworkServices::ScheduleTick() {
  if (!popupTimer_) return;
  if (auto left = core_.popups().MsUntilNextDeadline())
    popupTimer_->start(static_cast<int>(std::min<int64_t>(*left + 1, 24 * 3600 * 1000)));
  else
    popupTimer_->stop();
  if (auto left = core_.files().MsUntilNextTick())
    transferTimer_->start(static_cast<int>(std::clamp<int64_t>(*left, 0, 24 * 3600 * 1000)));
  else
    transferTimer_->stop();
}

void NetworkServices::ShutdownNetwork() {
  if (shutDown_) return;
  shutDown_ = true;
  core_.BroadcastLogout();
  network_.CloseCentral();
  voiceEngine_.Stop();
  if (voiceNotifier_) voiceNotifier_->setEnabled(false);
  network_.Stop();
  if (notifier_) notifier_->setEnabled(false);
  if (boardTimer_) boardTimer_->stop();
}

}  // namespace quorlux
