#pragma once
// The sound output of the window runner: SDL2_mixer plays the clips that the audio service queues.
// Without a sound device the game goes on silently.

#include <memory>
#include <string>

namespace platform {

class Audio;

class AudioDevice {
public:
    // Opens the default output device and turns the service's output on. When no device opens,
    // `is_open()` is false and `error()` says why; the service's plays are then only counted.
    explicit AudioDevice(Audio& audio);
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    bool is_open() const;
    const std::string& error() const;
    // Starts the plays queued since the last call (once a frame).
    void pump();
    // Plays still sounding on the device.
    int channels_playing() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
