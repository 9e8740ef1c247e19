// SDL2_mixer output: each clip is converted once to the device's format and kept as a mixer chunk.

#include "platform/audio_device.h"

#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// Plays the audio service's queued sounds through SDL2_mixer. Opening the device turns the
// service's queueing on; if opening fails, the error text is kept and pump() does nothing. Each
// pump() turns the queued plays into mixer chunks, converting a clip on its first use, starts them
// on free channels and empties the queue. The service is held by reference and must outlive the
// device.
constexpr int k_rate = 44100;
constexpr int k_channels = 2;
constexpr int k_mix_channels = 16;

// Sound libraries print their own complaints when there is no sound card; they are kept off stderr
// while the device opens, and the note of the caller says what happened.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        // Keeps a duplicate of the real stderr so the destructor can put it back.
        saved_ = dup(2);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStderr() {
        // Flushed before the switch back, so text still buffered goes to /dev/null.
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

struct AudioDevice::Impl {
    Audio& audio;
    bool open = false;
    std::string error;
    // Converted samples of each clip; chunks point into them.
    struct Converted {
        std::vector<Uint8> bytes;
        Mix_Chunk* chunk = nullptr;
    };
    std::unordered_map<const AudioClip*, Converted> chunks;

    explicit Impl(Audio& a) : audio(a) {}

    // Keyed by the clip's address. The entry is added before conversion, so a clip that fails
    // keeps its null chunk and is not tried again.
    Mix_Chunk* chunk_of(const AudioClip& clip) {
        auto [it, added] = chunks.try_emplace(&clip);
        if (!added) return it->second.chunk;
        SDL_AudioCVT cvt;
        if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(clip.channels), clip.sample_rate, AUDIO_S16SYS,
                              k_channels, k_rate) < 0) {
            return nullptr;
        }
        const size_t len = clip.samples.size() * sizeof(int16_t);
        // SDL converts in place, so the buffer must have room for len * len_mult bytes: 1000 mono
        // samples at 22050 Hz take 2000 bytes and grow to about 8000. The minimum of 4 keeps the
        // buffer non-empty for an empty clip.
        it->second.bytes.resize(std::max<size_t>(len * static_cast<size_t>(std::max(cvt.len_mult, 1)), 4));
        std::memcpy(it->second.bytes.data(), clip.samples.data(), len);
        cvt.len = static_cast<int>(len);
        cvt.buf = it->second.bytes.data();
        if (cvt.needed != 0 && SDL_ConvertAudio(&cvt) != 0) return nullptr;
        const Uint32 out_len = cvt.needed != 0 ? static_cast<Uint32>(cvt.len_cvt) : static_cast<Uint32>(len);
        // The chunk borrows these bytes without copying, so they must not be resized or freed
        // while it is in use.
        it->second.chunk = Mix_QuickLoad_RAW(it->second.bytes.data(), out_len);
        return it->second.chunk;
    }
};

AudioDevice::AudioDevice(Audio& audio) : impl_(std::make_unique<Impl>(audio)) {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        impl_->error = std::string("no sound: ") + SDL_GetError();
        return;
    }
    if (Mix_OpenAudio(k_rate, AUDIO_S16SYS, k_channels, 1024) != 0) {
        impl_->error = std::string("no sound device: ") + Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(k_mix_channels);
    impl_->open = true;
    audio.set_output(true);
}

AudioDevice::~AudioDevice() {
    impl_->audio.set_output(false);
    impl_->audio.clear_queued();
    if (!impl_->open) return;
    // Playback stops before the chunks are freed, and the chunks go before the mixer closes.
    Mix_HaltChannel(-1);
    for (auto& [clip, c] : impl_->chunks) {
        if (c.chunk != nullptr) Mix_FreeChunk(c.chunk);
    }
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioDevice::is_open() const { return impl_->open; }
const std::string& AudioDevice::error() const { return impl_->error; }

int AudioDevice::channels_playing() const { return impl_->open ? Mix_Playing(-1) : 0; }

void AudioDevice::pump() {
    if (!impl_->open) return;
    for (const SoundPlay& play : impl_->audio.queued()) {
        if (play.clip == nullptr) continue;
        Mix_Chunk* chunk = impl_->chunk_of(*play.clip);
        if (chunk == nullptr) continue;
        // Channel -1 picks a free channel; with all 16 busy the call returns -1 and the play is
        // dropped.
        const int channel = Mix_PlayChannel(-1, chunk, 0);
        // A channel keeps its volume from earlier plays, so it is set each time; 0.5 gives 64 of
        // 128.
        if (channel >= 0) Mix_Volume(channel, static_cast<int>(std::clamp(play.volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
    }
    impl_->audio.clear_queued();
}

}  // namespace platform
