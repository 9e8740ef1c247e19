// Sound clips, sound sources and the audio service.

#include "platform/audio.h"

#include "platform/services.h"
#include "platform/time.h"
#include "platform/trace.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

// Reads WAV files into 16-bit clips and passes play requests on to an output device's queue.
// read_wav, registered as the loader for the "sounds" folder, walks the file's chunks, checks the
// format and converts the samples. A source's play() sets its end time from the clip's length,
// traces the play if tracing is on, then calls the audio service, which counts it and queues it
// only while output is on. The queue holds plain pointers, so a clip must outlive its queued
// entries.
uint32_t le_u32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t le_u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// Samples are interleaved, so the total is divided by the channel count first: 88200 stereo
// samples at 44100 Hz are 44100 frames, or 1 second. A channel count or rate of zero or less gives
// 0 instead of a division by zero.
float AudioClip::duration() const {
    if (channels <= 0 || sample_rate <= 0) return 0.0f;
    return static_cast<float>(samples.size() / static_cast<size_t>(channels)) / static_cast<float>(sample_rate);
}

std::shared_ptr<const AudioClip> read_wav(const std::filesystem::path& file, const std::string& asset_path,
                                          LoadErrors& errors) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        errors.add(asset_path + ": file not found");
        return nullptr;
    }
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto fail = [&](const std::string& what) {
        errors.add(asset_path + ": " + what);
        return nullptr;
    };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return fail("not a WAV file (no RIFF/WAVE header)");
    }
    int format = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    const unsigned char* data = nullptr;
    size_t data_size = 0;
    // Chunks: an id, a little-endian size, the body padded to an even length.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const unsigned char* chunk = bytes.data() + at;
        const size_t size = le_u32(chunk + 4);
        // The loop condition keeps at + 8 within the file, so this subtraction cannot wrap around.
        if (size > bytes.size() - at - 8) return fail("chunk \"" + std::string(reinterpret_cast<const char*>(chunk), 4) + "\" runs past the end of the file");
        const unsigned char* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail("the fmt chunk is too short");
            format = le_u16(body);
            channels = le_u16(body + 2);
            rate = static_cast<int>(le_u32(body + 4));
            bits = le_u16(body + 14);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = body;
            data_size = size;
        }
        // An odd body is followed by a pad byte that size leaves out: size 5 advances 8 + 5 + 1 =
        // 14 bytes.
        at += 8 + size + (size & 1);
    }
    // Checking waits until the walk ends, so fmt and data may come in either order.
    if (format == 0) return fail("no fmt chunk");
    if (format != 1) return fail("only PCM samples are supported (format " + std::to_string(format) + ")");
    if (channels < 1 || channels > 2) return fail("expected 1 or 2 channels, found " + std::to_string(channels));
    if (rate < 8000 || rate > 192000) return fail("unsupported sample rate " + std::to_string(rate));
    if (bits != 8 && bits != 16) return fail("expected 8- or 16-bit samples, found " + std::to_string(bits) + "-bit");
    if (data == nullptr) return fail("no data chunk");

    auto clip = std::make_shared<AudioClip>();
    clip->path = asset_path;
    clip->channels = channels;
    clip->sample_rate = rate;
    const size_t bytes_per_sample = static_cast<size_t>(bits / 8);
    const size_t frame_bytes = bytes_per_sample * static_cast<size_t>(channels);
    // Counts whole frames only: 10 bytes of 16-bit stereo hold two 4-byte frames, giving 4
    // samples, and the last 2 bytes are dropped.
    const size_t count = data_size / frame_bytes * static_cast<size_t>(channels);
    clip->samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (bits == 16) {
            clip->samples[i] = static_cast<int16_t>(le_u16(data + 2 * i));
        } else {
            // 8-bit WAV samples are unsigned with silence at 128, so 0 becomes -32768, 128 becomes
            // 0 and 255 becomes 32512.
            clip->samples[i] = static_cast<int16_t>((static_cast<int>(data[i]) - 128) * 256);
        }
    }
    return clip;
}

void register_audio_asset_kinds(Assets& assets) {
    assets.register_kind<AudioClip>(
        "audio clip",
        [](const std::filesystem::path& file, const std::string& path, LoadErrors& errors) -> std::shared_ptr<const void> {
            return read_wav(file, path, errors);
        },
        "sounds");
}

Audio::Audio() { queued_.reserve(64); }

void Audio::play(const AudioClip& clip, float volume) {
    ++play_count_;
    if (output_) queued_.push_back(SoundPlay{&clip, volume});
}

void AudioSource::play() {
    if (!clip) return;
    World& w = world();
    // Set whether or not a device exists, so is_playing() works the same in headless runs. Playing
    // again before the end replaces the old end time.
    playing_until_ = w.time().time() + static_cast<double>(clip->duration());
    if (Trace* t = w.services().trace; t != nullptr && t->enabled()) {
        t->record(k_trace_sound, {{"object", object().name()}, {"clip", clip->path}});
    }
    if (Audio* audio = w.services().audio) audio->play(*clip, volume);
}

// The initial -1 means never played.
bool AudioSource::is_playing() const { return playing_until_ >= 0.0 && world().time().time() < playing_until_; }

void AudioSource::on_enable() {
    if (play_on_awake) play();
}

void AudioSource::describe(TypeBuilder<AudioSource>& t) {
    t.field("clip", &AudioSource::clip).field("volume", &AudioSource::volume).field("play_on_awake", &AudioSource::play_on_awake);
}

}  // namespace platform
