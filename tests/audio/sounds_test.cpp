// The synthesized sounds: audible, within range, of the right lengths, seamless where they loop,
// and the same on every run; and the sequencer that writes the music.
#include <gtest/gtest.h>
#include "content/audio/Sounds.h"
#include "content/audio/Synth.h"
#include "engine/core/Log.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace content;

namespace {

struct Expect {
    const char* name;
    float minSeconds, maxSeconds;
    bool loop;
};

const Expect kSounds[] = {
    {"collision", 0.5f, 1.5f, false}, {"click", 0.02f, 0.12f, false}, {"turn", 0.2f, 0.6f, false},
    {"coins", 0.3f, 0.9f, false},     {"hurt", 0.3f, 0.8f, false},    {"start", 0.15f, 0.5f, false},
    {"startLast", 0.2f, 0.6f, false},
    {"passcar", 0.4f, 1.2f, false},   {"run", 0.5f, 3.0f, true},      {"siren", 0.8f, 3.0f, true},
    {"engine", 0.5f, 3.0f, true},     {"bg1", 15.0f, 30.0f, true},    {"bg2", 15.0f, 30.0f, true},
    {"menuSound", 15.0f, 30.0f, true},
};

synth::Samples toFloat(const std::vector<int16_t>& pcm) {
    synth::Samples s(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) s[i] = static_cast<float>(pcm[i]) / 32768.0f;
    return s;
}

synth::Samples sine(double hz, double amplitude, double seconds) {
    synth::Samples s(synth::samplesFor(seconds));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(amplitude * std::sin(synth::TAU * hz * static_cast<double>(i) / synth::RATE));
    return s;
}

double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return to > from ? std::sqrt(sum / double(to - from)) / 32768.0 : 0.0;
}

}  // namespace

TEST(Sounds, EveryClipIsAudibleBoundedAndOfItsLength) {
    engine::Log::setQuiet(true);
    ASSERT_EQ(sounds::names().size(), std::size(kSounds));
    for (const Expect& e : kSounds) {
        SCOPED_TRACE(e.name);
        // Made afresh: the shared clip may have left its samples to the sound device in an
        // earlier race of the same process.
        engine::AudioClipPtr c = sounds::make(e.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->name, e.name);
        EXPECT_EQ(sounds::isLoop(e.name), e.loop);
        EXPECT_GE(c->length(), e.minSeconds);
        EXPECT_LE(c->length(), e.maxSeconds);
        const auto& s = c->samples;
        EXPECT_GT(rms(s, 0, s.size()), 0.02) << "audible";
        int peak = 0, run = 0, longestRun = 0;
        for (int16_t v : s) {
            const int a = std::abs(int(v));
            peak = std::max(peak, a);
            run = a >= 32000 ? run + 1 : 0;
            longestRun = std::max(longestRun, run);
        }
        EXPECT_LT(peak, 29500) << "headroom below full scale";
        EXPECT_EQ(longestRun, 0) << "no clipped stretch";
        if (!e.loop) {
            // Effects start and end at rest, so they do not click.
            EXPECT_LT(std::abs(int(s.front())), 600);
            EXPECT_LT(std::abs(int(s.back())), 600);
        } else {
            // Across the loop point the wave bends no more sharply than it does elsewhere: its
            // second difference there stays within the clip's ordinary range (99.5th
            // percentile), both as it is and smoothed (a step in a low part hides under the
            // high ones), so the loop has no seam.
            const size_t n = s.size();
            auto seamScore = [n](const std::vector<double>& w, size_t span) {
                std::vector<double> bends(n);
                for (size_t p = 0; p < n; ++p) bends[p] = std::fabs(w[p] - 2 * w[(p + n - 1) % n] + w[(p + n - 2) % n]);
                double seam = 0;
                for (size_t k = 0; k < span; ++k) seam = std::max({seam, bends[k], bends[n - 1 - k]});
                std::nth_element(bends.begin(), bends.begin() + n * 995 / 1000, bends.end());
                return seam / (bends[n * 995 / 1000] + 1e-3);
            };
            std::vector<double> raw(s.begin(), s.end()), smooth(n);
            const size_t width = 16;
            double acc = 0;
            for (size_t k = 0; k < width; ++k) acc += raw[n - 1 - k];
            for (size_t p = 0; p < n; ++p) {
                acc += raw[p] - raw[(p + n - width) % n];
                smooth[p] = acc / width;
            }
            EXPECT_LE(seamScore(raw, 2), 1.25) << "seam in the wave";
            EXPECT_LE(seamScore(smooth, width + 2), 1.25) << "seam in the smoothed wave";
            // And the loop is not silent anywhere long: music plays throughout.
            const size_t quarter = s.size() / 4;
            for (int q = 0; q < 4; ++q) EXPECT_GT(rms(s, q * quarter, (q + 1) * quarter), 0.02) << "quarter " << q;
        }
    }
    EXPECT_EQ(sounds::clip("nope"), nullptr);
    EXPECT_EQ(sounds::clip("coins"), sounds::clip("coins")) << "made once and shared";
}

TEST(Sounds, SameSamplesEveryTime) {
    for (const char* name : {"collision", "passcar", "bg2"}) {
        auto a = sounds::make(name), b = sounds::make(name);
        EXPECT_EQ(a->samples, b->samples) << name;
    }
}

TEST(Synth, NoteNames) {
    struct Case {
        const char* name;
        int midi;
    };
    for (const Case c : {Case{"a4", 69}, Case{"c4", 60}, Case{"c#5", 73}, Case{"eb5", 75}, Case{"b0", 23},
                         Case{"G#3", 56}, Case{"h4", -1}, Case{"c", -1}, Case{"c4x", -1}})
        EXPECT_EQ(synth::noteNumber(c.name), c.midi) << c.name;
    EXPECT_NEAR(synth::noteHz(69), 440.0, 1e-9);
    EXPECT_NEAR(synth::noteHz(81), 880.0, 1e-9);
}

// A note is placed at its step with its pitch, and one that rings past the loop's end is heard
// at its start.
TEST(Synth, SequencerPlacesNotesAndWrapsTheirTails) {
    synth::Song song;
    song.bpm = 150;  // 0.1 s a step
    song.bars = 1;
    synth::Instrument inst;
    inst.wave = synth::Wave::Sine;
    inst.env = {0.001f, 0.0f, 1.0f, 0.05f};
    inst.gate = 1.0f;
    song.addPart(inst, ". . . . a4 - - - . . . . . . . a5");
    const synth::Samples s = song.render();
    ASSERT_EQ(s.size(), song.loopSamples());
    EXPECT_EQ(song.stepSamples(), 2205u);
    auto level = [&](double from, double to) {
        double sum = 0;
        const size_t a = synth::samplesFor(from), b = synth::samplesFor(to);
        for (size_t i = a; i < b; ++i) sum += s[i] * s[i];
        return std::sqrt(sum / double(b - a));
    };
    EXPECT_LT(level(0.2, 0.39), 1e-6) << "rest before the note";
    EXPECT_GT(level(0.41, 0.79), 0.1) << "the held note";
    EXPECT_LT(level(0.9, 1.49), 1e-6) << "rest after its release";
    EXPECT_GT(level(0.0, 0.04), 0.05) << "the last note rings on at the start";
    // 440 Hz: count the rising zero crossings over the held part.
    int crossings = 0;
    for (size_t i = synth::samplesFor(0.45); i < synth::samplesFor(0.75); ++i) crossings += s[i - 1] < 0 && s[i] >= 0;
    EXPECT_NEAR(crossings, 132, 2);
}

// The meter reads as a broadcast loudness meter does: a full-scale 997 Hz tone is −3.01 LUFS,
// a tenth of it 20 LU less, treble counts 3 to 4 dB more, and neither the silence around a sound
// nor a quiet tail far under it pulls its reading down much (a plain average over the whole
// clip would read 6 LU lower; only the blocks that straddle the sound's edges count).
TEST(Loudness, ReadsAsABroadcastMeter) {
    struct Case {
        const char* what;
        synth::Samples samples;
        double low, high;
    };
    synth::Samples withSilence = sine(997.0, 0.5, 1.0);  // −9.03 on its own
    withSilence.insert(withSilence.begin(), synth::samplesFor(2.0), 0.0f);
    withSilence.resize(withSilence.size() + synth::samplesFor(2.0), 0.0f);
    synth::Samples quietTail = sine(997.0, 0.5, 1.0);
    const synth::Samples tail = sine(997.0, 0.005, 3.0);  // 40 dB under
    quietTail.insert(quietTail.end(), tail.begin(), tail.end());
    const Case cases[] = {
        {"full-scale 997 Hz", sine(997.0, 1.0, 2.0), -3.11, -2.91},
        {"a tenth of it", sine(997.0, 0.1, 2.0), -23.11, -22.91},
        {"treble 5 kHz", sine(5000.0, 0.1, 2.0), -23.01 + 3.0, -23.01 + 4.2},
        {"silence around", withSilence, -10.6, -9.0},
        {"quiet tail", quietTail, -10.6, -9.0},
        {"shorter than a block", sine(997.0, 0.1, 0.1), -23.11, -22.91},
        {"silence", synth::Samples(1000, 0.0f), -70.0, -70.0},
    };
    for (const Case& c : cases) {
        const double l = synth::loudness(c.samples);
        EXPECT_GE(l, c.low) << c.what;
        EXPECT_LE(l, c.high) << c.what;
    }

    synth::Samples s = sine(997.0, 0.1, 2.0);
    const float gain = synth::normalizeLoudness(s, -13.0);
    EXPECT_NEAR(gain, std::pow(10.0, 10.0 / 20.0), 0.02);  // 10 LU up is 3.16 times the level
    EXPECT_NEAR(synth::loudness(s), -13.0, 0.05);
}

// Every clip is made to the loudness the sound content gives it (measured on the clip as the
// game plays it, 16-bit), and nothing is much louder than the race music: the mix is balanced
// by how loud things sound, not by their peaks.
TEST(Loudness, EveryClipIsWithinItsTargetAndNoneTowersOverTheMusic) {
    engine::Log::setQuiet(true);
    const double music = sounds::targetLoudness("bg1");
    for (const Expect& e : kSounds) {
        SCOPED_TRACE(e.name);
        const double target = sounds::targetLoudness(e.name);
        ASSERT_GT(target, -40.0);
        ASSERT_LT(target, -10.0);
        const engine::AudioClipPtr c = sounds::make(e.name);
        ASSERT_NE(c, nullptr);
        EXPECT_NEAR(synth::loudness(toFloat(c->samples), e.loop), target, 0.5);
        EXPECT_LE(target, music + 1.0) << "louder than the music";
    }
    for (const char* track : {"bg2", "menuSound"}) EXPECT_EQ(sounds::targetLoudness(track), music) << track;
    // The countdown beep, the crash and the siren stand out no more than a little.
    for (const char* effect : {"start", "siren", "hurt", "collision"})
        EXPECT_LE(sounds::targetLoudness(effect), music) << effect;
    // The last digit's ring sits under its beep, so the two together stay near the music.
    EXPECT_LE(sounds::targetLoudness("startLast"), sounds::targetLoudness("start") - 2.0);
    // The cruising engine stays under every other loop.
    for (const char* loop : {"run", "siren", "bg1", "bg2"})
        EXPECT_LT(sounds::targetLoudness("engine"), sounds::targetLoudness(loop)) << loop;
}
