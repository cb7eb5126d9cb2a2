#include "voice/file_audio_device.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorlux {

namespace {

int16_t Saturate(int v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

}  // namespace

bool FileAudioDevice::Start(AudioRings& rings, std::string& error) {
  if (running_) return true;
  if (!config_.inPath.empty()) {
    auto in = ReadWav(config_.inPath, kVoiceRate, error);
    if (!in) return false;
    input_ = std::move(*in);
  }
  if (!config_.outPath.empty() && !output_.Open(config_.outPath, kVoiceRate)) {
    error = "cannot write " + config_.outPath;
    return false;
  }
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  startUs_ = int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
  running_ = true;
  thread_ = std::thread([this, &rings] { Run(rings); });
  return true;
}

void FileAudioDevice::Stop() {
  if (!running_) return;
  running_ = false;
  thread_.join();
  output_.Close();
}

void FileAudioDevice::Run(AudioRings& rings) {
  // Like a real duplex device, each period hands over the input of the
  // period just past (the first hands over silence) and plays the next
  // one; the loudspeaker reaches the microphone one period later.
  constexpr int kPeriod = kDevicePeriodSamples;
  int16_t played[kPeriod];
  int16_t lastPlayed[kPeriod] = {};
  int16_t mic[kPeriod] = {};
  CapturedSample captured[kPeriod];
  std::size_t inPos = 0;
  TryRealtimePriority(20);
  int64_t start = startUs_;
  timespec next{static_cast<time_t>(start / 1000000), static_cast<long>(start % 1000000) * 1000};
  while (running_) {
    std::size_t got = rings.playback.Pop(played, kPeriod);
    for (std::size_t i = got; i < kPeriod; ++i) played[i] = 0;  // underflow plays silence
    for (int i = 0; i < kPeriod; ++i) captured[i] = {mic[i], played[i]};
    rings.capture.Push(captured, kPeriod);
    sem_post(&rings.ready);
    output_.Append(played, kPeriod);

    // What the microphone takes in during this period.
    for (int i = 0; i < kPeriod; ++i) {
      int v = 0;
      if (!input_.empty()) {
        v = input_[inPos];
        inPos = (inPos + 1) % input_.size();
      }
      if (config_.echoGain > 0) v += static_cast<int>(std::lround(lastPlayed[i] * config_.echoGain));
      mic[i] = Saturate(v);
    }
    std::copy(played, played + kPeriod, lastPlayed);

    next.tv_nsec += kPeriod * (1000000000L / kVoiceRate);
    if (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}

FileDeviceRequest FileDeviceFromEnvironment() {
  FileDeviceRequest r;
  auto env = [](const char* n) -> std::string {
    const char* v = std::getenv(n);
    return v ? v : "";
  };
  r.config.inPath = env("QUORLUX_AUDIO_IN");
  r.config.outPath = env("QUORLUX_AUDIO_OUT");
  r.wanted = !r.config.inPath.empty() || !r.config.outPath.empty();
  std::string db = env("QUORLUX_AUDIO_ECHO_DB");
  if (!db.empty()) {
    char* end = nullptr;
    double v = std::strtod(db.c_str(), &end);
    if (end && *end == '\0' && v <= 0 && v > -120) r.config.echoGain = std::pow(10.0, v / 20.0);
  }
  return r;
}

}  // namespace quorlux
