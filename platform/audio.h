#pragma once
// Sound: clips read from WAV files, sound sources that play them, and the audio service that hands the
// plays to the output device. Headless runs have no device: a play is traced ("sound") and counted.

#include "platform/assets.h"
#include "platform/scene.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

// A sound clip: 16-bit PCM samples, interleaved by channel.
struct AudioClip {
    std::string path;  // under the assets folder
    int channels = 1;
    int sample_rate = 44100;
    std::vector<int16_t> samples;

    // Length in seconds.
    float duration() const;
};

// Reads a RIFF/WAVE file of 8- or 16-bit PCM into a clip; errors name the file and what is wrong.
std::shared_ptr<const AudioClip> read_wav(const std::filesystem::path& file, const std::string& asset_path,
                                          LoadErrors& errors);
// Registers the audio clip asset kind (folder "sounds").
void register_audio_asset_kinds(Assets& assets);

// One play handed to the output device.
struct SoundPlay {
    const AudioClip* clip = nullptr;  // clips live for the whole run in the asset cache
    float volume = 1.0f;
};

// The audio service. The window runner opens the device, turns output on and takes the queued plays
// each frame; without output the plays are only counted.
class Audio {
public:
    Audio();

    // Hands a play of a clip to the output.
    void play(const AudioClip& clip, float volume);
    // Plays since the run began.
    int play_count() const { return play_count_; }

    // Turns queueing of plays for a device on or off.
    void set_output(bool on) { output_ = on; }
    // The plays queued since the last take, for the device.
    std::span<const SoundPlay> queued() const { return queued_; }
    // Empties the queue, keeping its storage.
    void clear_queued() { queued_.clear(); }

private:
    std::vector<SoundPlay> queued_;
    int play_count_ = 0;
    bool output_ = false;
};

// A sound source on an object: plays its clip when asked.
class AudioSource : public Component {
public:
    AssetRef<AudioClip> clip;
    float volume = 1.0f;
    // Plays the clip each time the component is enabled.
    bool play_on_awake = false;

    // Plays the clip from its start; nothing without a clip. Traced as "sound" with object and clip.
    void play();
    // True from a play until the clip's length has passed in game time.
    bool is_playing() const;

    void on_enable() override;
    static void describe(TypeBuilder<AudioSource>& t);

private:
    double playing_until_ = -1.0;
};

}  // namespace platform
