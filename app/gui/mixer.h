#pragma once
// Speaker volume and mute. The ALSA mixer works on the default card's
// "Master" playback element; a machine without one reads volume 0 and
// ignores changes. MemoryMixer serves tests.

#include <memory>

namespace quorlux {

class VolumeMixer {
 public:
  virtual ~VolumeMixer() = default;
  virtual int Volume() const = 0;  // 0..100
  virtual void SetVolume(int percent) = 0;
  virtual bool Muted() const = 0;
  virtual void SetMuted(bool muted) = 0;
};

class MemoryMixer final : public VolumeMixer {
 public:
  int Volume() const override { return volume_; }
  void SetVolume(int v) override { volume_ = v; }
  bool Muted() const override { return muted_; }
  void SetMuted(bool m) override { muted_ = m; }

 private:
  int volume_ = 0;
  bool muted_ = false;
};

// The ALSA "Master" element, or a silent stand-in when there is none.
std::unique_ptr<VolumeMixer> OpenSystemMixer();

}  // namespace quorlux
