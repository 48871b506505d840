// Audio sources: their play state and clock, the device mirror (listener, positions, gains), and
// real output through OpenAL Soft's wave backend in a process of its own.
#include <gtest/gtest.h>
#include "audio/WavFile.h"
#include "engine/audio/Audio.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include <AL/al.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; runWaveChild copies the list for its child.
extern char** environ;

using namespace engine;

namespace {

// A 16-bit sine at 22050 Hz: tone(0.5f) holds 11025 samples. The default amplitude peaks near
// 16383, or 0.5 once read back as a float, which is far above the 0.1 the wave tests ask for.
AudioClipPtr tone(float seconds, float hz = 440.0f, float amp = 0.5f) {
    auto c = std::make_shared<AudioClip>();
    c->name = "tone";
    c->sampleRate = 22050;
    c->samples.resize(static_cast<size_t>(seconds * c->sampleRate));
    for (size_t i = 0; i < c->samples.size(); ++i)
        c->samples[i] = static_cast<int16_t>(std::sin(6.283185307 * hz * i / c->sampleRate) * amp * 32767);
    return c;
}

// The sources' clocks advance by the dt handed to frames(), so tests compare them with plain sums
// instead of waiting. Only the checks on the device's own playback need real time.
class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override { Log::setQuiet(true); }
    void TearDown() override { Engine::reset(); }
    static void frames(int n, double dt = 1.0 / 30.0) {
        for (int i = 0; i < n; ++i) Engine::runFrame(dt);
    }
    AudioSource* source(AudioClipPtr clip, bool loop = false) {
        Node* n = Node::create("Src");
        auto* s = n->addComponent<AudioSource>();
        s->clip = std::move(clip);
        s->loop = loop;
        return s;
    }
};

}  // namespace

TEST_F(AudioSourceTest, PlayPauseResumeAndStopKeepTheClock) {
    AudioSource* s = source(tone(2.0f));
    s->play();
    EXPECT_TRUE(s->isPlaying());
    frames(15, 0.02);  // 0.3 s
    EXPECT_NEAR(s->time(), 0.3f, 1e-3f);
    s->pause();
    EXPECT_FALSE(s->isPlaying());
    frames(15, 0.02);
    EXPECT_NEAR(s->time(), 0.3f, 1e-3f) << "a paused source holds its place";
    s->unPause();
    EXPECT_TRUE(s->isPlaying());
    frames(5, 0.02);
    // The five frames add 0.1 s to the held 0.3 s; the fifteen paused ones count for nothing.
    EXPECT_NEAR(s->time(), 0.4f, 1e-3f);
    s->play();  // restarts from the beginning
    EXPECT_NEAR(s->time(), 0.0f, 1e-6f);
    s->stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f);
    s->unPause();  // nothing to resume after a stop
    EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, ClipEndsUnlessLoopingAndPitchScalesTheClock) {
    // seconds is the time fed in through frames, time is the clock expected afterwards, in seconds
    // of the clip.
    struct Case {
        bool loop;
        float pitch;
        double seconds;
        bool playing;
        float time;
    };
    // The clip lasts 0.5 s. At pitch 0.5, 1.2 s of frames advance the clock by 0.6 s, which a loop
    // wraps to 0.1. At pitch 2, 0.3 s also give 0.6, but without a loop the source ends and its
    // clock returns to 0.
    const Case cases[] = {
        {false, 1.0f, 0.4, true, 0.4f},  {false, 1.0f, 0.6, false, 0.0f},
        {true, 1.0f, 0.6, true, 0.1f},   {false, 2.0f, 0.2, true, 0.4f},
        {false, 2.0f, 0.3, false, 0.0f}, {true, 0.5f, 1.2, true, 0.1f},
    };
    for (const Case& c : cases) {
        AudioSource* s = source(tone(0.5f), c.loop);
        s->pitch = c.pitch;
        s->play();
        // Rounded because a quotient of two decimals need not be exact in binary, and a bare cast
        // could lose a frame.
        frames(static_cast<int>(std::lround(c.seconds / 0.02)), 0.02);
        EXPECT_EQ(s->isPlaying(), c.playing) << "loop " << c.loop << " pitch " << c.pitch << " after " << c.seconds;
        EXPECT_NEAR(s->time(), c.time, 2e-3f) << "loop " << c.loop << " pitch " << c.pitch << " after " << c.seconds;
        Node::destroy(s->node());
        // A destroyed node goes away in the course of a frame; a dt of zero allows that without
        // moving any clock.
        frames(1, 0.0);
    }
}

TEST_F(AudioSourceTest, PitchChangedWhilePlayingMovesOnAtTheNewRate) {
    AudioSource* s = source(tone(5.0f));
    s->play();
    frames(10, 0.02);  // 0.2 s at 1
    s->pitch = 3.0f;
    frames(10, 0.02);  // 0.2 s at 3
    // 0.2 s at pitch 1 and 0.2 s at pitch 3 make 0.8. Counting one frame at the wrong rate shifts
    // the result by 0.04, so the tolerance leaves open which frame first uses the new pitch.
    EXPECT_NEAR(s->time(), 0.8f, 0.07f);
}

TEST_F(AudioSourceTest, InactiveNodesAndMissingClipsDoNotPlay) {
    AudioSource* s = source(tone(2.0f), true);
    s->play();
    s->node()->setActive(false);
    EXPECT_FALSE(s->isPlaying()) << "a source stops with its node";
    s->node()->setActive(true);
    EXPECT_FALSE(s->isPlaying()) << "and does not come back by itself";
    s->setEnabled(false);
    s->play();
    EXPECT_FALSE(s->isPlaying()) << "a disabled source does not start";
    s->setEnabled(true);
    s->clip.reset();
    s->play();
    EXPECT_FALSE(s->isPlaying()) << "nothing to play";

    // A source set to play on awake starts when it wakes (after the build that made it).
    World::beginBuild();
    // Inside a build the component does not wake when it is added, which leaves room to set the
    // clip and playOnAwake before endBuild wakes it.
    auto* awake = Node::create("OnAwake")->addComponent<AudioSource>();
    awake->clip = tone(1.0f);
    awake->playOnAwake = true;
    EXPECT_FALSE(awake->isPlaying());
    World::endBuild();
    EXPECT_TRUE(awake->isPlaying());
}

TEST_F(AudioSourceTest, OneShotAtAPointIsRemovedWhenItEnds) {
    AudioSource::playClipAtPoint(tone(0.3f), glm::vec3(3, 0, 40), 0.7f);
    EXPECT_EQ(Audio::oneShotCount(), 1u);
    frames(5, 0.02);
    EXPECT_EQ(Audio::oneShotCount(), 1u);
    // Twenty frames of 0.02 s make 0.4 s in all, past the end of the 0.3 s clip; the check before
    // this stood at 0.1 s.
    frames(15, 0.02);
    EXPECT_EQ(Audio::oneShotCount(), 0u);
    AudioSource::playClipAtPoint(nullptr, glm::vec3(0), 1.0f);  // logged, nothing made
    EXPECT_EQ(Audio::oneShotCount(), 0u);
}

// The listener's place and facing on the device follow the camera as it moves or turns, stay
// while it stands still, fall back to the origin while it is switched off and come back unmoved.
TEST_F(AudioSourceTest, DeviceListenerFollowsEveryMoveAndTurnOfTheCamera) {
    Audio::install();
    if (!Audio::hasDevice()) GTEST_SKIP() << "no OpenAL device on this machine";
    Node* cam = Node::create("Camera");
    cam->addComponent<AudioListener>();
    // Reads the listener back from OpenAL. want holds the position in 0..2, forward in 3..5 and up
    // in 6..8, since AL_ORIENTATION returns forward and then up in one array of six. Each z is
    // negated because the engine's world is left-handed and OpenAL's is right-handed.
    auto expectListener = [](const glm::vec3& pos, const glm::vec3& fwd, const glm::vec3& up, const char* what) {
        SCOPED_TRACE(what);
        ALfloat p[3], o[6];
        alGetListenerfv(AL_POSITION, p);
        alGetListenerfv(AL_ORIENTATION, o);
        const float want[9] = {pos.x, pos.y, -pos.z, fwd.x, fwd.y, -fwd.z, up.x, up.y, -up.z};
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], want[i], 1e-5f) << "position " << i;
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(o[i], want[3 + i], 1e-5f) << "orientation " << i;
    };
    cam->setPosition(glm::vec3(2, 3, 4));
    cam->setEulerAngles(glm::vec3(20, 30, 0));
    frames(1);
    expectListener(cam->position(), cam->forward(), cam->up(), "placed and turned");
    frames(2);
    expectListener(cam->position(), cam->forward(), cam->up(), "standing still");
    cam->setEulerAngles(glm::vec3(-10, 100, 15));
    frames(1);
    expectListener(cam->position(), cam->forward(), cam->up(), "turned only");
    cam->setPosition(glm::vec3(-5, 1, 60));
    frames(1);
    expectListener(cam->position(), cam->forward(), cam->up(), "moved only");

    cam->setActive(false);
    frames(1);
    expectListener(glm::vec3(0), glm::vec3(0, 0, 1), glm::vec3(0, 1, 0), "no listener: the origin, facing ahead");
    // The camera's pose is the same as before it was switched off, while the device now holds the
    // origin. Skipping the update because the camera itself has not moved would leave the listener
    // in the wrong place.
    cam->setActive(true);
    frames(1);
    expectListener(cam->position(), cam->forward(), cam->up(), "back again, unmoved");
}

// The device mirror: where a device is open (the null backend counts), what OpenAL is told.
// A clip that leaves its samples to the device: they are freed once the device has them all,
// and the clip keeps its length, its clock, its loop and its buffer for the next play.
TEST_F(AudioSourceTest, AClipWhoseSamplesWentToTheDeviceKeepsItsLengthLoopAndBuffer) {
    Audio::install();
    if (!Audio::hasDevice()) GTEST_SKIP() << "no OpenAL device on this machine";
    AudioClipPtr clip = tone(0.5f);
    clip->samplesOnDeviceOnly = true;
    // Counted before play(), which empties the vector; later checks on frames and buffer size rely
    // on this number.
    const size_t frames0 = clip->samples.size();
    AudioSource* s = source(clip, true);
    s->play();
    // Capacity rather than size: a vector that was only cleared would be empty and still hold its
    // memory.
    EXPECT_EQ(clip->samples.capacity(), 0u) << "freed, memory and all";
    EXPECT_EQ(clip->frames(), frames0);
    EXPECT_NEAR(clip->length(), 0.5f, 1e-4f);
    ALint bytes = 0, looping = 0;
    alGetBufferi(clip->alBuffer, AL_SIZE, &bytes);
    EXPECT_EQ(bytes, static_cast<ALint>(frames0 * sizeof(int16_t))) << "the device has every sample";
    frames(30, 0.02);  // 0.6 s: past the end, round again
    alGetSourcei(s->alSource, AL_LOOPING, &looping);
    EXPECT_EQ(looping, AL_TRUE);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.1f, 2e-3f);
    // With the samples gone the buffer cannot be filled a second time, so the next play has to
    // find this same one.
    const uint32_t buffer = clip->alBuffer;
    s->loop = false;
    s->play();  // again, from the buffer it has
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(clip->alBuffer, buffer);
    ALint bound = 0;
    alGetSourcei(s->alSource, AL_BUFFER, &bound);
    EXPECT_EQ(static_cast<uint32_t>(bound), buffer);
    frames(30, 0.02);
    EXPECT_FALSE(s->isPlaying()) << "ends at its length when not looping";
    AudioClipPtr kept = tone(0.5f);  // without the flag the samples stay
    source(kept)->play();
    EXPECT_EQ(kept->samples.size(), frames0);
}

TEST_F(AudioSourceTest, DeviceFollowsListenerSourcePositionAndMute) {
    Audio::install();
    if (!Audio::hasDevice()) GTEST_SKIP() << "no OpenAL device on this machine";
    Node* cam = Node::create("Camera");
    cam->addComponent<AudioListener>();
    cam->setPosition(glm::vec3(1, 2, 3));
    AudioSource* s = source(tone(2.0f), true);
    s->spatial = true;
    s->node()->setPosition(glm::vec3(-4, 0, 30));
    s->volume = 0.6f;
    s->play();
    frames(1);
    ALfloat p[3];
    alGetListenerfv(AL_POSITION, p);
    EXPECT_FLOAT_EQ(p[0], 1);
    EXPECT_FLOAT_EQ(p[1], 2);
    EXPECT_FLOAT_EQ(p[2], -3) << "the left-handed world is mirrored in z for OpenAL";
    alGetSourcefv(s->alSource, AL_POSITION, p);
    EXPECT_FLOAT_EQ(p[0], -4);
    EXPECT_FLOAT_EQ(p[2], -30);
    // Starts at a value no gain can have, so a query that fails and writes nothing does not pass
    // for a result.
    ALfloat gain = -1;
    alGetSourcef(s->alSource, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.6f);
    ALint state = 0;
    alGetSourcei(s->alSource, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);

    // Mute, source and camera change together, and the single frame below has to carry all three
    // to the device.
    s->mute = true;
    s->node()->setPosition(glm::vec3(0, 0, 10));
    cam->setPosition(glm::vec3(0, 0, 9));
    frames(1);
    alGetSourcef(s->alSource, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.0f);
    alGetSourcefv(s->alSource, AL_POSITION, p);
    EXPECT_FLOAT_EQ(p[2], -10);
    alGetListenerfv(AL_POSITION, p);
    EXPECT_FLOAT_EQ(p[2], -9);

    // The offset read below advances with the device and not with frames(), so real time must
    // pass. 150 ms leaves a wide margin over the 0.05 s that the check asks for.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // the device plays on in real time
    // From here on no frame is run: pause, play, unPause and switching the node off must each
    // reach the device within the call itself.
    s->pause();
    alGetSourcei(s->alSource, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PAUSED);
    ALfloat offset = 0;
    alGetSourcef(s->alSource, AL_SEC_OFFSET, &offset);
    EXPECT_GT(offset, 0.05f);
    s->play();  // a paused source played again starts from the beginning, on the device too
    alGetSourcef(s->alSource, AL_SEC_OFFSET, &offset);
    EXPECT_LT(offset, 0.05f);
    s->pause();
    s->unPause();
    alGetSourcei(s->alSource, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
    s->node()->setActive(false);
    alGetSourcei(s->alSource, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
}

// ---- Real output through the wave backend ---------------------------------------------------------
//
// OpenAL Soft reads its driver list and configuration once per process, so each case runs this
// test binary again with the wave driver chosen, and reads the file it wrote.

namespace {

// Serves as both switch and argument: when it is set, the child test runs, and its value names the
// scenario.
const char* kChildEnv = "NITRO_AUDIO_WAVE_CASE";

// exitCode stays -1 when the temporary directory or the process could not be made, and is also -1
// when a signal ended the child. wav.ok tells separately whether a mix could be read.
struct WaveRun {
    int exitCode = -1;
    audiotest::Wav wav;
    std::string log;  // the child's output, when it failed
};

// Writes an OpenAL configuration into a fresh directory, starts this binary again with an adjusted
// environment, waits for it to end and reads the mix. The result is held in memory, so the
// directory can be removed before returning.
WaveRun runWaveChild(const std::string& scenario) {
    WaveRun r;
    namespace fs = std::filesystem;
    // mkdtemp replaces the X's in place, so the string must be writable and holds the real path
    // afterwards.
    std::string dir = (fs::temp_directory_path() / "nitro-wave-XXXXXX").string();
    if (!mkdtemp(dir.data())) return r;
    const std::string wavPath = dir + "/mix.wav", confPath = dir + "/alsoft.conf";
    {
        // The stream lives in its own scope so that it is flushed and closed before the child
        // reads the file.
        std::ofstream conf(confPath);
        // 16-bit samples are one of the two layouts readWav accepts. Dithering would add noise to
        // a silent mix, which the silent cases hold to a peak under 0.002.
        conf << "[general]\nchannels = mono\nsample-type = int16\nfrequency = 22050\ndither = false\n"
             << "[wave]\nfile = " << wavPath << "\n";
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v(*e);
        // Inherited OpenAL Soft settings and an older case name are left out, so that each
        // variable set below occurs once and the developer's own setup cannot change the result.
        // rfind at position 0 is a starts-with test.
        if (v.rfind("ALSOFT_", 0) == 0 || v.rfind(kChildEnv, 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("ALSOFT_DRIVERS=wave");
    env.push_back("ALSOFT_CONF=" + confPath);
    env.push_back(std::string(kChildEnv) + "=" + scenario);
    // These pointers refer to the characters of the strings in env, so env must not change or go
    // out of scope until the spawn has returned.
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    // Restricts the child to its own test. Without the filter it would run the AudioWave case as
    // well and start further children in turn.
    std::string filter = "--gtest_filter=AudioWaveChild.*";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    const std::string logPath = dir + "/child.log";
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    // Standard output is opened on the log first and standard error is then made a copy of it. The
    // actions run in this order, so swapping them would send errors to the old output.
    posix_spawn_file_actions_addopen(&io, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&io, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &io, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&io);
    if (spawned != 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.wav = audiotest::readWav(wavPath);
    // The log has to be read here, since the directory that holds it is removed just below.
    if (r.exitCode != 0) {
        std::ifstream log(logPath);
        r.log.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    }
    fs::remove_all(dir);
    return r;
}

// The largest absolute sample; an empty list gives 0, which looks the same as silence.
float peak(const std::vector<float>& s) {
    float p = 0;
    for (float v : s) p = std::max(p, std::fabs(v));
    return p;
}

}  // namespace

TEST(AudioWave, PlayedClipIsHeardMutedOrStoppedIsNot) {
    struct Case {
        const char* scenario;
        bool heard;
    };
    for (const Case c : {Case{"play", true}, Case{"mute", false}, Case{"stop", false}, Case{"pause", false},
                         Case{"oneshot", true}, Case{"freed", true}}) {
        WaveRun r = runWaveChild(c.scenario);
        ASSERT_EQ(r.exitCode, 0) << c.scenario << "\n" << r.log;
        ASSERT_TRUE(r.wav.ok) << c.scenario << ": no wave file was written";
        // An empty mix has a peak of 0 and would satisfy the silent cases without proving
        // anything. 2000 samples are about 0.09 s at the configured 22050 Hz.
        ASSERT_GT(r.wav.samples.size(), 2000u) << c.scenario;
        if (std::string(c.scenario) == "freed") {
            // The last quarter, well after the 0.2 s clip's end: it loops from the device's copy.
            const std::vector<float> tail(r.wav.samples.end() - static_cast<long>(r.wav.samples.size() / 4), r.wav.samples.end());
            EXPECT_GT(peak(tail), 0.1f) << "a clip whose samples were freed plays on and loops";
        }
        // The tone's own amplitude is 0.5, so 0.1 leaves room for gain lost on the way. The silent
        // limit of 0.002 is about 65 steps of a 16-bit sample.
        if (c.heard)
            EXPECT_GT(peak(r.wav.samples), 0.1f) << c.scenario;
        else
            EXPECT_LT(peak(r.wav.samples), 0.002f) << c.scenario;
    }
}

// Runs only as the child of the case above.
TEST(AudioWaveChild, PlaysIntoTheWaveFile) {
    // Absent in an ordinary run of the whole binary, where this test is skipped.
    const char* scenario = std::getenv(kChildEnv);
    if (!scenario) GTEST_SKIP() << "runs as a child process of AudioWave";
    Log::setQuiet(true);
    Audio::install();
    ASSERT_TRUE(Audio::hasDevice()) << "the wave driver did not open";
    const std::string sc = scenario;
    Node* cam = Node::create("Camera");
    cam->addComponent<AudioListener>();
    if (sc == "oneshot") {
        AudioSource::playClipAtPoint(tone(2.0f), glm::vec3(0, 0, 0.5f), 1.0f);
    } else {
        Node* n = Node::create("Src");
        auto* s = n->addComponent<AudioSource>();
        s->clip = tone(sc == "freed" ? 0.2f : 2.0f);
        s->clip->samplesOnDeviceOnly = sc == "freed";  // a short loop, heard from the device's copy alone
        s->loop = true;
        s->mute = sc == "mute";
        s->play();
        if (sc == "freed") {
            ASSERT_TRUE(s->clip->samples.empty()) << "freed once the device had them";
            ASSERT_NEAR(s->clip->length(), 0.2f, 1e-4f);
        }
        if (sc == "stop") s->stop();
        if (sc == "pause") s->pause();
    }
    // The mix is written while real time passes, so the frames are paced by sleeping. Twelve of
    // them take about 0.4 s, some 8700 samples: well over the parent's minimum and about twice the
    // short looping clip, so its last quarter lies beyond the first pass.
    for (int i = 0; i < 12; ++i) {
        Engine::runFrame(1.0 / 30.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    Audio::shutdown();  // closes the file with its sizes written
    Engine::reset();
}
