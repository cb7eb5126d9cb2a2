/*
 * Reads and writes 16-bit PCM mono WAV files. ReadWav loads the whole file, checks the RIFF and
 * WAVE tags, then walks the chunks: a fmt chunk must describe PCM mono at the requested rate with
 * 16 bits, and the first data chunk after it becomes the samples. WavWriter writes a header with
 * zero sizes on Open, appends samples at the end of the file, and rewrites the two size fields
 * after each append and on Close.
 */
#include "voice/wav_file.h"

#include <cstring>

namespace quorlux {

namespace {

struct WavHeader {
  char riff[4];
  uint32_t riffSize;
  char wave[4];
  char fmt[4];
  uint32_t fmtSize;
  uint16_t format;
  uint16_t channels;
  uint32_t rate;
  uint32_t byteRate;
  uint16_t blockAlign;
  uint16_t bits;
  char data[4];
  uint32_t dataSize;
};
// The header is written raw and patched at fixed offsets (riffSize at 4, dataSize at 40), so it
// must be exactly 44 bytes with no padding.
static_assert(sizeof(WavHeader) == 44);

WavHeader MakeHeader(int rate, uint32_t dataBytes) {
  WavHeader h{};
  std::memcpy(h.riff, "RIFF", 4);
  // riffSize counts everything after its own field: the 36 remaining header bytes plus the data,
  // e.g. 1000 data bytes give 1036.
  h.riffSize = 36 + dataBytes;
  std::memcpy(h.wave, "WAVE", 4);
  std::memcpy(h.fmt, "fmt ", 4);
  h.fmtSize = 16;
  h.format = 1;
  h.channels = 1;
  h.rate = static_cast<uint32_t>(rate);
  h.byteRate = static_cast<uint32_t>(rate) * 2;
  h.blockAlign = 2;
  h.bits = 16;
  std::memcpy(h.data, "data", 4);
  h.dataSize = dataBytes;
  return h;
}

// Assembles little-endian values byte by byte, so the result does not depend on the host's byte
// order; the top byte is widened first so shifting it by 24 cannot overflow an int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

std::optional<std::vector<int16_t>> ReadWav(const std::string& path, int rate, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  // Anything shorter than the 12-byte RIFF/WAVE preamble, or with other tags there, is refused
  // before any chunk is read.
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) || std::memcmp(bytes.data() + 8, "WAVE", 4)) {
    error = path + " is not a WAV file";
    return std::nullopt;
  }
  bool fmtOk = false;
  for (std::size_t pos = 12; pos + 8 <= bytes.size();) {
    uint32_t size = Le32(&bytes[pos + 4]);
    const uint8_t* body = &bytes[pos + 8];
    std::size_t avail = bytes.size() - pos - 8;
    if (!std::memcmp(&bytes[pos], "fmt ", 4)) {
      // A fmt chunk shorter than 16 bytes, or cut off by the end of the file, stops the walk and
      // ends in the no-usable-chunks error.
      if (size < 16 || avail < 16) break;
      // Offsets within the fmt body: 0 format (1 is PCM), 2 channels, 4 sample rate, 14 bits per
      // sample.
      fmtOk = Le16(body) == 1 && Le16(body + 2) == 1 && Le32(body + 4) == static_cast<uint32_t>(rate) &&
              Le16(body + 14) == 16;
      if (!fmtOk) {
        error = path + ": only 16-bit PCM mono at " + std::to_string(rate) + " Hz is accepted";
        return std::nullopt;
      }
    } else if (!std::memcmp(&bytes[pos], "data", 4)) {
      // A data chunk seen before any accepted fmt chunk stops the walk.
      if (!fmtOk) break;
      // A declared size larger than the bytes present is clipped to what is there, and an odd last
      // byte is dropped: size 1001 with 1001 bytes available gives 500 samples.
      std::size_t n = std::min<std::size_t>(size, avail) / 2;
      std::vector<int16_t> out(n);
      for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(Le16(body + 2 * i));
      return out;
    }
    // Chunks are padded to an even length, so an odd size skips one extra byte: a chunk of size 5
    // advances pos by 14.
    pos += 8 + static_cast<std::size_t>(size) + (size & 1);
  }
  error = path + " has no usable fmt and data chunks";
  return std::nullopt;
}

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate) {
  WavWriter w;
  if (!w.Open(path, rate)) return false;
  w.Append(samples.data(), samples.size());
  w.Close();
  return true;
}

bool WavWriter::Open(const std::string& path, int rate) {
  // Any file already open is closed first, which also patches its sizes.
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  dataBytes_ = 0;
  WavHeader h = MakeHeader(rate, 0);
  std::fwrite(&h, sizeof h, 1, file_);
  return true;
}

void WavWriter::Append(const int16_t* samples, std::size_t n) {
  if (!file_ || n == 0) return;
  // PatchSizes leaves the file position inside the header, so each append seeks back to the end
  // first.
  std::fseek(file_, 0, SEEK_END);
  std::fwrite(samples, 2, n, file_);
  dataBytes_ += static_cast<uint32_t>(n * 2);
  PatchSizes();
}

// Only the two size fields are rewritten, then the file is flushed so the header on disk matches
// the data written so far.
void WavWriter::PatchSizes() {
  uint32_t riff = 36 + dataBytes_;
  std::fseek(file_, 4, SEEK_SET);
  std::fwrite(&riff, 4, 1, file_);
  std::fseek(file_, 40, SEEK_SET);
  std::fwrite(&dataBytes_, 4, 1, file_);
  std::fflush(file_);
}

void WavWriter::Close() {
  if (!file_) return;
  PatchSizes();
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace quorlux
