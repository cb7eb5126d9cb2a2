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
  // one; the loudspeaker reaches the microphone `echoDelayMs` later, as
  // counted in the captured stream (at least one period: what is played now
  // is heard in the period captured next, handed over a period later).
  constexpr int kPeriod = kDevicePeriodSamples;
  int16_t played[kPeriod];
  int16_t mic[kPeriod] = {};
  const std::size_t delay = static_cast<std::size_t>(
      std::clamp(config_.echoDelayMs, 10, 500) * kVoiceRate / 1000);
  // Played samples by their time, long enough for the delay (allocated
  // before the clock starts).
  std::vector<int16_t> line(delay + kPeriod, 0);
  std::size_t playedPos = 0;  // samples played so far
  // Butterworth low-pass (bilinear transform), direct form I.
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  if (config_.echoLowPassHz > 0 && config_.echoLowPassHz < kVoiceRate / 2) {
    double k = std::tan(M_PI * config_.echoLowPassHz / kVoiceRate), q = std::sqrt(0.5);
    double norm = 1 / (1 + k / q + k * k);
    b0 = k * k * norm;
    b1 = 2 * b0;
    b2 = b0;
    a1 = 2 * (k * k - 1) * norm;
    a2 = (1 - k / q + k * k) * norm;
  }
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

    for (int i = 0; i < kPeriod; ++i) line[(playedPos + static_cast<std::size_t>(i)) % line.size()] = played[i];
    playedPos += kPeriod;

    // What the microphone takes in during this period: it starts at
    // sample `playedPos` of the device's clock.
    for (int i = 0; i < kPeriod; ++i) {
      int v = 0;
      if (!input_.empty()) {
        v = input_[inPos];
        inPos = (inPos + 1) % input_.size();
      }
      if (config_.echoGain > 0) {
        std::size_t at = playedPos + static_cast<std::size_t>(i);
        double x = at >= delay ? line[(at - delay) % line.size()] : 0;
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        v += static_cast<int>(std::lround(y * config_.echoGain));
      }
      mic[i] = Saturate(v);
    }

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
  std::string delay = env("QUORLUX_AUDIO_ECHO_DELAY_MS");
  if (!delay.empty()) r.config.echoDelayMs = std::clamp(std::atoi(delay.c_str()), 10, 500);
  std::string lowPass = env("QUORLUX_AUDIO_ECHO_LOWPASS_HZ");
  if (!lowPass.empty()) {
    double hz = std::atof(lowPass.c_str());
    if (hz > 0 && hz < kVoiceRate / 2) r.config.echoLowPassHz = hz;
  }
  return r;
}

}  // namespace quorlux
