// The sound output: queued plays reach the device (SDL's dummy driver here); without a device the game
// goes on and plays are only counted.

#include "platform/audio.h"
#include "platform/audio_device.h"

#include <gtest/gtest.h>

#include <cstdlib>

using platform::Audio;
using platform::AudioClip;
using platform::AudioDevice;

namespace {

AudioClip tone(int channels, int rate, float seconds) {
    AudioClip clip;
    clip.channels = channels;
    clip.sample_rate = rate;
    clip.samples.resize(static_cast<size_t>(static_cast<float>(rate) * seconds) * static_cast<size_t>(channels));
    for (size_t i = 0; i < clip.samples.size(); ++i) clip.samples[i] = static_cast<int16_t>((i % 64) * 400 - 12800);
    return clip;
}

TEST(AudioDevice, QueuedPlaysStartOnTheDeviceInAnyClipFormat) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Audio audio;
    {
        AudioDevice device(audio);
        ASSERT_TRUE(device.is_open()) << device.error();
        // Mono at a lower rate and stereo at the device's rate are both converted as needed.
        const AudioClip mono = tone(1, 22050, 2.0f);
        const AudioClip stereo = tone(2, 44100, 2.0f);
        audio.play(mono, 0.5f);
        audio.play(stereo, 1.0f);
        EXPECT_EQ(audio.queued().size(), 2u);
        device.pump();
        EXPECT_TRUE(audio.queued().empty());
        EXPECT_EQ(device.channels_playing(), 2);
        // The same clip again uses its converted samples.
        audio.play(mono, 1.0f);
        device.pump();
        EXPECT_EQ(device.channels_playing(), 3);
    }
    // Closed, the service no longer queues plays.
    const AudioClip mono = tone(1, 22050, 0.1f);
    audio.play(mono, 1.0f);
    EXPECT_TRUE(audio.queued().empty());
    EXPECT_EQ(audio.play_count(), 4);
    unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioDevice, WithoutADeviceTheGameGoesOnAndPlaysAreOnlyCounted) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Audio audio;
    AudioDevice device(audio);
    EXPECT_FALSE(device.is_open());
    EXPECT_NE(device.error().find("no sound"), std::string::npos) << device.error();
    const AudioClip clip = tone(1, 22050, 0.1f);
    audio.play(clip, 1.0f);
    device.pump();
    EXPECT_EQ(audio.play_count(), 1);
    EXPECT_TRUE(audio.queued().empty());
    EXPECT_EQ(device.channels_playing(), 0);
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
