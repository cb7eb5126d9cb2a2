#pragma once
// 16-bit PCM mono WAV files at the voice rate, read whole (test and bot
// inputs are short) and written incrementally.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quorlux {

// The samples of a 16-bit PCM mono file of `rate` Hz; none, with `error`
// set, for anything else (other formats are refused, never resampled).
std::optional<std::vector<int16_t>> ReadWav(const std::string& path, int rate, std::string& error);

// Writes a whole file at once.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate);

// A WAV file that grows while it is written. The header's sizes are brought
// up to date every `Append`, so the file is valid even if the process dies.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter() { Close(); }
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const std::string& path, int rate);
  void Append(const int16_t* samples, std::size_t n);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

 private:
  void PatchSizes();
  std::FILE* file_ = nullptr;
  uint32_t dataBytes_ = 0;
};

}  // namespace quorlux
