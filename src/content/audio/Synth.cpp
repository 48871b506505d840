/*
 * Builds sound from note patterns and formulas, and measures and scales the finished buffers. Step
 * patterns are split into tokens, which become notes and drum hits on a shared step grid;
 * rendering mixes them into one float buffer and folds the ringing tail back onto its start, so
 * the result loops. The song's length must be set before parts are added, because patterns are cut
 * at totalSteps() as they are read. Levels belong before the 16-bit conversion, which clips
 * whatever lies beyond ±1.
 */
#include "content/audio/Synth.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace content::synth {

namespace {

// The views point into the caller's text, which must outlive them. A lone "|" is dropped and takes
// up no step: "c4 - | e4" gives three tokens.
std::vector<std::string_view> tokens(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        // Trailing white space leaves j equal to i; without this test it would add an empty token,
        // and so an extra step.
        if (j > i) {
            std::string_view t = text.substr(i, j - i);
            if (t != "|") out.push_back(t);
        }
        i = j;
    }
    return out;
}

}  // namespace

// Phase counts in whole cycles, not radians: 0.25 is the crest.
float sine(double phase) { return static_cast<float>(std::sin(TAU * phase)); }

// The coefficient is 1 - e^(-2π·cutoff/rate), about 0.145 for 1200 Hz at 48000, and is worked out
// again only when cutoff or rate changes, sparing an exp per sample. m_z carries over between
// calls, so separate signals need separate objects.
float OnePole::lowpass(float x, float cutoff, int rate) {
    if (cutoff != m_cutoff || rate != m_rate) {
        m_cutoff = cutoff;
        m_rate = rate;
        m_a = 1.0f - std::exp(static_cast<float>(-TAU * cutoff / rate));
    }
    m_z += m_a * (x - m_z);
    return m_z;
}

// A state-variable filter run twice per input sample, hence the 2·rate in the coefficient; the
// doubled rate keeps it steady at higher cutoffs. The coefficient reaches its cap of 1 at a cutoff
// of a third of the rate. In each pass low, high and band build on one another, so their order
// matters.
Svf::Out Svf::process(float x, float cutoff, float q, int rate) {
    const float f = std::min(1.0f, 2.0f * static_cast<float>(std::sin(3.14159265358979 * cutoff / (2.0 * rate))));
    const float damp = q > 0 ? 1.0f / q : 1.0f;
    float high = 0;
    for (int pass = 0; pass < 2; ++pass) {
        m_low += f * m_band;
        high = x - m_low - damp * m_band;
        m_band += f * high;
    }
    return {m_low, m_band, high};
}

// Gives the MIDI number, with c4 as 60: a4 is 12 * (4 + 1) + 9 = 69. Malformed names give -1,
// which no valid name can produce, as the lowest, "cb0", is 11.
int noteNumber(std::string_view name) {
    static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (name.empty()) return -1;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    if (letter < 'a' || letter > 'g') return -1;
    int semi = kSemis[letter - 'a'];
    size_t i = 1;
    // A 'b' in second place is a flat, so "bb4" reads as b flat, 70.
    if (i < name.size() && name[i] == '#') ++semi, ++i;
    else if (i < name.size() && name[i] == 'b') --semi, ++i;
    // The octave is required; a bare "c" or "c#" is rejected.
    if (i >= name.size()) return -1;
    int octave = 0;
    for (; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
        octave = octave * 10 + (name[i] - '0');
    }
    return 12 * (octave + 1) + semi;
}

// Twelve semitones double the frequency: 69 gives 440 Hz, 81 gives 880. Fractional numbers work
// too.
double noteHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

float peakOf(const Samples& s) {
    float p = 0;
    for (float v : s) p = std::max(p, std::fabs(v));
    return p;
}

void normalize(Samples& s, float peak) {
    const float p = peakOf(s);
    // A silent or empty buffer is left alone, which also avoids dividing by zero.
    if (p <= 0) return;
    const float k = peak / p;
    for (float& v : s) v *= k;
}

namespace {
// One biquad section (direct form I) of the K-weighting filter.
struct Biquad {
    // Coefficients are already divided by a0. Their order matters, since kWeighting fills them by
    // position and leaves the history at zero.
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older value has to be shifted before the newer one overwrites it.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The two stages of BS.1770's K-weighting, made for this sample rate from their analogue
// prototypes (the standard's 48 kHz coefficients come out of the same formulas).
void kWeighting(int rate, Biquad& shelf, Biquad& highPass) {
    const double pi = 3.14159265358979323846;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        // The tangent offsets the frequency warping of the bilinear transform, so the corner lands
        // on f0 at whatever rate is used.
        const double k = std::tan(pi * f0 / rate);
        const double vh = std::pow(10.0, gainDb / 20.0), vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        // The numerator sums to zero, so a constant offset adds nothing to the loudness once the
        // filter settles.
        highPass = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
}
}  // namespace

// Averages the K-weighted energy of overlapping 0.4 s blocks and leaves out quiet blocks by two
// gates, so pauses don't drag the figure down. Results never fall below -70, which also stands for
// empty or silent input.
double loudness(const Samples& s, bool loop, int rate) {
    constexpr double kSilence = -70.0;
    if (s.empty()) return kSilence;
    Biquad shelf{}, highPass{};
    kWeighting(rate, shelf, highPass);
    const size_t n = s.size();
    // A loop is filtered twice over, so the filters have settled as they would while it repeats.
    std::vector<double> sq(n);
    for (int pass = 0; pass < (loop ? 2 : 1); ++pass)
        for (size_t i = 0; i < n; ++i) {
            const double y = highPass.run(shelf.run(s[i]));
            // On a loop's second pass this overwrites the first pass's values, so only the settled
            // ones are measured.
            sq[i] = y * y;
        }
    // A clip shorter than 0.4 s is measured as one block of its own length.
    const size_t block = std::min(n, samplesFor(0.4, rate));
    const size_t hop = std::max<size_t>(1, samplesFor(0.1, rate));
    std::vector<double> blocks;
    // Block means from a running sum; a loop's blocks wrap around its end.
    const size_t starts = block >= n ? 1 : (loop ? (n + hop - 1) / hop : (n - block) / hop + 1);
    // For 48000 samples with a block of 19200 and a hop of 4800, a one-shot has 28800 / 4800 + 1 =
    // 7 blocks and a loop has 10.
    for (size_t b = 0; b < starts; ++b) {
        const size_t from = b * hop;
        double sum = 0;
        for (size_t k = 0; k < block; ++k) sum += sq[(from + k) % n];
        blocks.push_back(sum / static_cast<double>(block));
    }
    // Zero energy has no logarithm; -1e9 puts such a block below either gate.
    const auto lufs = [](double meanSquare) { return meanSquare > 0 ? -0.691 + 10.0 * std::log10(meanSquare) : -1e9; };
    const auto gatedMean = [&](double gate) {
        double sum = 0;
        size_t count = 0;
        for (double z : blocks)
            if (lufs(z) > gate) {
                // Energies are averaged, not decibels; the conversion comes after.
                sum += z;
                ++count;
            }
        return count ? sum / static_cast<double>(count) : 0.0;
    };
    const double above = gatedMean(kSilence);
    if (above <= 0) return kSilence;
    // If the blocks above -70 average -20, the second gate is -30. The loudest block is never
    // under its own average, so at least one passes.
    const double result = lufs(gatedMean(lufs(above) - 10.0));
    return result < kSilence ? kSilence : result;
}

// Returns the gain applied, or 1 for a buffer too quiet to measure. Going from -20 to -14
// multiplies by 10^(6/20), about 2. Peaks aren't limited here and may pass 1.
float normalizeLoudness(Samples& s, double lufs, bool loop, int rate) {
    const double now = loudness(s, loop, rate);
    if (now <= -70.0) return 1.0f;
    const float k = static_cast<float>(std::pow(10.0, (lufs - now) / 20.0));
    for (float& v : s) v *= k;
    return k;
}

// With n of 4 the factors are 0, 0.25, 0.5, 0.75. A zero length skips the loop, so nothing is
// divided by zero.
void fadeIn(Samples& s, float seconds, int rate) {
    const size_t n = std::min(s.size(), samplesFor(seconds, rate));
    for (size_t i = 0; i < n; ++i) s[i] *= static_cast<float>(i) / static_cast<float>(n);
}

// Mirrors fadeIn from the end: the last sample becomes exactly 0.
void fadeOut(Samples& s, float seconds, int rate) {
    const size_t n = std::min(s.size(), samplesFor(seconds, rate));
    for (size_t i = 0; i < n; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
}

// Adds what rings past the loop point onto the start, as if the previous round were still
// sounding. The modulo handles tails longer than the loop: with a length of 4, samples 4 and 8
// both land on 0. A shorter buffer is padded with silence.
void wrapTail(Samples& s, size_t loopLength) {
    if (loopLength == 0 || s.size() <= loopLength) {
        s.resize(loopLength);
        return;
    }
    for (size_t i = loopLength; i < s.size(); ++i) s[i % loopLength] += s[i];
    s.resize(loopLength);
}

std::vector<int16_t> toPcm16(const Samples& s) {
    std::vector<int16_t> out(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Scaling by 32767 keeps both signs symmetric and within int16_t.
        const float v = std::clamp(s[i], -1.0f, 1.0f) * 32767.0f;
        out[i] = static_cast<int16_t>(v + (v >= 0 ? 0.5f : -0.5f));  // rounded half away from zero
    }
    return out;
}

// ---- Drums -----------------------------------------------------------------------------------------

Samples drumHit(Drum drum, int rate, uint32_t seed) {
    Noise noise(seed);
    Samples out;
    switch (drum) {
        case Drum::Kick: {
            out.resize(samplesFor(0.28, rate));
            double phase = 0;
            for (size_t i = 0; i < out.size(); ++i) {
                const double t = static_cast<double>(i) / rate;
                const double f = 48.0 + 110.0 * std::exp(-t * 28.0);
                // Because the pitch glides from 158 Hz towards 48, the phase is summed step by
                // step; multiplying f by t would bend the sweep.
                phase += f / rate;
                const double body = std::sin(TAU * phase) * std::exp(-t * 9.0);
                const double click = t < 0.004 ? noise.next() * 0.3 * (1.0 - t / 0.004) : 0.0;
                out[i] = static_cast<float>(body + click);
            }
            break;
        }
        case Drum::Snare: {
            out.resize(samplesFor(0.2, rate));
            OnePole hp;
            double phase = 0;
            for (size_t i = 0; i < out.size(); ++i) {
                const double t = static_cast<double>(i) / rate;
                phase += 190.0 / rate;
                const float n = hp.highpass(noise.next(), 1200.0f, rate);
                out[i] = static_cast<float>(n * 0.8 * std::exp(-t * 17.0) + std::sin(TAU * phase) * 0.45 * std::exp(-t * 30.0));
            }
            break;
        }
        case Drum::Hat:
        case Drum::OpenHat: {
            const bool open = drum == Drum::OpenHat;
            out.resize(samplesFor(open ? 0.22 : 0.05, rate));
            OnePole hp1, hp2;
            for (size_t i = 0; i < out.size(); ++i) {
                const double t = static_cast<double>(i) / rate;
                // Two filters in series cut the lows more steeply; each needs its own state.
                float n = hp2.highpass(hp1.highpass(noise.next(), 5000.0f, rate), 5000.0f, rate);
                out[i] = static_cast<float>(n * std::exp(-t * (open ? 14.0 : 70.0)));
            }
            break;
        }
    }
    // The buffers end before the decay does, the kick still at about 8%, so the fade-out prevents
    // a click.
    fadeIn(out, 0.0005f, rate);
    fadeOut(out, 0.01f, rate);
    return out;
}

// ---- Sequencer ---------------------------------------------------------------------------------------

size_t Song::stepSamples(int rate) const {
    // At 120 bpm and 4 steps per beat a step is 0.125 s, or 6000 samples at 48000. Rounding here
    // once gives all steps the same whole length.
    const double secondsPerStep = 60.0 / bpm / stepsPerBeat;
    return static_cast<size_t>(std::lround(secondsPerStep * rate));
}

// A name starts a note, "-" lengthens it by a step, and "." or an unreadable name is a rest. "c4 -
// . e4" gives a note of length 2 at step 0 and one of length 1 at step 3.
void Song::addPart(const Instrument& inst, std::string_view steps, int transpose) {
    const int index = static_cast<int>(instruments.size());
    instruments.push_back(inst);
    int step = 0;
    // An index stays valid when notes grows and moves its storage; a pointer wouldn't.
    int open = -1;  // index in notes of the note being held
    for (std::string_view t : tokens(steps)) {
        if (step >= totalSteps()) break;
        if (t == "-") {
            if (open >= 0) ++notes[static_cast<size_t>(open)].length;
        } else if (t == ".") {
            open = -1;
        } else {
            const int n = noteNumber(t);
            if (n < 0) {
                open = -1;
            } else {
                notes.push_back({step, 1, static_cast<double>(n + transpose), index, 1.0f});
                open = static_cast<int>(notes.size()) - 1;
            }
        }
        ++step;
    }
}

// Repeats by token until the song is full: 6 tokens over 16 steps run 6, 6, then 4. A pattern that
// opens with "-" extends the note held at the end of the previous round.
void Song::addPartLooped(const Instrument& inst, std::string_view steps, int transpose) {
    const auto list = tokens(steps);
    if (list.empty()) return;
    std::string text;
    for (int i = 0; i < totalSteps(); ++i) {
        text += list[static_cast<size_t>(i) % list.size()];
        text += ' ';
    }
    addPart(inst, text, transpose);
}

void Song::addDrums(Drum drum, float gain, std::string_view steps) {
    int step = 0;
    for (std::string_view t : tokens(steps)) {
        if (step >= totalSteps()) break;
        // Other tokens are silent but still use up a step.
        if (t == "x") hits.push_back({step, drum, gain});
        else if (t == "X") hits.push_back({step, drum, gain * 1.4f});
        ++step;
    }
}

void Song::addDrumsLooped(Drum drum, float gain, std::string_view steps) {
    const auto list = tokens(steps);
    if (list.empty()) return;
    std::string text;
    for (int i = 0; i < totalSteps(); ++i) {
        text += list[static_cast<size_t>(i) % list.size()];
        text += ' ';
    }
    addDrums(drum, gain, text);
}

Samples Song::render(int rate) const {
    const size_t step = stepSamples(rate);
    const size_t loop = loopSamples(rate);
    // Two extra seconds give the last notes room to ring before wrapTail folds them back.
    Samples out(loop + samplesFor(2.0, rate), 0.0f);
    const double stepSec = static_cast<double>(step) / rate;

    for (const Note& n : notes) {
        const Instrument& inst = instruments[static_cast<size_t>(n.instrument)];
        // Two steps of 0.125 s at a gate of 0.8 are held for 0.2 s; the envelope then decides how
        // long the note sounds in all.
        const float held = static_cast<float>(n.length * stepSec * inst.gate);
        const size_t len = std::min(samplesFor(inst.env.length(held), rate), out.size());
        const size_t start = static_cast<size_t>(n.step) * step;
        const double baseHz = noteHz(n.midi);
        // Oscillator and filter start afresh for each note, so nothing carries over from the one
        // before.
        double phase = 0;
        OnePole lp;
        // The vibrato's sine as a rotating phasor (one multiply per sample instead of a sin).
        const double vStep = TAU * inst.vibratoRate / rate;
        const double vc = std::cos(vStep), vs = std::sin(vStep);
        double vx = 1.0, vy = 0.0;  // cos, sin of the vibrato phase
        for (size_t i = 0; i < len && start + i < out.size(); ++i) {
            const float t = static_cast<float>(i) / rate;
            double hz = baseHz;
            // The phasor turns only once the delay is over, so the vibrato starts at sine 0, and
            // the depth grows over 0.2 s; the pitch doesn't jump.
            if (inst.vibratoDepth > 0 && t > inst.vibratoDelay) {
                const float ramp = std::min(1.0f, (t - inst.vibratoDelay) / 0.2f);
                const double semis = inst.vibratoDepth * ramp * vy;
                hz *= 1.0 + semis * (0.6931471805599453 / 12.0);  // 2^(semis/12) for small bends
                // vy still needs the old vx, hence the temporary.
                const double nx = vx * vc - vy * vs;
                vy = vx * vs + vy * vc;
                vx = nx;
            }
            const double dt = hz / rate;
            float v = 0;
            switch (inst.wave) {
                case Wave::Pulse: v = pulse(phase, dt, inst.duty); break;
                case Wave::Triangle: v = triangle(phase); break;
                case Wave::Saw: v = saw(phase, dt); break;
                case Wave::Sine: v = sine(phase); break;
            }
            // Wrapping keeps the phase small, so long notes don't lose precision.
            phase = wrap01(phase + dt);
            if (inst.lowpass > 0) v = lp.lowpass(v, inst.lowpass, rate);
            out[start + i] += v * inst.env.at(t, held) * inst.gain * n.velocity;
        }
    }

    // Each drum is synthesized once per render and reused for its hits, which differ only in start
    // and gain.
    std::map<Drum, Samples> kits;
    for (const Hit& h : hits) {
        auto it = kits.find(h.drum);
        if (it == kits.end()) it = kits.emplace(h.drum, drumHit(h.drum, rate, 7u + static_cast<uint32_t>(h.drum))).first;
        const size_t start = static_cast<size_t>(h.step) * step;
        for (size_t i = 0; i < it->second.size() && start + i < out.size(); ++i) out[start + i] += it->second[i] * h.gain;
    }

    // Has to come after all notes and hits are mixed, or their tails would be cut off at the loop
    // point.
    wrapTail(out, loop);
    return out;
}

}  // namespace content::synth
