// The shot sounds inside zuno.exe: what the resources hold, and the real PlaySound call under
// Wine, which has no audio device, taking each sound of a held key.
#include "output/ShotSound.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "output/SoundIds.h"

namespace {

const wchar_t kExe[] = L"" ZUNO_EXE_PATH;

struct Wave {
    bool ok = false;
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::vector<std::int16_t> samples;
};

std::uint32_t U32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}
std::uint16_t U16(const std::uint8_t* p) {
    std::uint16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

// A RIFF WAVE block's format and samples; ok only when it is whole and its chunks fit.
Wave ParseWave(const std::uint8_t* data, std::size_t size) {
    Wave wave;
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0 ||
        U32(data + 4) + 8 > size) {
        return wave;
    }
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= size;) {
        const std::uint32_t length = U32(data + at + 4);
        const std::uint8_t* body = data + at + 8;
        if (at + 8 + length > size) {
            return wave;
        }
        if (std::memcmp(data + at, "fmt ", 4) == 0 && length >= 16) {
            wave.format = U16(body);
            wave.channels = U16(body + 2);
            wave.rate = U32(body + 4);
            wave.bits = U16(body + 14);
            haveFormat = true;
        } else if (std::memcmp(data + at, "data", 4) == 0) {
            wave.samples.resize(length / 2);
            std::memcpy(wave.samples.data(), body, wave.samples.size() * 2);
        }
        at += 8 + length + (length & 1);
    }
    wave.ok = haveFormat && !wave.samples.empty();
    return wave;
}

class ShotSoundResources : public ::testing::Test {
  protected:
    void SetUp() override {
        exe_ = LoadLibraryExW(kExe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(exe_, nullptr);
    }
    void TearDown() override { FreeLibrary(exe_); }

    Wave Read(int id) const {
        HRSRC found = FindResourceW(exe_, MAKEINTRESOURCEW(id), L"WAVE");
        if (found == nullptr) {
            return {};
        }
        HGLOBAL loaded = LoadResource(exe_, found);
        const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
        if (data == nullptr) {
            return {};
        }
        return ParseWave(static_cast<const std::uint8_t*>(data), SizeofResource(exe_, found));
    }

    HMODULE exe_ = nullptr;
};

} // namespace

TEST_F(ShotSoundResources, BothSoundsAreShortQuietMonoPcmAndDiffer) {
    const Wave shutter = Read(ZUNO_SOUND_SHUTTER);
    const Wave error = Read(ZUNO_SOUND_ERROR);
    for (const Wave* wave : {&shutter, &error}) {
        SCOPED_TRACE(wave == &shutter ? "shutter" : "error");
        ASSERT_TRUE(wave->ok);
        EXPECT_EQ(wave->format, 1); // PCM, which every Windows plays
        EXPECT_EQ(wave->channels, 1);
        EXPECT_EQ(wave->bits, 16);
        ASSERT_GT(wave->rate, 0u);
        const double ms = 1000.0 * static_cast<double>(wave->samples.size()) / wave->rate;
        EXPECT_LE(ms, 150.0);
        EXPECT_GE(ms, 30.0);
        int peak = 0;
        for (const std::int16_t s : wave->samples) {
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        }
        const double dbfs = 20.0 * std::log10(peak / 32767.0);
        EXPECT_NEAR(dbfs, -12.0, 0.5);
    }
    EXPECT_NE(shutter.samples, error.samples);
}

TEST(ShotSound, TheRealCallTakesEachSoundOfAHeldKey) {
    HMODULE exe = LoadLibraryExW(kExe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    // Back to back, as a held key plays them: each start cuts off the one before instead of being
    // refused while it plays. What a call costs is measured by bench/SoundBench.
    if (!PlayShotSoundFrom(exe, ShotSound::Shutter)) {
        FreeLibrary(exe);
        GTEST_SKIP() << "the system refuses to play the sounds here";
    }
    for (int i = 1; i < 10; ++i) {
        EXPECT_TRUE(PlayShotSoundFrom(exe, i % 2 == 0 ? ShotSound::Shutter : ShotSound::Error))
            << i;
    }
    PlaySoundW(nullptr, nullptr, 0); // ends what may still play before the module goes
    FreeLibrary(exe);
}

TEST(ShotSound, AnEndingRunWaitsForASoundItStartedToHaveTimeToPlay) {
    // This program carries the tool's sounds, as zuno.exe does.
    if (!PlayShotSoundFrom(GetModuleHandleW(nullptr), ShotSound::Error)) {
        GTEST_SKIP() << "the system refuses to play the sounds here";
    }
    // Counted from before the start: the wait itself guarantees this much, less the coarse
    // system tick it counts in. That an ending run without a sound does not wait is measured by
    // bench/SoundBench.
    const auto start = std::chrono::steady_clock::now();
    PlayShotSound(ShotSound::Error);
    WaitForShotSound();
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(kShotSoundMs - 50));
    PlaySoundW(nullptr, nullptr, 0);
}
