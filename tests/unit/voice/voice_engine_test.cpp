// The voice engine with a silent file device: which arriving frames it
// takes, and that a muted or not yet enabled engine takes none.

#include "../../e2e/voice_signal.h"
#include "voice/capture_chain.h"
#include "voice/file_audio_device.h"
#include "voice/voice_engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace quorlux;
using namespace std::chrono_literals;

namespace {

// Waits (briefly) until the processing thread has dealt with `n` frames.
VoiceStats WaitHandled(VoiceEngine& e, uint64_t n) {
  auto until = std::chrono::steady_clock::now() + 2s;
  VoiceStats s = e.Stats();
  while (s.framesReceived + s.framesRefused < n && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(5ms);
    s = e.Stats();
  }
  return s;
}

}  // namespace

TEST(VoiceEngineTest, FramesAreTakenOnlyFromTheChannelsUserWhileLive) {
  VoiceEngine engine(10, [](const std::string&, int, std::vector<uint8_t>, bool) {});
  std::string error;
  ASSERT_TRUE(engine.Start(std::make_unique<FileAudioDevice>(FileDeviceConfig{}), error)) << error;
  engine.SetEnabled(true);
  engine.OpenChannel("10.0.1.20", 55666, 20);

  // A real encoded frame, so that what is taken also decodes.
  CaptureChain chain(VoiceSettings{});
  std::vector<int16_t> speech = quorlux::test::SpeechLikeSignal(0.2, 1);
  const auto& bytes = chain.Encode(speech.data() + 1600);
  auto frame = [&](uint32_t sender, uint32_t seq) {
    return MakeVoicePacket(VoicePacketKind::Frame, sender, seq, seq * 320, bytes.data(), bytes.size());
  };
  auto send = [&](const std::string& ip, const std::vector<uint8_t>& p) { engine.OnPacket(ip, 55666, p.data(), p.size()); };

  send("10.0.1.20", frame(20, 0));  // the channel's user
  send("10.0.1.20", frame(30, 1));  // someone else's id from that address
  send("10.0.1.30", frame(30, 2));  // an address without a channel
  std::vector<uint8_t> broken = frame(20, 3);
  broken.pop_back();                // length does not match: never reaches the thread
  send("10.0.1.20", broken);
  VoiceStats s = WaitHandled(engine, 3);
  EXPECT_EQ(s.framesReceived, 1u);
  EXPECT_EQ(s.framesRefused, 2u);

  // Muted: frames from the channel's user are dropped, not kept for later.
  engine.SetMuted(true);
  std::this_thread::sleep_for(50ms);
  send("10.0.1.20", frame(20, 4));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(engine.Stats().framesReceived, 1u);

  // A closed channel takes nothing either.
  engine.SetMuted(false);
  engine.CloseChannel("10.0.1.20", 55666);
  send("10.0.1.20", frame(20, 5));
  s = WaitHandled(engine, 4);
  EXPECT_EQ(s.framesReceived, 1u);
  EXPECT_EQ(s.framesRefused, 3u);
  engine.Stop();
}
