/*
 * Opens the machine's default input and output as one PortAudio duplex stream. Its callback pops
 * playback samples from the rings and zero-pads a short pop. It then pushes each microphone sample
 * paired with the sample sent out at the same moment, and posts the rings' semaphore. Start and
 * Stop share stream_ and initialised_, so every failure path in Start can call Stop to undo
 * exactly what was reached. ALSA and JACK messages go to the application log, set up once before
 * PortAudio is initialised.
 */
#include "voice/portaudio_device.h"

#include "base/log_file.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <portaudio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <mutex>

namespace quorlux {

namespace {

constexpr int kLibraryMessageLevel = 5;

// ALSA's error hook; any thread.
void AlsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  // vsnprintf truncates to the buffer, so an overlong library message is cut short rather than
  // overrunning it.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  std::string entry = std::string("ALSA ") + (file ? file : "") + ":" + std::to_string(line) + " (" +
                      (function ? function : "") + ") " + text;
  // A nonzero code appends ALSA's own text for it.
  if (err) entry += std::string(": ") + snd_strerror(err);
  AppLog().Write(entry, kLibraryMessageLevel);
}

void JackMessage(const char* text) { AppLog().Write(std::string("JACK ") + (text ? text : ""), kLibraryMessageLevel); }

constexpr unsigned long kCallbackFrames = kDevicePeriodSamples;

// Runs on PortAudio's real-time thread.
int Callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
             PaStreamCallbackFlags, void* user) {
  auto& rings = *static_cast<AudioRings*>(user);
  auto* out = static_cast<int16_t*>(output);
  const auto* in = static_cast<const int16_t*>(input);
  // When the playback ring runs short, Pop returns fewer than `frames`, and the rest is zeroed so
  // the device plays silence instead of stale buffer contents.
  std::size_t got = rings.playback.Pop(out, frames);
  for (std::size_t i = got; i < frames; ++i) out[i] = 0;
  // Fixed-size stack array, so the real-time thread never allocates; a larger `frames` is pushed
  // in several chunks of at most this size.
  CapturedSample pairs[kCallbackFrames * 4];
  for (unsigned long done = 0; done < frames;) {
    unsigned long n = std::min<unsigned long>(frames - done, std::size(pairs));
    // With no input buffer, the microphone side is recorded as zeros, while the played side still
    // carries what the speaker got.
    for (unsigned long i = 0; i < n; ++i) pairs[i] = {in ? in[done + i] : int16_t{0}, out[done + i]};
    // When the capture ring is full, Push keeps what fits and the remainder is lost.
    rings.capture.Push(pairs, n);
    done += n;
  }
  sem_post(&rings.ready);
  return paContinue;
}

}  // namespace

void RouteSoundLibraryMessagesToLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    snd_lib_error_set_handler(AlsaMessage);
    // PortAudio loads JACK's client library; its hooks are looked up rather
    // than linked, so a PortAudio built without JACK needs nothing more.
    // PortAudio sets its own error hook while it probes JACK; the info hook
    // stays ours.
    using Hook = void (*)(void (*)(const char*));
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
      if (auto set = reinterpret_cast<Hook>(dlsym(RTLD_DEFAULT, name))) set(JackMessage);
  });
}

bool PortAudioDevice::Start(AudioRings& rings, std::string& error) {
  // Already running: reported as success without opening a second stream.
  if (stream_) return true;
  RouteSoundLibraryMessagesToLog();
  if (Pa_Initialize() != paNoError) {
    error = "PortAudio cannot be initialised";
    return false;
  }
  // Set before any later step can fail, so Stop knows to call Pa_Terminate.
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
  // The rings are the callback's user data, so they must outlive the stream.
  PaError e = Pa_OpenStream(&s, &in, &out, kVoiceRate, kCallbackFrames, paClipOff, Callback, &rings);
  if (e != paNoError) {
    error = std::string("the sound device refuses 16 kHz mono: ") + Pa_GetErrorText(e);
    Stop();
    return false;
  }
  // Stored before starting, so Stop closes the stream when Pa_StartStream fails.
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
