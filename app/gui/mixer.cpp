/*
 * Opens the default ALSA card's "Master" playback element and wraps it as a VolumeMixer that
 * converts the element's raw range to percentages. If ALSA is not built in, or any step of opening
 * fails, it logs once and returns an in-memory MemoryMixer instead. AlsaMixer owns the handle and
 * closes it when destroyed.
 */
#include "app/gui/mixer.h"

#include "base/log_file.h"

#include <algorithm>

#if QUORLUX_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace quorlux {

#if QUORLUX_HAVE_ALSA
namespace {

class AlsaMixer final : public VolumeMixer {
 public:
  AlsaMixer(snd_mixer_t* handle, snd_mixer_elem_t* elem) : handle_(handle), elem_(elem) {
    snd_mixer_selem_get_playback_volume_range(elem_, &min_, &max_);
  }
  ~AlsaMixer() override { snd_mixer_close(handle_); }

  int Volume() const override {
    snd_mixer_handle_events(handle_);
    long v = 0;
    // Reads only the front-left channel. A failed read or an empty range gives 0. For example, a
    // range of 0..64 with a raw value of 32 gives 50.
    if (snd_mixer_selem_get_playback_volume(elem_, SND_MIXER_SCHN_FRONT_LEFT, &v) < 0 || max_ <= min_) return 0;
    return static_cast<int>((v - min_) * 100 / (max_ - min_));
  }
  void SetVolume(int percent) override {
    percent = std::clamp(percent, 0, 100);
    // Integer division truncates. With a range of 0..64, 50% sets a raw value of 32 on every
    // channel.
    snd_mixer_selem_set_playback_volume_all(elem_, min_ + (max_ - min_) * percent / 100);
  }
  bool Muted() const override {
    // An element without a playback switch always reads as unmuted, and SetMuted has no effect on
    // it.
    if (!snd_mixer_selem_has_playback_switch(elem_)) return false;
    int on = 1;
    snd_mixer_selem_get_playback_switch(elem_, SND_MIXER_SCHN_FRONT_LEFT, &on);
    return on == 0;
  }
  void SetMuted(bool muted) override {
    if (snd_mixer_selem_has_playback_switch(elem_)) snd_mixer_selem_set_playback_switch_all(elem_, muted ? 0 : 1);
  }

 private:
  snd_mixer_t* handle_;
  snd_mixer_elem_t* elem_;
  long min_ = 0, max_ = 0;
};

}  // namespace
#endif

std::unique_ptr<VolumeMixer> OpenSystemMixer() {
#if QUORLUX_HAVE_ALSA
  snd_mixer_t* handle = nullptr;
  if (snd_mixer_open(&handle, 0) == 0) {
    if (snd_mixer_attach(handle, "default") == 0 && snd_mixer_selem_register(handle, nullptr, nullptr) == 0 &&
        snd_mixer_load(handle) == 0) {
      snd_mixer_selem_id_t* sid = nullptr;
      snd_mixer_selem_id_alloca(&sid);
      snd_mixer_selem_id_set_index(sid, 0);
      snd_mixer_selem_id_set_name(sid, "Master");
      if (snd_mixer_elem_t* elem = snd_mixer_find_selem(handle, sid))
        return std::make_unique<AlsaMixer>(handle, elem);
    }
    // Any failure after the open closes the handle here, because AlsaMixer takes ownership only on
    // success.
    snd_mixer_close(handle);
  }
  AppLog().Write("没有音量控制设备", 4);
#endif
  return std::make_unique<MemoryMixer>();
}

}  // namespace quorlux
