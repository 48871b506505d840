#pragma once
// A small deterministic synthesizer: oscillators, envelopes, noise, filters and a step
// sequencer for chiptune-style loops. The game's sounds are built from these at start-up
// (Sounds.h) and the nitro-synth tool writes the same sounds to .wav files.
//
// Everything works on mono float samples in -1..1. Nothing here reads a clock or a global
// random source, so the same recipe gives the same samples on every run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace content::synth {

constexpr int RATE = 22050;
constexpr double TAU = 6.283185307179586;

using Samples = std::vector<float>;

inline size_t samplesFor(double seconds, int rate = RATE) { return static_cast<size_t>(seconds * rate + 0.5); }

// White noise from a fixed seed (xorshift32), uniform in -1..1.
class Noise {
public:
    explicit Noise(uint32_t seed = 0x1234567u) : m_state(seed ? seed : 1u) {}
    float next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<float>(m_state) / 2147483648.0f - 1.0f;
    }

private:
    uint32_t m_state;
};

// Band-limited oscillator shapes. `phase` is in cycles (0..1), `dt` the phase step per sample.
inline double wrap01(double p) { return p - static_cast<double>(static_cast<long long>(p) - (p < 0 ? 1 : 0)); }
// PolyBLEP correction around a step of the naive waveform at phase 0.
inline double blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0;
}
float sine(double phase);
inline float triangle(double phase) {
    const double p = wrap01(phase);
    return static_cast<float>(4.0 * (p < 0.5 ? 0.5 - p : p - 0.5) - 1.0);
}
inline float saw(double phase, double dt) {
    const double p = wrap01(phase);
    return static_cast<float>(2.0 * p - 1.0 - blep(p, dt));
}
inline float pulse(double phase, double dt, double duty) {
    const double p = wrap01(phase);
    double v = p < duty ? 1.0 : -1.0;
    v += blep(p, dt);
    v -= blep(wrap01(p + 1.0 - duty), dt);
    return static_cast<float>(v - (2.0 * duty - 1.0));  // without its DC offset
}

// Attack, decay to a sustain level, and release after the note is let go (seconds).
struct Adsr {
    float attack = 0.005f, decay = 0.08f, sustain = 0.7f, release = 0.05f;
    // Level at time t after the start of a note held for `held` seconds.
    float at(float t, float held) const {
        if (t < held) return level(t);
        const float r = release > 0 ? 1.0f - (t - held) / release : 0.0f;
        return r > 0 ? level(held) * r : 0.0f;
    }
    float level(float u) const {
        if (u < 0) return 0.0f;
        if (u < attack) return attack > 0 ? u / attack : 1.0f;
        u -= attack;
        if (u < decay) return 1.0f - (1.0f - sustain) * (decay > 0 ? u / decay : 1.0f);
        return sustain;
    }
    float length(float held) const { return held + release; }
};

// One-pole low-pass; `cutoff` in Hz.
class OnePole {
public:
    float lowpass(float x, float cutoff, int rate = RATE);
    float highpass(float x, float cutoff, int rate = RATE) { return x - lowpass(x, cutoff, rate); }

private:
    float m_z = 0;
    float m_cutoff = -1, m_a = 0;
    int m_rate = 0;
};

// State-variable filter (Chamberlin, two passes per sample for stability at high cutoffs).
class Svf {
public:
    struct Out {
        float low, band, high;
    };
    Out process(float x, float cutoff, float q, int rate = RATE);

private:
    float m_low = 0, m_band = 0;
};

// Note numbers: "a4" = 69 = 440 Hz; sharps as "c#5", flats as "eb5".
int noteNumber(std::string_view name);
double noteHz(double midi);

// Buffer helpers.
float peakOf(const Samples& s);
void normalize(Samples& s, float peak);
void fadeIn(Samples& s, float seconds, int rate = RATE);
void fadeOut(Samples& s, float seconds, int rate = RATE);
// s holds a loop of `loopLength` samples followed by its ring-out: the ring-out is added onto the
// start, as it would sound when the loop repeats, and the buffer is cut to the loop.
void wrapTail(Samples& s, size_t loopLength);
std::vector<int16_t> toPcm16(const Samples& s);

// ---- Loudness ---------------------------------------------------------------------------------

// Integrated loudness in LUFS, measured as broadcast meters do (ITU-R BS.1770): the signal
// through the K-weighting filter (a high shelf of +4 dB above about 1.7 kHz, then a high-pass at
// 38 Hz), mean square over 400 ms blocks overlapping by 75 %, blocks below −70 LUFS and those
// more than 10 LU under the loud part left out. A clip shorter than a block is one block. Loops
// are measured as they repeat (the blocks wrap around the end). Silence reads −70.
double loudness(const Samples& s, bool loop = false, int rate = RATE);
// Scales the clip to the loudness target; returns the gain applied.
float normalizeLoudness(Samples& s, double lufs, bool loop = false, int rate = RATE);

// ---- Step sequencer ---------------------------------------------------------------------------

enum class Wave { Pulse, Triangle, Saw, Sine };

struct Instrument {
    Wave wave = Wave::Pulse;
    float duty = 0.5f;
    Adsr env;
    float gain = 0.3f;
    float vibratoDepth = 0.0f;  // semitones
    float vibratoRate = 5.5f;   // Hz
    float vibratoDelay = 0.15f; // seconds before the vibrato sets in
    float gate = 0.85f;         // share of the written length that the note is held
    float lowpass = 0.0f;       // Hz, 0 for none
};

enum class Drum { Kick, Snare, Hat, OpenHat };

struct Song {
    double bpm = 140;
    int stepsPerBeat = 4;  // a step is a sixteenth note
    int bars = 8;
    int stepsPerBar = 16;

    // Notes written one token per step, separated by spaces: a note ("a4", "c#5"), "-" to hold
    // the previous note one step longer, "." for a rest. Bars may be separated by "|".
    void addPart(const Instrument& inst, std::string_view steps, int transpose = 0);
    // Drum hits, one token per step: "x" a hit, "X" an accented hit, "." nothing.
    void addDrums(Drum drum, float gain, std::string_view steps);
    // A part repeated to fill the song (each token list covers one or more bars).
    void addPartLooped(const Instrument& inst, std::string_view steps, int transpose = 0);
    void addDrumsLooped(Drum drum, float gain, std::string_view steps);

    size_t stepSamples(int rate = RATE) const;
    size_t loopSamples(int rate = RATE) const { return stepSamples(rate) * static_cast<size_t>(bars * stepsPerBar); }
    int totalSteps() const { return bars * stepsPerBar; }

    // The whole loop, notes that ring past its end wrapped onto its start.
    Samples render(int rate = RATE) const;

    struct Note {
        int step, length;
        double midi;
        int instrument;
        float velocity;
    };
    struct Hit {
        int step;
        Drum drum;
        float gain;
    };
    std::vector<Instrument> instruments;
    std::vector<Note> notes;
    std::vector<Hit> hits;
};

// One drum hit, rendered from its start.
Samples drumHit(Drum drum, int rate = RATE, uint32_t seed = 7);

}  // namespace content::synth
