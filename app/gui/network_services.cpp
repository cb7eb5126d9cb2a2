#include "app/gui/network_services.h"

#include "app/gui/main_window.h"
#include "base/log_file.h"
#include "net/central_endpoint.h"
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

NetworkServices::NetworkServices(LocalIdentity& me, UiPort& ui, std::unique_ptr<VolumeMixer> mixer)
    : network_(ConfigFor(me)),
      core_(me, network_, ui, clock_),
      drawing_(core_.roster(), core_.groups(), network_, [this] { return network_.Running(); }),
      chat_(core_.roster(), core_.groups(), network_, [this] { return network_.Running(); }),
      mixer_(std::move(mixer)) {}

NetworkServices::~NetworkServices() {
  if (!shutDown_) network_.Stop();
}

bool NetworkServices::Start(std::string& error) {
  if (!network_.Start(error)) return false;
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
  window.SetSendFile([this] {
    core_.files().OfferFile();
    ScheduleTick();
  });
  core_.Start();
  ScheduleTick();
}

void NetworkServices::Pump() {
  for (const NetEvent& e : network_.TakeEvents()) core_.OnNetEvent(e);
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
  network_.Stop();
  if (notifier_) notifier_->setEnabled(false);
  if (boardTimer_) boardTimer_->stop();
}

}  // namespace quorlux
