// Seeds of the voice, WAV and skin targets (part of make_seeds).

#include "voice/audio_device.h"
#include "voice/capture_chain.h"
#include "voice/voice_settings.h"
#include "voice/wav_file.h"
#include "wire/voice_packet.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace quorlux::seeds {

namespace {

using Bytes = std::vector<uint8_t>;

// The same writer as make_seeds' Write: creates the folder first and writes the bytes in binary
// mode.
void Put(const fs::path& dir, const std::string& name, const Bytes& b) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A tone with a slow swell, loud enough for the voice detector.
std::vector<int16_t> Tone(int frames) {
  // The swell factor runs from 0.2 to 1.0, so the peak ranges from 1800 to 9000, always within
  // int16.
  std::vector<int16_t> s(std::size_t(frames) * kFrameSamples);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(9000 * std::sin(0.07 * double(i)) * (0.6 + 0.4 * std::sin(0.001 * double(i))));
  return s;
}

// One packet operation of the voice target, header left as built.
void PacketOp(Bytes& out, const Bytes& packet) {
  // Op 0x00 leaves bit 0x40 clear, so the voice target keeps the header exactly as built. The
  // length follows low byte first.
  out.push_back(0x00);
  out.push_back(static_cast<uint8_t>(packet.size()));
  out.push_back(static_cast<uint8_t>(packet.size() >> 8));
  out.insert(out.end(), packet.begin(), packet.end());
}

void VoiceSeeds(const fs::path& dir) {
  VoiceSettings settings;
  settings.vad = false;  // every frame is sent
  CaptureChain chain(settings);
  std::vector<int16_t> tone = Tone(12);
  std::vector<Bytes> frames;
  for (int f = 0; f < 12; ++f) {
    int16_t* frame = tone.data() + std::size_t(f) * kFrameSamples;
    int16_t silence[kFrameSamples] = {};
    chain.Clean(frame, silence);
    // The encoded bytes are used right away, before the chain encodes again.
    const std::vector<uint8_t>& e = chain.Encode(frame);
    // The timestamp advances by one frame of samples per packet, while the sequence number counts
    // frames.
    frames.push_back(MakeVoicePacket(VoicePacketKind::Frame, 20, uint32_t(f), uint32_t(f) * kFrameSamples,
                                     e.data(), e.size()));
  }
  // In order, one playback frame after each.
  Bytes inOrder{5};
  // The leading 5 is the concealment byte. An Open packet starts the stream before any frame.
  PacketOp(inOrder, MakeVoicePacket(VoicePacketKind::Open, 20, 0, 0));
  for (const Bytes& f : frames) {
    PacketOp(inOrder, f);
    // 0x80 asks for (0 & 15) + 1 = 1 playback frame.
    inOrder.push_back(0x80);
  }
  // 0x8F plays 16 more frames at the end.
  inOrder.push_back(0x8F);
  Put(dir, "in-order", inOrder);
  // Shuffled, a gap, a duplicate, then played out past the concealment.
  Bytes shuffled{3};
  // Frames 4, 8, 9 and 10 are missing, and frame 2 arrives twice.
  for (int i : {1, 0, 3, 2, 2, 6, 5, 11, 7}) PacketOp(shuffled, frames[std::size_t(i)]);
  // Two 0x8F ops play 32 frames, well past the 3 concealment frames set by the leading byte.
  shuffled.push_back(0x8F);
  shuffled.push_back(0x8F);
  PacketOp(shuffled, MakeVoicePacket(VoicePacketKind::Close, 20, 0, 0));
  Put(dir, "shuffled", shuffled);
}

void WavSeeds(const fs::path& dir) {
  fs::create_directories(dir);
  const std::string path = (dir / "tone").string();
  std::vector<int16_t> tone = Tone(2);
  WriteWav(path, tone, 16000);
  // A file with a chunk before "fmt " and an odd-sized chunk before "data".
  Bytes b;
  auto str = [&](std::string_view s) { b.insert(b.end(), s.begin(), s.end()); };
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto le16 = [&](uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  };
  str("RIFF");
  le32(0);
  str("WAVE");
  str("LIST");
  // The LIST chunk has an odd size of 3, so the zero pushed after "abc" pads it to an even length.
  le32(3);
  str("abc");
  b.push_back(0);
  str("fmt ");
  // An 18-byte fmt chunk: PCM format 1, mono, 16000 Hz, byte rate 32000 (16000 × 2), block align
  // 2, 16 bits, then two extra zero bytes.
  le32(18);
  le16(1);
  le16(1);
  le32(16000);
  le32(32000);
  le16(2);
  le16(16);
  le16(0);
  str("data");
  // Eight data bytes hold four samples: 0, 1000, 2000 and 3000.
  le32(8);
  for (int i = 0; i < 4; ++i) le16(static_cast<uint16_t>(i * 1000));
  Put(dir, "chunks", b);
}

void SkinSeeds(const fs::path& dir) {
  // 26 bytes of sizes and style, then the file (see fuzz_skin.cpp).
  auto skin = [](std::string_view ini, uint8_t style) {
    // The harness adds 1 to each size. For example, the top bitmap becomes 200 by 46, giving a
    // title height of 23, and the window becomes 639 by 479.
    const uint16_t sizes[] = {199, 45, 15, 99, 15, 99, 199, 15, 47, 15, 639, 479};
    Bytes b;
    for (uint16_t s : sizes) {
      b.push_back(static_cast<uint8_t>(s));
      b.push_back(static_cast<uint8_t>(s >> 8));
    }
    b.push_back(style);
    // The point byte 0x77 picks x = 7 × 639 / 15 = 298 and y = 7 × 479 / 15 = 223.
    b.push_back(0x77);
    b.insert(b.end(), ini.begin(), ini.end());
    return b;
  };
  // Style 0x0F sets resizable, both boxes and maximized. Two buttons with action 1 become maximize
  // and then restore, and the last button's image is an absolute Windows path.
  Put(dir, "frame",
      skin("[Personality]\r\nDialogBmp=back.bmp\r\nTop=top.bmp\r\nLeft=left.bmp\r\nRight=right.bmp\r\n"
           "Bottom=bottom.bmp\r\nTopTopHeight=30\r\nTopBotHeight=60\r\nLeftTopHeight=20\r\nLeftBotHeight=10\r\n"
           "RightTopHeight=20\r\nRightBotHeight=10\r\nBottomTopHeight=8\r\nBottomBotHeight=8\r\n"
           "ButtonCount=4\r\nButtonImgCount=3\r\nTextShift=24\r\nTextShiftVert=3\r\nUsesTran=1\r\n"
           "[Button0]\r\nButtonImage=close.bmp\r\nAction=0\r\nXCoord=20\r\nYCoord=4\r\n"
           "[Button1]\r\nButtonImage=max.bmp\r\nAction=1\r\nXCoord=38\r\nYCoord=4\r\n"
           "[Button2]\r\nButtonImage=restore.bmp\r\nAction=1\r\nXCoord=38\r\nYCoord=4\r\n"
           "[Button3]\r\nButtonImage=C:\\skins\\min.bmp\r\nAction=2\r\nXCoord=56\r\nYCoord=4\r\n"
           "[Colours]\r\nTitleText=255 255 255\r\nInactiveTitleText=128 128 128\r\nTransColor=255 0 255\r\n"
           "BarColor=207 207 207\r\nMenuColor=200 200 220\r\nButtonFace=1 2 3\r\n",
           0x0F));
  // Holds out-of-range values: a height of 500, a negative height, 99 buttons, an image count of
  // 0, action 7 and a huge coordinate. After reading, the harness still requires at most 16
  // buttons and an image count from 1 to 64.
  Put(dir, "keys", skin("[Personality]\nTop=t.bmp\nTopTopHeight=500\nTopBotHeight=-3\nButtonCount=99\n"
                        "ButtonImgCount=0\n[Button0]\nAction=7\nXCoord=100000000\n",
                        0x07));
}

}  // namespace

// Each target gets its own subfolder under the root.
void MediaSeeds(const fs::path& root) {
  VoiceSeeds(root / "voice");
  WavSeeds(root / "wav");
  SkinSeeds(root / "skin");
}

}  // namespace quorlux::seeds
