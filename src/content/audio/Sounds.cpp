#include "content/audio/Sounds.h"
#include "content/audio/Synth.h"
#include "engine/core/Log.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace content::sounds {

using namespace content::synth;

namespace {

double secs(size_t i) { return static_cast<double>(i) / RATE; }

// ---- Effects -------------------------------------------------------------------------------------

// A crash: a burst of noise closing down, a low thump, ringing metal and a few bits of debris.
Samples collision() {
    Samples s(samplesFor(1.1));
    Noise noise(0xC0FFEEu), debrisNoise(0xBADCAFEu);
    Svf body, debris;
    static const double kMetal[5][2] = {{523, 0.25}, {1187, 0.2}, {1693, 0.14}, {2417, 0.1}, {3251, 0.07}};
    static const double kDebris[5] = {0.13, 0.19, 0.26, 0.37, 0.52};
    double thumpPhase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = secs(i);
        const float cutoff = static_cast<float>(250.0 + 7000.0 * std::exp(-t * 4.0));
        const double burst = body.process(noise.next(), cutoff, 0.8f).low * std::exp(-t * 4.5);
        thumpPhase += (35.0 + 85.0 * std::exp(-t * 6.0)) / RATE;
        const double thump = std::sin(TAU * thumpPhase) * std::exp(-t * 9.0);
        double metal = 0;
        for (int k = 0; k < 5; ++k)
            metal += kMetal[k][1] * std::sin(TAU * kMetal[k][0] * t) * std::exp(-t * (6.0 + 2.0 * k));
        double bits = 0;
        const float dn = debris.process(debrisNoise.next(), 4200.0f, 3.0f).band;
        for (double at : kDebris)
            if (t >= at && t < at + 0.04) bits += dn * 0.5 * std::exp(-(t - at) * 90.0) * (1.0 - (at - 0.13));
        s[i] = static_cast<float>(burst * 0.9 + thump * 0.9 + metal * 0.6 + bits);
    }
    fadeIn(s, 0.001f);
    fadeOut(s, 0.08f);
    normalize(s, 0.55f);
    return s;
}

// A short, soft tick for buttons.
Samples click() {
    Samples s(samplesFor(0.05));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = secs(i);
        s[i] = static_cast<float>(std::sin(TAU * 1400.0 * t) * std::exp(-t * 110.0) +
                                  0.3 * std::sin(TAU * 2800.0 * t) * std::exp(-t * 200.0));
    }
    fadeIn(s, 0.0008f);
    fadeOut(s, 0.01f);
    normalize(s, 0.4f);
    return s;
}

// Tyres swishing across a lane: band-passed noise falling in pitch.
Samples turn() {
    const double len = 0.4;
    Samples s(samplesFor(len));
    Noise noise(0x5EEDu);
    Svf f;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = secs(i);
        const double env = t < 0.07 ? t / 0.07 : std::exp(-(t - 0.07) * 7.0);
        const float centre = static_cast<float>(1900.0 - 1000.0 * t / len);
        s[i] = static_cast<float>(f.process(noise.next(), centre, 2.0f).band * env);
    }
    fadeOut(s, 0.03f);
    normalize(s, 0.35f);
    return s;
}

// A bright two-note chime (B5 then E6).
Samples coins() {
    Samples s(samplesFor(0.65));
    struct N {
        double at, hz, until;
    };
    const N notes[2] = {{0.0, 987.77, 0.075}, {0.075, 1318.51, 10.0}};
    for (const N& n : notes) {
        for (size_t i = samplesFor(n.at); i < s.size(); ++i) {
            const double t = secs(i) - n.at;
            double env = std::min(1.0, t / 0.002) * std::exp(-t * 8.0);
            if (secs(i) > n.until) env *= std::exp(-(secs(i) - n.until) * 120.0);  // the first note is damped
            const double ph = n.hz * t;
            const double v = std::sin(TAU * ph) + 0.25 * std::sin(TAU * 2.0 * ph) + 0.15 * pulse(ph, n.hz / RATE, 0.5);
            s[i] += static_cast<float>(v * env);
        }
    }
    fadeOut(s, 0.05f);
    normalize(s, 0.45f);
    return s;
}

// A falling, wobbling buzz.
Samples hurt() {
    Samples s(samplesFor(0.5));
    OnePole lp;
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = secs(i);
        const double hz = 520.0 * std::exp(-t * 2.2) * (1.0 + 0.04 * std::sin(TAU * 25.0 * t));
        const double dt = hz / RATE;
        phase += dt;
        const double env = std::min(1.0, t / 0.003) * (t < 0.35 ? 1.0 : std::max(0.0, 1.0 - (t - 0.35) / 0.15));
        s[i] = static_cast<float>(lp.lowpass(pulse(phase, dt, 0.5), 3000.0f) * env);
    }
    fadeOut(s, 0.01f);
    normalize(s, 0.4f);
    return s;
}

// A beep of the countdown: a tone of `hz` held for `hold` seconds, then let go over 0.1 s.
Samples beep(double hz, double hold) {
    Samples s(samplesFor(hold + 0.1));
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = secs(i);
        const double env = std::min(1.0, t / 0.003) * (t < hold ? 1.0 : std::max(0.0, 1.0 - (t - hold) / 0.1));
        const double ph = hz * t;
        s[i] = static_cast<float>((0.8 * std::sin(TAU * ph) + 0.3 * triangle(ph + 0.25)) * env);
    }
    normalize(s, 0.4f);
    return s;
}

// The countdown beep, for every digit.
Samples start() { return beep(880.0, 0.2); }

// Over the last digit's beep, an octave up and held longer: the last one rings higher.
Samples startLast() { return beep(1760.0, 0.3); }

// A car rushing past: noise whose band sweeps up and down, with a dropping tone.
Samples passcar() {
    Samples s(samplesFor(0.8));
    Noise noise(0xF00Du);
    Svf f;
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = secs(i);
        const double bell = std::exp(-std::pow((t - 0.3) / 0.13, 2.0));
        const double amp = std::exp(-std::pow((t - 0.3) / 0.17, 2.0));
        const float centre = static_cast<float>(500.0 + 2200.0 * bell);
        const double hz = 250.0 + 80.0 / (1.0 + std::exp((t - 0.3) * 25.0));
        phase += hz / RATE;
        s[i] = static_cast<float>((f.process(noise.next(), centre, 1.5f).band + 0.15 * triangle(phase)) * amp);
    }
    fadeIn(s, 0.005f);
    fadeOut(s, 0.02f);
    normalize(s, 0.4f);
    return s;
}

// Runs an IIR filter over a loop twice, so that its state at the start of the kept pass is the
// state it ends with: the filtered loop repeats without a seam.
template <class F>
Samples filterLoop(const Samples& in, F&& filter) {
    Samples out(in.size());
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < in.size(); ++i) out[i] = filter(in[i]);
    return out;
}

// The boost loop: an engine note at 58 Hz, firing at 29 Hz, over the rush of the nitro. Every
// part repeats a whole number of times in one second, so the loop is seamless.
Samples run() {
    const size_t n = samplesFor(1.0);
    Noise noise(0xAB0B0u);
    Samples white(n);
    for (float& v : white) v = noise.next();
    Svf jetF, rumbleF;
    OnePole jetLp1, jetLp2;
    const Samples jet = filterLoop(white, [&](float x) {
        return jetLp2.lowpass(jetLp1.lowpass(jetF.process(x, 600.0f, 1.2f).band, 1500.0f), 1500.0f);
    });
    const Samples rumble = filterLoop(white, [&](float x) { return rumbleF.process(x, 160.0f, 0.7f).low; });
    Samples s(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = secs(i);
        double engine = 0;
        for (int k = 1; k <= 12; ++k) engine += std::sin(TAU * 58.0 * k * t + 0.7 * k) / k;
        engine *= 1.0 + 0.35 * std::sin(TAU * 29.0 * t);
        const double whine = 0.04 * std::sin(TAU * 1160.0 * t);  // the turbo, 20 times the engine note
        s[i] = static_cast<float>(engine * 0.6 + jet[i] * 1.6 + rumble[i] * 0.6 + whine);
    }
    normalize(s, 0.3f);
    return s;
}

// The engine while cruising: a low four-stroke note at 48 Hz firing at 24 Hz, a soft intake
// rush and a little valve ticking; the player's car plays it looping with its pitch following
// the speed. Every part repeats a whole number of times in one second, so the loop is seamless.
Samples engine() {
    const size_t n = samplesFor(1.0);
    Noise noise(0xE46u);
    Samples white(n);
    for (float& v : white) v = noise.next();
    Svf intakeF;
    OnePole intakeLp;
    const Samples intake = filterLoop(white, [&](float x) { return intakeLp.lowpass(intakeF.process(x, 320.0f, 0.9f).band, 900.0f); });
    Samples s(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = secs(i);
        double note = 0;
        for (int k = 1; k <= 8; ++k) note += std::sin(TAU * 48.0 * k * t + 0.9 * k) / (k * k * 0.5 + 0.5);
        const double firing = 1.0 + 0.45 * std::sin(TAU * 24.0 * t) + 0.15 * std::sin(TAU * 48.0 * t + 1.3);
        const double ticks = 0.05 * std::sin(TAU * 960.0 * t) * (0.5 + 0.5 * std::sin(TAU * 24.0 * t));
        s[i] = static_cast<float>(note * firing * 0.5 + intake[i] * 0.8 + ticks);
    }
    return s;
}

// Two tones of 0.6 s each (960 Hz and 770 Hz, whole numbers of cycles), gliding into each other
// over 20 ms, with odd harmonics for the horn's edge.
Samples siren() {
    const double half = 0.6, period = 1.2, glide = 0.02;
    const double fA = 960.0, fB = 770.0;
    const size_t n = samplesFor(period);
    // The frequency is the step between the tones averaged over the glide window, so the glides
    // keep the cycle count of the plain steps.
    auto overlapA = [&](double t) {
        double lo = t - glide / 2, hi = t + glide / 2, sum = 0;
        for (int k = -1; k <= 1; ++k) {
            const double a0 = k * period, a1 = k * period + half;
            sum += std::max(0.0, std::min(hi, a1) - std::max(lo, a0));
        }
        return sum / glide;
    };
    auto freq = [&](double t) { return fB + (fA - fB) * overlapA(t); };
    std::vector<double> phase(n + 1);
    phase[0] = 0;
    for (size_t i = 0; i < n; ++i) phase[i + 1] = phase[i] + 0.5 * (freq(secs(i)) + freq(secs(i + 1))) / RATE;
    const double scale = std::round(phase[n]) / phase[n];  // a whole number of cycles per loop
    Samples s(n);
    for (size_t i = 0; i < n; ++i) {
        const double p = phase[i] * scale;
        s[i] = static_cast<float>(std::sin(TAU * p) + 0.3 * std::sin(TAU * 3 * p) + 0.12 * std::sin(TAU * 5 * p));
    }
    normalize(s, 0.35f);
    return s;
}

// ---- Music ----------------------------------------------------------------------------------------

// Chord by name ("Am", "F", "G#", "Bm"): root note number in octave 2, and whether it is minor.
struct Chord {
    int root;
    bool minor;
};
Chord chord(std::string_view name) {
    const bool minor = name.size() > 1 && name.back() == 'm';
    std::string n(minor ? name.substr(0, name.size() - 1) : name);
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int root = noteNumber(n + "2");
    if (root > noteNumber("e2")) root -= 12;  // keep the bass low: roots from f1 to e2
    return {root, minor};
}

Instrument leadPulse() {
    Instrument i;
    i.wave = Wave::Pulse;
    i.duty = 0.25f;
    i.env = {0.004f, 0.12f, 0.55f, 0.06f};
    i.gain = 0.22f;
    i.vibratoDepth = 0.25f;
    i.vibratoDelay = 0.18f;
    i.gate = 0.9f;
    i.lowpass = 5000.0f;
    return i;
}

Instrument arpPulse() {
    Instrument i;
    i.wave = Wave::Pulse;
    i.duty = 0.125f;
    i.env = {0.002f, 0.05f, 0.3f, 0.03f};
    i.gain = 0.07f;
    i.gate = 0.7f;
    i.lowpass = 4000.0f;
    return i;
}

Instrument bassTriangle() {
    Instrument i;
    i.wave = Wave::Triangle;
    i.env = {0.003f, 0.05f, 0.85f, 0.03f};
    i.gain = 0.42f;
    i.gate = 0.8f;
    return i;
}

int addInstrument(Song& song, const Instrument& inst) {
    song.instruments.push_back(inst);
    return static_cast<int>(song.instruments.size()) - 1;
}

// A sixteenth-note arpeggio over the chord of each bar: root, third, fifth, octave.
void addArpeggio(Song& song, const std::vector<std::string_view>& chords, int octaveUp, int stride = 1) {
    const int inst = addInstrument(song, arpPulse());
    for (int bar = 0; bar < song.bars; ++bar) {
        const Chord c = chord(chords[static_cast<size_t>(bar) % chords.size()]);
        const int tones[4] = {0, c.minor ? 3 : 4, 7, 12};
        for (int k = 0; k < song.stepsPerBar; k += stride)
            song.notes.push_back({bar * song.stepsPerBar + k, stride, static_cast<double>(c.root + 12 * octaveUp + tones[(k / stride) % 4]),
                                  inst, (k % 4 == 0) ? 1.0f : 0.75f});
    }
}

// Bass lines from the chords; each pattern entry is {step, length, interval above the root}.
struct BassHit {
    int step, length, interval;
};
void addBass(Song& song, const std::vector<std::string_view>& chords, const std::vector<BassHit>& pattern) {
    const int inst = addInstrument(song, bassTriangle());
    for (int bar = 0; bar < song.bars; ++bar) {
        const Chord c = chord(chords[static_cast<size_t>(bar) % chords.size()]);
        for (const BassHit& h : pattern)
            song.notes.push_back({bar * song.stepsPerBar + h.step, h.length, static_cast<double>(c.root + 12 + h.interval), inst,
                                  h.step % 8 == 0 ? 1.0f : 0.85f});
    }
}

// A snare roll over the last four steps of the given bars.
void addFills(Song& song, std::initializer_list<int> bars, float gain) {
    for (int bar : bars)
        for (int k = 12; k < 16; ++k) song.hits.push_back({bar * song.stepsPerBar + k, Drum::Snare, gain * (0.7f + 0.1f * (k - 12))});
}

// "Highway": A minor at 150 beats a minute, 16 bars (25.6 s).
Samples bg1() {
    Song song;
    song.bpm = 150;
    song.bars = 16;
    const std::vector<std::string_view> chords = {"Am", "F", "C", "G", "Am", "F", "C", "E",
                                                  "F",  "G", "Am", "Am", "F", "G", "E", "E"};
    song.addPart(leadPulse(),
                 "e5 - - e5 a5 - - - g5 - e5 - d5 - c5 - | c5 - - c5 f5 - - - e5 - c5 - a4 - c5 - |"
                 "g4 - - g4 c5 - - - e5 - g5 - e5 - c5 - | d5 - - - b4 - - - g4 - - - . . . . |"
                 "e5 - - e5 a5 - - - b5 - c6 - b5 - a5 - | a5 - - a5 f5 - - - e5 - f5 - e5 - c5 - |"
                 "e5 - - - g5 - - - c6 - - - b5 - a5 - | g#5 - - - b5 - - - e5 - - - . . . . |"
                 "a5 - c6 - a5 - f5 - c5 - f5 - a5 - c6 - | b5 - d6 - b5 - g5 - d5 - g5 - b5 - d6 - |"
                 "c6 - - - b5 - a5 - e5 - - - a5 - c6 - | b5 - - - a5 - - - . . . . e5 - e5 - |"
                 "f5 - - f5 a5 - - - c6 - a5 - f5 - a5 - | g5 - - g5 b5 - - - d6 - b5 - g5 - b5 - |"
                 "g#5 - - - b5 - - - e6 - - - d6 - b5 - | g#5 - - - e5 - - - . . . . . . . .");
    addArpeggio(song, chords, 2);
    addBass(song, chords, {{0, 2, 0}, {2, 2, 12}, {4, 2, 0}, {6, 2, 12}, {8, 2, 0}, {10, 2, 12}, {12, 2, 0}, {14, 2, 12}});
    song.addDrumsLooped(Drum::Kick, 0.55f, "x . . . . . . . x . x . . . . .");
    song.addDrumsLooped(Drum::Snare, 0.3f, ". . . . x . . . . . . . x . . .");
    song.addDrumsLooped(Drum::Hat, 0.12f, "x . X . x . X . x . X . x . X .");
    addFills(song, {7, 15}, 0.25f);
    Samples s = song.render();
    normalize(s, 0.4f);
    return s;
}

// "Night Drive": E minor at 136 beats a minute, 12 bars (about 21 s), four on the floor.
Samples bg2() {
    Song song;
    song.bpm = 136;
    song.bars = 12;
    const std::vector<std::string_view> chords = {"Em", "C", "G", "D", "Em", "C", "Am", "B", "C", "D", "Em", "Em"};
    Instrument lead = leadPulse();
    lead.duty = 0.5f;
    lead.lowpass = 3800.0f;
    lead.gain = 0.2f;
    song.addPart(lead,
                 "b4 - e5 - g5 - b5 - a5 - g5 - f#5 - g5 - | e5 - - - g5 - - - c6 - b5 - g5 - e5 - |"
                 "d5 - g5 - b5 - d6 - c6 - b5 - a5 - b5 - | a5 - - - f#5 - - - d5 - - - . . . . |"
                 "e6 - - - d6 - b5 - g5 - - - b5 - e6 - | d6 - - - c6 - g5 - e5 - - - g5 - c6 - |"
                 "c6 - b5 - a5 - e5 - c5 - e5 - a5 - c6 - | b5 - - - d#6 - - - f#6 - - - . . . . |"
                 "e6 - - e6 d6 - c6 - g5 - - - e5 - g5 - | f#6 - - f#6 e6 - d6 - a5 - - - f#5 - a5 - |"
                 "g6 - - - f#6 - e6 - b5 - - - g5 - b5 - | e6 - - - - - - - b5 - - - . . . .",
                 -12);
    addArpeggio(song, chords, 3, 2);
    addBass(song, chords, {{0, 1, 0}, {1, 1, 0}, {2, 1, 12}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}, {6, 1, 12}, {7, 1, 0},
                           {8, 1, 0}, {9, 1, 0}, {10, 1, 12}, {11, 1, 0}, {12, 1, 7}, {13, 1, 7}, {14, 1, 12}, {15, 1, 7}});
    song.addDrumsLooped(Drum::Kick, 0.5f, "x . . . x . . . x . . . x . . .");
    song.addDrumsLooped(Drum::Snare, 0.26f, ". . . . x . . . . . . . x . . .");
    song.addDrumsLooped(Drum::OpenHat, 0.07f, ". . x . . . x . . . x . . . x .");
    song.addDrumsLooped(Drum::Hat, 0.05f, ". x . x . x . x . x . x . x . x");
    addFills(song, {3, 7, 11}, 0.22f);
    Samples s = song.render();
    normalize(s, 0.4f);
    return s;
}

// "Garage": C major at 112 beats a minute, 8 bars (about 17 s), laid back.
Samples menuSound() {
    Song song;
    song.bpm = 112;
    song.bars = 8;
    const std::vector<std::string_view> chords = {"C", "Am", "F", "G", "C", "Am", "F", "G"};
    Instrument lead = leadPulse();
    lead.duty = 0.5f;
    lead.lowpass = 2500.0f;
    lead.gain = 0.2f;
    lead.env = {0.01f, 0.2f, 0.6f, 0.12f};
    song.addPart(lead,
                 "e5 - - - g5 - - - c6 - - - g5 - - - | a5 - - - g5 - e5 - c5 - - - e5 - - - |"
                 "f5 - - - a5 - - - c6 - - - a5 - f5 - | g5 - - - - - - - d5 - - - . . . . |"
                 "e5 - g5 - c6 - e6 - d6 - c6 - g5 - - - | a5 - - - c6 - - - e6 - - - c6 - a5 - |"
                 "f5 - a5 - c6 - a5 - g5 - f5 - e5 - d5 - | d5 - - - g4 - - - b4 - - - d5 - - -");
    addArpeggio(song, chords, 2, 2);
    addBass(song, chords, {{0, 3, 0}, {6, 2, 0}, {8, 3, 7}, {12, 2, 12}});
    song.addDrumsLooped(Drum::Kick, 0.35f, "x . . . . . . . x . . x . . . .");
    song.addDrumsLooped(Drum::Snare, 0.15f, ". . . . x . . . . . . . x . . .");
    song.addDrumsLooped(Drum::Hat, 0.06f, "x . x . x . x . x . x . x . x .");
    Samples s = song.render();
    normalize(s, 0.38f);
    return s;
}

struct Recipe {
    const char* name;
    bool loop;
    Samples (*make)();
    double lufs;  // the clip's loudness (integrated, BS.1770) at volume 1
};

// The mix. Music sits at −20 LUFS; the countdown beep level with it, so it is heard over the
// music without jumping out; the crash a little below, its bang peaking highest; the rest of the
// effects and loops under the music (the boost loop plays at 0.8, the siren at 0.6 and fading
// with distance, the cruising engine under everything so it never tires).
const Recipe kRecipes[] = {
    {"collision", false, collision, -21.0}, {"click", false, click, -26.0},  {"turn", false, turn, -25.0},
    {"coins", false, coins, -22.0},         {"hurt", false, hurt, -23.0},    {"start", false, start, -20.0},
    {"startLast", false, startLast, -23.0},
    {"passcar", false, passcar, -23.0},     {"run", true, run, -21.0},       {"siren", true, siren, -20.0},
    {"engine", true, engine, -27.0},        {"bg1", true, bg1, -20.0},       {"bg2", true, bg2, -20.0},
    {"menuSound", true, menuSound, -20.0},
};

const Recipe* find(const std::string& name) {
    for (const Recipe& r : kRecipes)
        if (name == r.name) return &r;
    return nullptr;
}

}  // namespace

const std::vector<std::string>& names() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> v;
        for (const Recipe& r : kRecipes) v.emplace_back(r.name);
        return v;
    }();
    return list;
}

bool exists(const std::string& name) { return find(name) != nullptr; }

bool isLoop(const std::string& name) {
    const Recipe* r = find(name);
    return r && r->loop;
}

double targetLoudness(const std::string& name) {
    const Recipe* r = find(name);
    return r ? r->lufs : -70.0;
}

engine::AudioClipPtr make(const std::string& name) {
    const Recipe* r = find(name);
    if (!r) {
        engine::Log::error("Sounds: there is no sound named \"" + name + "\"");
        return nullptr;
    }
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = name;
    clip->sampleRate = RATE;
    Samples samples = r->make();
    normalizeLoudness(samples, r->lufs, r->loop);
    clip->samples = toPcm16(samples);
    clip->samplesOnDeviceOnly = true;  // played only: the sound device keeps its own copy
    return clip;
}

engine::AudioClipPtr clip(const std::string& name) {
    static std::map<std::string, engine::AudioClipPtr> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    engine::AudioClipPtr c = make(name);
    if (c) cache.emplace(name, c);
    return c;
}

}  // namespace content::sounds
