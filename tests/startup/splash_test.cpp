// The splash: the logo fades in and the label slides in, the entry scene loads beside the splash
// after the wait, the splash fades out once the load is done and leaves the entry scene active;
// the carrier variant; the real start-up from the splash into the menu with one Global.
#include "startup/StartupFixture.h"
#include "content/splash/SplashContent.h"
#include "engine/scene/World.h"
#include "engine/ui/UI.h"
#include "game/services/SplashScript.h"
#include "game/services/TolvoSdkListener.h"
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using engine::Node;

namespace {

// These scenes exist for these tests alone. SetUp registers their builders, and both test splashes
// are pointed at TEST_MENU instead of the real menu.
constexpr const char* TEST_SPLASH = "SplashTestScene";
constexpr const char* TEST_TELECOM = "SplashTelecomTestScene";
constexpr const char* TEST_MENU = "SplashTestMenu";

// Set by each test before its splash scene is built.
float g_waitTime = 2.5f;

// Returns the innermost node, "Anchor", for the caller to hang its splash under. splashNode()
// searches for the full path, so the names given here and there must stay the same.
Node* uiTree(const char* name) {
    Node* root = Node::create(name);
    root->addComponent<engine::UIRoot>();
    Node* cam = Node::create("Camera", root);
    cam->addComponent<engine::UICamera>();
    return Node::create("Anchor", cam);
}

void buildTestSplash() {
    Node* splash = Node::create("Splash", uiTree("SplashRoot"));
    splash->addComponent<game::AsyncLoader>();
    auto* s = splash->addComponent<game::SplashScript>();
    s->EntrySceneName = TEST_MENU;
    // The wait is copied while the scene is being built, so a test has to change g_waitTime before
    // it loads the scene.
    s->WaitTime = g_waitTime;
    Node* logo = Node::create("Logo", splash);
    logo->setLocalPosition({0, 100, 0});
    logo->addComponent<engine::UISprite>();
    Node* label = Node::create("Label", splash);
    label->setLocalPosition({0, -200, 0});
    label->addComponent<engine::UILabel>()->setText("TITLE");
    // Being neither the logo nor the label, the backdrop shows the fade of the whole splash: its
    // alpha stays at 1 through the load and drops once the closing fade begins.
    Node::create("Backdrop", splash)->addComponent<engine::UISprite>();
}

void buildTestTelecom() {
    Node* splash = Node::create("Splash", uiTree("SplashRoot"));
    splash->addComponent<game::AsyncLoader>();
    auto* s = splash->addComponent<game::SplashTelecom>();
    // The default target is checked here because the next line replaces it before the test body
    // can see it.
    EXPECT_STREQ(s->EntrySceneName.c_str(), "MainMenu");
    s->EntrySceneName = TEST_MENU;
    Node::create("Telecom", splash)->addComponent<engine::UISprite>();
    Node* zelmi = Node::create("Zelmi", splash);
    Node* logo = Node::create("Logo", zelmi);
    logo->addComponent<engine::UISprite>();
    Node::create("Label", zelmi)->addComponent<engine::UILabel>();
    Node* extra = Node::create("Extra", zelmi);
    extra->addComponent<engine::UISprite>();
    // Starts switched off so that the test can tell a switch of each child from a switch of the
    // parent alone, which would leave this node's own flag false.
    extra->setActive(false);
}

// One marker node is enough: menuLoaded() takes its presence as the sign that this builder has
// run.
void buildTestMenu() { Node::create("MenuMarker"); }

class Splash : public startuptest::StartupFixture {
protected:
    void SetUp() override {
        startuptest::StartupFixture::SetUp();
        // g_waitTime outlives a test, so the 0 set by the no-wait test would otherwise carry over
        // into the next one.
        g_waitTime = 2.5f;
        engine::SceneManager::registerScene(TEST_SPLASH, buildTestSplash);
        engine::SceneManager::registerScene(TEST_TELECOM, buildTestTelecom);
        engine::SceneManager::registerScene(TEST_MENU, buildTestMenu);
    }
    // Looked up afresh on each call, because the tree is destroyed at the end of the fade; after
    // that the result is null.
    static Node* splashNode() { return Node::findPath("/SplashRoot/Camera/Anchor/Splash"); }
    static game::SplashScript* splash() {
        Node* n = splashNode();
        return n ? n->getComponent<game::SplashScript>() : nullptr;
    }
    // The path is relative to the splash node. The result is null when the splash, the child or
    // its widget is missing, so the alpha checks belong in the phases where the splash still
    // stands.
    static engine::UIWidget* widget(const char* path) {
        Node* s = splashNode();
        Node* n = s ? s->find(path) : nullptr;
        return n ? n->getComponent<engine::UIWidget>() : nullptr;
    }
    static bool menuLoaded() { return Node::findPath("MenuMarker") != nullptr; }
};

}  // namespace

TEST_F(Splash, LogoThenLoadBehindThenFadeIntoTheEntryScene) {
    ASSERT_TRUE(engine::SceneManager::loadSceneNow(TEST_SPLASH));
    frames(1);
    game::SplashScript* s = splash();
    ASSERT_NE(s, nullptr);
    EXPECT_LT(widget("Logo")->alpha(), 0.1f) << "the logo fades in from nothing";
    EXPECT_FLOAT_EQ(splashNode()->find("Label")->localPosition().x, 600.0f) << "the label waits off to the right";
    // The script has moved the label away from where the builder put it, and keeps that place here
    // as the end of the slide.
    EXPECT_EQ(s->originPosLabel, glm::vec3(0, -200, 0));

    frames(30);
    EXPECT_FLOAT_EQ(widget("Logo")->alpha(), 1.0f);
    // Eighteen frames are 0.6 s, a little more than the half-second slide needs, and bring the
    // count to 1 + 30 + 18 = 49 frames.
    frames(18);
    EXPECT_NEAR(splashNode()->find("Label")->localPosition().x, 0.0f, 1e-3f) << "slid home in half a second";

    // The load starts 2.5 s of real time after the logo phase began, beside the splash.
    const int loadFrame = 49 + framesUntil([] { return splash()->loader->async() != nullptr; }, 200);
    // At 30 frames a second 2.5 s are 75 frames. Counted from the splash's first frame, the load
    // shows up in frame 76, and the upper bound leaves one frame for rounding.
    EXPECT_GE(loadFrame, 76);
    EXPECT_LE(loadFrame, 77);
    EXPECT_FALSE(menuLoaded());
    EXPECT_FLOAT_EQ(s->WaitTime, game::SplashScript::NEVER);

    // While it loads the splash stays as it is; the fade begins in the frame the load is seen done.
    const std::shared_ptr<engine::AsyncLoad> op = s->loader->async();
    // The checks come before each step, so they cover just the frames in which the load was still
    // running. The loop ends on the first frame that finishes it, and the checks that follow look
    // at that same frame.
    while (!op->isDone()) {
        EXPECT_TRUE(s->enabled());
        EXPECT_FLOAT_EQ(widget("Backdrop")->alpha(), 1.0f);
        frames(1);
    }
    EXPECT_TRUE(menuLoaded());
    EXPECT_FALSE(s->enabled()) << "the fade started in this frame";
    EXPECT_LT(widget("Backdrop")->alpha(), 1.0f);
    EXPECT_EQ(engine::SceneManager::activeSceneName(), TEST_SPLASH) << "still the splash's scene until it ends";
    EXPECT_EQ(s->loader->async()->sceneName(), TEST_MENU);

    // One second is enough for the fade to end and the tree to go. The pointer s leads into that
    // tree and must not be used from here on.
    frames(30);
    EXPECT_EQ(Node::findPath("/SplashRoot"), nullptr) << "the splash's whole tree is gone";
    EXPECT_TRUE(menuLoaded());
    EXPECT_EQ(engine::SceneManager::activeSceneName(), TEST_MENU);
    // A node made now belongs to the entry scene.
    Node* later = Node::create("Later");
    EXPECT_EQ(later->scene()->name(), TEST_MENU);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(Splash, NoWaitLoadsOnTheFirstFrame) {
    g_waitTime = 0.0f;
    ASSERT_TRUE(engine::SceneManager::loadSceneNow(TEST_SPLASH));
    frames(1);
    ASSERT_NE(splash(), nullptr);
    EXPECT_NE(splash()->loader->async(), nullptr);
    // The frame count is not needed here; if the 30 frames run out, the next check reports it.
    framesUntil([] { return menuLoaded(); }, 30);
    EXPECT_TRUE(menuLoaded());
    // One frame more than the plain test allows for the fade, since the wait above stops at the
    // menu's marker and not at the load's done flag.
    frames(31);
    EXPECT_EQ(Node::findPath("/SplashRoot"), nullptr);
}

TEST_F(Splash, UnknownEntrySceneIsLoggedAndTheSplashStays) {
    ASSERT_TRUE(engine::SceneManager::loadSceneNow(TEST_SPLASH));
    frames(1);
    // Changed after the splash has started but before its wait is over, so the name has to be read
    // when the load begins. The 120 frames reach well past the 2.5 s wait.
    splash()->EntrySceneName = "NoSuchScene";
    frames(120);
    ASSERT_NE(splash(), nullptr);
    EXPECT_EQ(splash()->loader->async(), nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("NoSuchScene"), std::string::npos);
}

TEST_F(Splash, CarrierLogoFirstThenThePublisher) {
    ASSERT_TRUE(engine::SceneManager::loadSceneNow(TEST_TELECOM));
    frames(1);
    Node* s = splashNode();
    ASSERT_NE(s, nullptr);
    auto* script = s->getComponent<game::SplashTelecom>();
    // During the carrier's logo the publisher's group is hidden and the script itself is disabled;
    // both are switched on when the carrier's logo goes.
    EXPECT_FALSE(s->find("Zelmi")->activeSelf());
    EXPECT_FALSE(script->enabled());
    EXPECT_LT(widget("Telecom")->alpha(), 1.0f);

    Node* telecom = s->find("Telecom");
    const int k = framesUntil([telecom] { return !telecom->activeSelf(); }, 100);
    // One frame ran before the counting began, so the total is 1 + k; two seconds at 30 frames a
    // second make 60, give or take one.
    EXPECT_NEAR(1 + k, 60, 1) << "two seconds of carrier logo";
    // The carrier's sprite is switched off at half alpha; it does not fade to nothing.
    EXPECT_FLOAT_EQ(s->find("Telecom")->getComponent<engine::UISprite>()->alpha(), 0.5f);
    EXPECT_TRUE(s->find("Zelmi")->activeSelf());
    EXPECT_TRUE(s->find("Zelmi/Extra")->activeSelf()) << "inactive children are switched on too";
    EXPECT_TRUE(script->enabled());
    // The logo the script animates must be the one inside the publisher's group, not the carrier's
    // sprite.
    EXPECT_EQ(script->logo.get(), s->find("Zelmi/Logo"));
    EXPECT_LT(widget("Zelmi/Logo")->alpha(), 0.1f);

    // From here on the publisher's logo phase as in the plain splash.
    framesUntil([] { return menuLoaded(); }, 150);
    EXPECT_TRUE(menuLoaded());
    frames(31);
    EXPECT_EQ(Node::findPath("/SplashRoot"), nullptr);
    EXPECT_EQ(engine::SceneManager::activeSceneName(), TEST_MENU);
}

TEST_F(Splash, StartUpRunsFromTheSplashIntoTheMenuWithOneGlobal) {
    ASSERT_TRUE(engine::SceneManager::loadSceneNow(content::SPLASH_SCENE_NAME));
    frames(1);
    ASSERT_NE(Node::findPath("/SplashUIRoot"), nullptr);
    // Kept to compare by address after the later scene loads: a count of one alone would not show
    // that the first Global had been replaced by another.
    game::Global* global = game::Global::instance.get();
    ASSERT_NE(global, nullptr);
    EXPECT_TRUE(global->node()->scene()->persistent());
    EXPECT_TRUE(game::InitZelmi::hasInit);
    EXPECT_EQ(game::NetUtil::probeCount(), 1);
    ASSERT_NE(game::TolvoSdkListener::Instance(), nullptr);
    EXPECT_TRUE(game::TolvoSdkListener::Instance()->node()->scene()->persistent());

    const int n = framesUntil([] { return Node::findPath("/SplashUIRoot") == nullptr; }, 300);
    EXPECT_LT(n, 300);
    EXPECT_EQ(engine::SceneManager::activeSceneName(), "MainMenu");
    EXPECT_NE(engine::findObjectOfType<game::MainMenu>(), nullptr);

    // Searches the scenes instead of asking Global::instance, which names a single object and so
    // could not reveal a duplicate.
    auto globals = [] {
        std::vector<game::Global*> all;
        engine::findObjectsOfType<game::Global>(all, true);
        return all;
    };
    EXPECT_EQ(globals().size(), 1u);
    EXPECT_EQ(game::Global::instance.get(), global);

    // The race and back, then the splash's scene once more: still the first Global, and the
    // second start of the advertising side only switches itself off.
    ASSERT_TRUE(engine::SceneManager::loadSceneNow("Game"));
    frames(2);
    ASSERT_TRUE(engine::SceneManager::loadSceneNow("Menu"));
    frames(2);
    // Emptied so that the "global already init" line found at the end can only come from the
    // second visit to the splash.
    infos.clear();
    // Read here and not assumed to be 1, because unanswered probes are retried while the scenes
    // run.
    const int probes = game::NetUtil::probeCount();
    ASSERT_TRUE(engine::SceneManager::loadSceneNow(content::SPLASH_SCENE_NAME));
    frames(1);
    auto* again = Node::findPath("InitZelmi") ? Node::findPath("InitZelmi")->getComponent<game::InitZelmi>() : nullptr;
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->enabled());
    EXPECT_EQ(game::NetUtil::probeCount(), probes);
    EXPECT_EQ(globals().size(), 1u);
    EXPECT_EQ(game::Global::instance.get(), global);
    EXPECT_NE(std::find(infos.begin(), infos.end(), "global already init"), infos.end());
}

TEST_F(Splash, TheGameStartsInTheSplashAndEndsUpInTheMenu) {
    // The whole program, headless, from the splash scene.
    const std::string cmd = std::string("SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ") + NITRO_BINARY +
                            " --headless --scene Splash --frames 150 --seed 3 --summary --data-dir " + root +
                            "/run 2>/dev/null";
    // popen hands the line to the shell, which applies the variables in front and drops the error
    // output. The data folder lies under the test's own root.
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    // pclose waits for the program and returns its exit status, so 0 means that it ended normally
    // with code 0.
    EXPECT_EQ(pclose(p), 0);
    // Parsing starts at the last summary in the output, so lines printed before it do no harm. The
    // final false makes bad JSON come back as a discarded value, checked next, instead of an
    // exception.
    const auto summary = nlohmann::json::parse(out.substr(out.rfind("{\"frames\"")), nullptr, false);
    ASSERT_FALSE(summary.is_discarded()) << out;
    EXPECT_EQ(summary["scene"], "MainMenu");
}
