// WAV files as the file sound device and the bots read them: the input is
// the file. Accepted samples never come from outside the file, and what the
// writer makes of them reads back the same.

#include "voice/wav_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "fuzz-wav-" + std::to_string(getpid()) + ".wav";
  static const std::string again = "fuzz-wav-" + std::to_string(getpid()) + "-again.wav";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  for (int rate : {16000, 8000}) {
    std::string error;
    std::optional<std::vector<int16_t>> samples = quorlux::ReadWav(path, rate, error);
    if (!samples) {
      if (error.empty()) std::abort();
      continue;
    }
    // A header of 12 + 8 + 16 + 8 bytes at least comes before the samples.
    if (size < 44 || samples->size() > (size - 44) / 2) std::abort();
    if (!quorlux::WriteWav(again, *samples, rate)) std::abort();
    std::string error2;
    std::optional<std::vector<int16_t>> back = quorlux::ReadWav(again, rate, error2);
    if (!back || *back != *samples) std::abort();
  }
  std::remove(path.c_str());
  std::remove(again.c_str());
  return 0;
}
