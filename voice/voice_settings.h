#pragma once
// How the voice path is tuned. Defaults are the program's; tests switch
// single stages off to measure what each one does.

namespace quorlux {

struct VoiceSettings {
  int complexity = 8;     // Speex encoder complexity
  float quality = 8;      // Speex VBR quality (0-10); about 24 kbit/s of speech at 8
  bool vbr = true;
  bool vad = true;        // preprocessor voice detection; silent frames are not sent
  bool denoise = true;
  bool agc = true;
  bool echoCancel = true;
  int echoTailMs = 128;   // echo canceller filter length
  // Residual echo suppression of the preprocessor (dB, negative): with the
  // far end alone, and while the local user talks too.
  int echoSuppressDb = -60;
  int echoSuppressActiveDb = -45;
  int hangoverFrames = 15;  // frames still sent after the voice detector falls silent (300 ms)
  int concealFrames = 5;    // lost frames filled by the decoder's concealment, then silence
  int speakingMs = 300;     // the speaking mark stays this long after the last frame
};

}  // namespace quorlux
