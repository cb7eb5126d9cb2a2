#include "voice/portaudio_device.h"

#include <portaudio.h>

#include <algorithm>
#include <iterator>

namespace quorlux {

namespace {

constexpr unsigned long kCallbackFrames = kDevicePeriodSamples;

// Runs on PortAudio's real-time thread.
int Callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
             PaStreamCallbackFlags, void* user) {
  auto& rings = *static_cast<AudioRings*>(user);
  auto* out = static_cast<int16_t*>(output);
  const auto* in = static_cast<const int16_t*>(input);
  std::size_t got = rings.playback.Pop(out, frames);
  for (std::size_t i = got; i < frames; ++i) out[i] = 0;
  CapturedSample pairs[kCallbackFrames * 4];
  for (unsigned long done = 0; done < frames;) {
    unsigned long n = std::min<unsigned long>(frames - done, std::size(pairs));
    for (unsigned long i = 0; i < n; ++i) pairs[i] = {in ? in[done + i] : int16_t{0}, out[done + i]};
    rings.capture.Push(pairs, n);
    done += n;
  }
  sem_post(&rings.ready);
  return paContinue;
}

}  // namespace

bool PortAudioDevice::Start(AudioRings& rings, std::string& error) {
  if (stream_) return true;
  if (Pa_Initialize() != paNoError) {
    error = "PortAudio cannot be initialised";
    return false;
  }
  initialised_ = true;
  PaDeviceIndex inDev = Pa_GetDefaultInputDevice();
  PaDeviceIndex outDev = Pa_GetDefaultOutputDevice();
  if (inDev == paNoDevice || outDev == paNoDevice) {
    error = "no sound device";
    Stop();
    return false;
  }
  PaStreamParameters in{inDev, 1, paInt16, Pa_GetDeviceInfo(inDev)->defaultLowInputLatency, nullptr};
  PaStreamParameters out{outDev, 1, paInt16, Pa_GetDeviceInfo(outDev)->defaultLowOutputLatency, nullptr};
  PaStream* s = nullptr;
  PaError e = Pa_OpenStream(&s, &in, &out, kVoiceRate, kCallbackFrames, paClipOff, Callback, &rings);
  if (e != paNoError) {
    error = std::string("the sound device refuses 16 kHz mono: ") + Pa_GetErrorText(e);
    Stop();
    return false;
  }
  stream_ = s;
  if ((e = Pa_StartStream(s)) != paNoError) {
    error = std::string("the sound device does not start: ") + Pa_GetErrorText(e);
    Stop();
    return false;
  }
  return true;
}

void PortAudioDevice::Stop() {
  if (stream_) {
    Pa_StopStream(static_cast<PaStream*>(stream_));
    Pa_CloseStream(static_cast<PaStream*>(stream_));
    stream_ = nullptr;
  }
  if (initialised_) {
    Pa_Terminate();
    initialised_ = false;
  }
}

}  // namespace quorlux
