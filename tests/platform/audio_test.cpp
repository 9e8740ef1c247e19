// Sound clips read from WAV files, sound sources and the audio service.

#include "common/test_world.h"

#include "platform/assets.h"
#include "platform/audio.h"
#include "platform/services.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using platform::AudioClip;
using platform::AudioSource;
using testing_support::TempDir;
using testing_support::TestWorld;

namespace {

// Writes the low byte first, as RIFF files need, and shifts rather than copies memory, so the
// host's byte order does not matter: 22050 (0x5622) becomes 22 56 00 00.
void put_u32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_u16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}

// The defaults describe a valid mono 16-bit file without samples, so a test changes only the field
// it is about.
struct Wav {
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    std::string data;
    bool with_fmt = true;
    bool with_data = true;
    int data_size_extra = 0;  // claimed size beyond the bytes present

    // The body is built first because the RIFF size is its length: it counts "WAVE" and all
    // chunks, but not the 8 bytes of "RIFF" and the size itself.
    std::string bytes() const {
        std::string body = "WAVE";
        if (with_fmt) {
            body += "fmt ";
            // The fmt chunk holds 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes; the size must match the six
            // fields written below.
            put_u32(body, 16);
            put_u16(body, format);
            put_u16(body, channels);
            put_u32(body, rate);
            // Bytes per second, for the defaults 22050 * 1 * 16 / 8 = 44100.
            put_u32(body, rate * channels * bits / 8);
            put_u16(body, static_cast<uint16_t>(channels * bits / 8));
            put_u16(body, bits);
        }
        // A chunk the reader skips.
        body += "LIST";
        // The size says 3 and leaves out the pad byte. A reader that skips just 3 bytes would look
        // for the next chunk at the zero and miss "data".
        put_u32(body, 3);
        body += "abc";
        body.push_back('\0');  // pad byte of the odd-sized chunk
        if (with_data) {
            body += "data";
            // With 4 bytes of data and an extra of 100 the chunk claims 104 bytes, while the RIFF
            // size below still counts only what is there.
            put_u32(body, static_cast<uint32_t>(data.size() + data_size_extra));
            body += data;
        }
        std::string file = "RIFF";
        put_u32(file, static_cast<uint32_t>(body.size()));
        return file + body;
    }
};

// The cast keeps the two's complement bits: -1000 becomes 64536 (0xFC18) and is stored as 18 fc.
std::string samples16(std::initializer_list<int16_t> v) {
    std::string s;
    for (int16_t x : v) put_u16(s, static_cast<uint16_t>(x));
    return s;
}

// Each instance has its own folder and error list, so messages from one case cannot show up in the
// next.
struct WavFile {
    TempDir dir;
    platform::LoadErrors errors;
    std::shared_ptr<const AudioClip> read(const std::string& bytes) {
        const auto file = dir.path() / "clip.wav";
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the reader opens the file.
        std::ofstream(file, std::ios::binary) << bytes;
        return platform::read_wav(file, "sounds/clip.wav", errors);
    }
};

TEST(AudioClip, ReadsPcmWavFiles) {
    {
        WavFile f;
        Wav w;
        w.data = samples16({0, 1000, -1000, 32767});
        auto clip = f.read(w.bytes());
        ASSERT_TRUE(clip) << f.errors.joined();
        EXPECT_EQ(clip->channels, 1);
        EXPECT_EQ(clip->sample_rate, 22050);
        EXPECT_EQ(clip->samples, (std::vector<int16_t>{0, 1000, -1000, 32767}));
        EXPECT_FLOAT_EQ(clip->duration(), 4.0f / 22050.0f);
    }
    {
        WavFile f;
        Wav w;
        w.bits = 8;
        w.channels = 2;
        w.rate = 8000;
        // The length is given because the third byte is zero; without it the string would end
        // after two bytes.
        w.data = std::string("\x80\xff\x00\x80", 4);
        auto clip = f.read(w.bytes());
        ASSERT_TRUE(clip) << f.errors.joined();
        // 8-bit samples are unsigned around 128, so each becomes (byte - 128) * 256: 0xff gives
        // 32512 and 0x00 gives -32768.
        EXPECT_EQ(clip->samples, (std::vector<int16_t>{0, 127 * 256, -128 * 256, 0}));
        // Four samples in two channels are two sample frames, and the duration counts frames.
        EXPECT_FLOAT_EQ(clip->duration(), 2.0f / 8000.0f);
    }
}

TEST(AudioClip, BrokenFilesAreReportedByName) {
    struct Case {
        const char* label;
        std::string bytes;
        std::string error;
    };
    Wav floats;
    floats.format = 3;
    Wav deep;
    deep.bits = 24;
    Wav no_data;
    no_data.with_data = false;
    Wav no_fmt;
    no_fmt.with_fmt = false;
    Wav cut;
    cut.data = samples16({1, 2});
    cut.data_size_extra = 100;
    const Case cases[] = {
        {"not a WAV", "hello, this is text", "not a WAV file (no RIFF/WAVE header)"},
        {"float samples", floats.bytes(), "only PCM samples are supported (format 3)"},
        {"24-bit", deep.bytes(), "expected 8- or 16-bit samples, found 24-bit"},
        {"no data", no_data.bytes(), "no data chunk"},
        {"no fmt", no_fmt.bytes(), "no fmt chunk"},
        {"cut short", cut.bytes(), "chunk \"data\" runs past the end of the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WavFile f;
        EXPECT_FALSE(f.read(c.bytes));
        // Exactly one message is wanted; the assertion also guards the index on the next line.
        ASSERT_EQ(f.errors.messages().size(), 1u);
        EXPECT_EQ(f.errors.messages()[0], "sounds/clip.wav: " + c.error);
    }
}

TEST(AudioSource, PlayIsTracedAndHandedToTheOutput) {
    TestWorld tw;
    tw.types.add<AudioSource>("AudioSource");
    platform::Audio audio;
    tw.world->services().audio = &audio;
    auto clip = std::make_shared<AudioClip>();
    clip->path = "sounds/x.wav";
    clip->sample_rate = 1000;
    clip->samples.assign(500, 0);  // half a second

    auto source = tw.world->create_object("s_win").add<AudioSource>();
    source->play();  // no clip: nothing
    EXPECT_EQ(audio.play_count(), 0);
    source->clip = clip;
    source->volume = 0.5f;
    source->play();
    EXPECT_TRUE(source->is_playing());
    EXPECT_EQ(audio.play_count(), 1);
    EXPECT_TRUE(audio.queued().empty());  // no device: counted only
    audio.set_output(true);
    source->play();
    ASSERT_EQ(audio.queued().size(), 1u);
    // The queue refers to the caller's clip itself, so the pointers are compared.
    EXPECT_EQ(audio.queued()[0].clip, clip.get());
    EXPECT_EQ(audio.queued()[0].volume, 0.5f);
    tw.frames(31);
    EXPECT_FALSE(source->is_playing());

    std::vector<nlohmann::ordered_json> sounds;
    for (const auto& r : tw.trace.records()) {
        if (r["event"] == "sound") sounds.push_back(r);
    }
    // The play without a clip leaves no record, while the one made without a device is traced like
    // the queued one.
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0]["object"], "s_win");
    EXPECT_EQ(sounds[0]["clip"], "sounds/x.wav");
}

}  // namespace
