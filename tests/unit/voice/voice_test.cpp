// The voice core without a network: packet form checks, the rings, the
// saturating mix, WAV files, and the whole codec path (capture chain,
// jitter buffer, decoder) on a speech-like signal.

#include "../../e2e/voice_signal.h"
#include "../base/temp_dir.h"
#include "voice/capture_chain.h"
#include "voice/remote_voice.h"
#include "voice/spsc_ring.h"
#include "voice/wav_file.h"
#include "wire/voice_packet.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace quorlux;
using namespace quorlux::test;

// A Frame packet with a 40-byte payload and an Open packet with none must both parse, and the
// Frame's header fields must come back as they were built.
TEST(VoicePacketTest, WellFormedPacketsPassEverythingElseIsRefused) {
  uint8_t payload[40] = {1, 2, 3};
  auto frame = MakeVoicePacket(VoicePacketKind::Frame, 77, 5, 1600, payload, sizeof payload);
  auto h = ParseVoicePacket(frame.data(), frame.size());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->senderId, 77u);
  EXPECT_EQ(h->sequence, 5u);
  EXPECT_EQ(h->timestamp, 1600u);
  EXPECT_EQ(h->payloadLength, 40);

  auto open = MakeVoicePacket(VoicePacketKind::Open, 77, 0, 0);
  EXPECT_TRUE(ParseVoicePacket(open.data(), open.size()));

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // One byte over kMaxVoicePayload, so the "payload too long" case has a source buffer that long
  // to hand to MakeVoicePacket.
  std::vector<uint8_t> big(sizeof(VoicePacketHeader) + kMaxVoicePayload + 1, 0);
  // The cuts are made from the good frame: 15 bytes stands for a packet under the header size, and
  // dropping the last byte leaves the length field promising one more payload byte than arrives.
  std::vector<Case> bad = {
      {"shorter than the header", std::vector<uint8_t>(frame.begin(), frame.begin() + 15)},
      {"length says more than there is", std::vector<uint8_t>(frame.begin(), frame.end() - 1)},
      {"empty frame", MakeVoicePacket(VoicePacketKind::Frame, 77, 0, 0)},
      {"control with a payload", MakeVoicePacket(VoicePacketKind::Close, 77, 0, 0, payload, 1)},
      {"payload too long", MakeVoicePacket(VoicePacketKind::Frame, 77, 0, 0, big.data(), kMaxVoicePayload + 1)},
  };
  // Byte 0 is treated as the kind and byte 1 as the version; 9 and 2 are values the parser must
  // refuse.
  auto badKind = frame;
  badKind[0] = 9;
  bad.push_back({"unknown kind", badKind});
  auto badVersion = frame;
  badVersion[1] = 2;
  bad.push_back({"unknown version", badVersion});
  for (const Case& c : bad) EXPECT_FALSE(ParseVoicePacket(c.bytes.data(), c.bytes.size())) << c.what;
}

TEST(VoiceRingTest, WrapsKeepsOrderAndRefusesWhatDoesNotFit) {
  // The checks below rely on a capacity of 8, not 5.
  SpscRing<int16_t> ring(5);  // rounded up to 8
  EXPECT_EQ(ring.Capacity(), 8u);
  int16_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8] = {};
  EXPECT_EQ(ring.Push(in, 6), 6u);
  EXPECT_EQ(ring.Pop(out, 4), 4u);
  // After 6 pushed and 4 popped, 5 and 6 are still waiting, so only in[0..5] fit and 7 and 8 are
  // refused; the pop of 8 then reads across the wrap point and yields 5, 6, 1, 2, 3, 4, 5, 6.
  EXPECT_EQ(ring.Push(in, 8), 6u);  // 2 waiting + 6 = full
  EXPECT_EQ(ring.Available(), 8u);
  EXPECT_EQ(ring.Pop(out, 8), 8u);
  EXPECT_EQ((std::vector<int16_t>(out, out + 8)), (std::vector<int16_t>{5, 6, 1, 2, 3, 4, 5, 6}));
  // An empty ring yields nothing rather than stale values.
  EXPECT_EQ(ring.Pop(out, 1), 0u);
}

TEST(VoiceMixTest, LoudVoicesClipInsteadOfWrapping) {
  // The 32-bit sums are 40000, -40000 and 50; stored straight into int16, 40000 would wrap to
  // -25536, so SaturateMix must clamp to the int16 limits and leave 50 as it is.
  int16_t a[3] = {30000, -30000, 100}, b[3] = {10000, -10000, -50};
  int32_t sum[3] = {};
  MixInto(sum, a, 3);
  MixInto(sum, b, 3);
  int16_t out[3];
  SaturateMix(sum, out, 3);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32768);
  EXPECT_EQ(out[2], 50);
}

TEST(VoiceWavTest, WrittenFilesReadBackOtherFormatsAreRefused) {
  TempDirFixture dir;
  std::string path = dir.dir() + "/a.wav";
  // Both int16 extremes are included so that a sign or width error in the round trip shows up.
  std::vector<int16_t> s = {0, 1, -1, 32767, -32768};
  ASSERT_TRUE(WriteWav(path, s, 16000));
  std::string error;
  auto back = ReadWav(path, 16000, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(*back, s);
  // A file written at 16000 Hz is refused when 8000 is expected, and the error text must name the
  // required format.
  EXPECT_FALSE(ReadWav(path, 8000, error));
  EXPECT_NE(error.find("16-bit PCM mono"), std::string::npos);
  EXPECT_FALSE(ReadWav(dir.dir() + "/missing.wav", 16000, error));
}

// The codec path end to end, in one thread: what comes out of the decoder
// must still look like what went into the microphone.
TEST(VoiceCodecTest, SpeechSurvivesTheCaptureChainCodecAndJitterBuffer) {
  std::vector<int16_t> src = SpeechLikeSignal(4.0, 3);
  VoiceSettings settings;
  CaptureChain chain(settings);
  RemoteVoice remote(settings.concealFrames);
  std::vector<int16_t> received;
  // An all-zero frame handed to Clean beside each captured frame.
  int16_t silence[kFrameSamples] = {};
  int sent = 0, frames = 0;
  // Only decoder output from the second pass is collected into received.
  for (int pass = 0; pass < 2; ++pass) {  // the second pass runs on adapted state
    // frames keeps counting across both passes so the timestamps keep rising; a trailing partial
    // frame is skipped.
    for (std::size_t pos = 0; pos + kFrameSamples <= src.size(); pos += kFrameSamples, ++frames) {
      int16_t frame[kFrameSamples];
      std::copy(src.begin() + static_cast<long>(pos), src.begin() + static_cast<long>(pos + kFrameSamples), frame);
      // Frames that Clean rejects are neither encoded nor put into the jitter buffer.
      if (chain.Clean(frame, silence)) {
        const auto& bytes = chain.Encode(frame);
        ASSERT_LE(bytes.size(), kMaxVoicePayload);
        // The timestamp is in samples: frame n is stamped n * kFrameSamples, so a skipped frame
        // leaves a gap in the sequence that RemoteVoice sees.
        remote.Put(static_cast<uint32_t>(frames * kFrameSamples), bytes.data(), bytes.size());
        ++sent;
      }
      int16_t out[kFrameSamples] = {};
      // Next runs once per frame whether or not a packet arrived, acting as the playout clock.
      remote.Next(out);
      if (pass == 1) received.insert(received.end(), out, out + kFrameSamples);
    }
  }
  // Finds the lag at which the received audio best matches the source, and the correlation there.
  Alignment a = BestAlignment(received, 8000, 40000, src);
  std::printf("codec path: correlation %.3f at lag %zu, %d of %d frames sent\n", a.correlation, a.lag, sent, frames);
  EXPECT_GE(a.correlation, 0.8);
  EXPECT_LT(sent, frames);  // the pauses between words are not sent
}
