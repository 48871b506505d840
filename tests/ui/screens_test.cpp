// The screen base: the show list and the back key, popups and their layer, the sliding confirm
// dialog that blocks the screen it covers, and the sound toggle.
#include "persistence/PersistFixture.h"
#include "ui/UiFixture.h"
#include "engine/core/Engine.h"
#include "game/persistence/LocalDB.h"
#include "game/screens/BasePopupUI.h"
#include "game/screens/BaseUI.h"
#include "game/screens/ConfirmDlg.h"
#include "game/screens/Notifications.h"
#include "game/screens/SoundButton.h"
#include "game/world/Global.h"
#include <algorithm>

using namespace engine;
using namespace game;

namespace {

struct TestScreen : BaseUI {
    std::vector<std::string>* log = nullptr;
    void _OnBackCommand() override {
        if (log) log->push_back(node()->name());
        BaseUI::_OnBackCommand();
    }
};

struct Popup : BasePopupUI {};

struct Dialog : ConfirmDlg {
    int confirms = 0;
    void OnConfirm() override { ++confirms; }
};

// Records the notifications posted meanwhile.
struct Recorder : Mediator {
    std::vector<std::pair<int, std::string>> got;
    std::vector<int> listNotificationInterests() const override {
        return {Notifications::PLAY_SOUND, Notifications::SOUND_OFF};
    }
    void handleNotification(const Notification& n) override {
        got.emplace_back(n.id, n.body.isBool() ? (n.body.asBool() ? "true" : "false") : std::to_string(n.body.asInt()));
    }
};

class Screens : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        recorder = std::make_shared<Recorder>();
        NotificationHub::Instance().registerMediator(recorder);
    }
    void TearDown() override {
        NotificationHub::Instance().clear();
        BaseUI::ClearShowList();
        BasePopupUI::_back = nullptr;
        UiFixture::TearDown();
    }
    TestScreen* screen(Node* parent, const std::string& name) {
        auto* s = Node::create(name, parent)->addComponent<TestScreen>();
        s->log = &backs;
        return s;
    }
    std::vector<std::string> backs;
    std::shared_ptr<Recorder> recorder;
};

}  // namespace

TEST_F(Screens, BackKeyActsOnTheNewestShowingScreen) {
    Node* anchor = makeTree();
    TestScreen* a = screen(anchor, "A");
    TestScreen* b = screen(anchor, "B");
    TestScreen* c = screen(anchor, "C");
    BaseUI::OnBackCommand();  // an empty list does nothing
    EXPECT_TRUE(backs.empty());

    a->Show();
    b->Show();
    b->Show();  // once in the list however often shown
    c->Show();
    EXPECT_EQ(BaseUI::_showList.size(), 3u);
    c->node()->setActive(false);  // hidden behind the list's back
    BaseUI::OnBackCommand();
    EXPECT_EQ(backs, (std::vector<std::string>{"B"}));
    EXPECT_FALSE(b->node()->activeSelf());
    EXPECT_EQ(BaseUI::_showList.size(), 1u);  // C dropped, B left on its Hide
    EXPECT_TRUE(b->enabled());                // hiding keeps the component enabled

    // The back key reaches the list through the app-wide component's frame.
    Node::create("Global")->addComponent<Global>();
    driver.pending.push_back([] { Input::pressKeyOnce(Key::Back); });
    frames(1);
    EXPECT_EQ(backs, (std::vector<std::string>{"B", "A"}));
    driver.pending.push_back([] { Input::pressKeyOnce(Key::Home); });
    frames(1);
    EXPECT_EQ(backs.size(), 2u);
    EXPECT_TRUE(BaseUI::_showList.empty());

    // A screen that leaves the list stays out of it; a destroyed one is dropped.
    a->addShowList = false;
    a->Show();
    EXPECT_TRUE(BaseUI::_showList.empty());
    b->Show();
    Node::destroy(b->node());
    frames(1);
    BaseUI::OnBackCommand();
    EXPECT_TRUE(BaseUI::_showList.empty());
}

TEST_F(Screens, PopupLayerWithoutUiCameraStillOpens) {
    Node* root = Node::create("PopupUIRoot");  // no "/UIRoot/Camera" in this scene
    Node* layer = Node::create("Panel", root);
    Node* background = Node::create("Background", layer);
    layer->setActive(false);
    background->setActive(false);
    auto* p = Node::create("Loading", layer)->addComponent<Popup>();
    frames(1);
    EXPECT_FALSE(p->parentEnabled());
    p->Show();
    EXPECT_TRUE(layer->activeSelf());
    EXPECT_TRUE(background->activeSelf());
    EXPECT_TRUE(p->parentEnabled());
    EXPECT_EQ(p->background(), background);
    p->Hide();
    EXPECT_FALSE(layer->activeSelf());
    EXPECT_FALSE(background->activeSelf());
    p->enabledBackground = false;
    p->Show();
    EXPECT_TRUE(layer->activeSelf());
    EXPECT_FALSE(background->activeSelf());
    EXPECT_TRUE(errors.empty());
}

TEST_F(Screens, DialogBlocksTheCoveredScreenUntilItHasSlidOut) {
    // The menu on the base tree, the dialog on a popup tree in front.
    Node* base = makeTree("UIRoot", 0);
    UICamera* baseCam = camera;
    TestScreen* menu = screen(base, "MainMenu");
    int plays = 0;
    makeButton(menu->node(), "play", {0, -200}, {300, 100})->onClick.push_back([&] { ++plays; });
    Node* popupAnchor = makeTree("PopupUIRoot", 1);
    Node* layer = Node::create("Panel", popupAnchor);
    Node* background = Node::create("Background", layer);
    auto* bgSprite = background->addComponent<UISprite>();
    bgSprite->setSize(720, 1280);
    Node* dlgNode = Node::create("RateDlg", layer);
    auto* dlg = dlgNode->addComponent<Dialog>();
    makeButton(dlgNode, "confirmBtn", {-120, 0}, {200, 90})->bindClick<ConfirmDlg>(dlg, &ConfirmDlg::OnBtnClick);
    makeButton(dlgNode, "cancelBtn", {120, 0}, {200, 90})->bindClick<ConfirmDlg>(dlg, &ConfirmDlg::OnBtnClick);
    layer->setActive(false);
    menu->Show();
    frames(1);
    tapAt({0, -200});
    ASSERT_EQ(plays, 1);

    dlg->ShowOn(menu->node());
    EXPECT_TRUE(layer->activeSelf());
    EXPECT_FALSE(baseCam->takesInput());
    EXPECT_EQ(dlgNode->localPosition(), ConfirmDlg::HIDDEN_POS);
    frames(10);  // 0.33 s: slid in
    EXPECT_EQ(dlgNode->localPosition(), ConfirmDlg::SHOWN_POS);
    act(ControlAction::Kind::Click, "play");  // covered: no reaction
    baseCam->useTouch = true;                 // even with the base tree taking input again,
    act(ControlAction::Kind::Click, "play");  // the menu's own buttons are switched off
    baseCam->useTouch = false;
    EXPECT_EQ(plays, 1);

    act(ControlAction::Kind::Click, "confirmBtn");
    EXPECT_EQ(dlg->confirms, 1);  // the dialog stays open
    EXPECT_TRUE(dlgNode->activeInHierarchy());
    // Back key: slides out; twice is still one slide.
    BaseUI::OnBackCommand();
    frames(2);
    BaseUI::OnBackCommand();
    frames(2);
    act(ControlAction::Kind::Click, "play");  // still sliding: still blocked
    EXPECT_EQ(plays, 1);
    EXPECT_TRUE(dlg->inShowList());
    frames(6);
    EXPECT_FALSE(layer->activeSelf());
    EXPECT_FALSE(dlg->inShowList());
    EXPECT_TRUE(baseCam->takesInput());
    EXPECT_EQ(dlg->parent.get(), nullptr);
    tapAt({0, -200});
    EXPECT_EQ(plays, 2);

    // Cancel: logged and slides out; every button click posted the click sound first.
    dlg->ShowOn(menu->node());
    frames(10);
    act(ControlAction::Kind::Click, "cancelBtn");
    frames(8);
    EXPECT_FALSE(layer->activeSelf());
    EXPECT_NE(std::find(infos.begin(), infos.end(), "cancel"), infos.end());
    const auto clicks = std::count(recorder->got.begin(), recorder->got.end(),
                                   std::pair<int, std::string>(Notifications::PLAY_SOUND, "1"));
    EXPECT_EQ(clicks, 2);
}

TEST_F(Screens, ReopeningDuringTheSlideOutKeepsTheDialogOpen) {
    Node* base = makeTree();
    TestScreen* menu = screen(base, "MainMenu");
    Node* layer = Node::create("Panel", base);
    Node::create("Background", layer);
    auto* dlg = Node::create("QuitDlg", layer)->addComponent<Dialog>();
    menu->Show();
    frames(1);
    dlg->ShowOn(menu->node());
    frames(10);
    dlg->Hide();
    frames(2);
    dlg->ShowOn(menu->node());
    frames(12);
    EXPECT_TRUE(layer->activeSelf());
    EXPECT_TRUE(dlg->inShowList());
    EXPECT_EQ(dlg->node()->localPosition(), ConfirmDlg::SHOWN_POS);
}

class SoundToggle : public PersistFixture {
protected:
    void TearDown() override {
        NotificationHub::Instance().clear();
        UICamera::resetState();
        PersistFixture::TearDown();
    }
};

TEST_F(SoundToggle, ClickOnSoundOnSwitchesSoundOffAndSaves) {
    auto recorder = std::make_shared<Recorder>();
    NotificationHub::Instance().registerMediator(recorder);
    Node* btn = Node::create("SoundBtn");
    Node* on = Node::create("SoundOn", btn);
    Node* off = Node::create("SoundOff", btn);
    Node::create("Icon", off)->setActive(false);
    auto* sb = btn->addComponent<SoundButton>();
    sb->btns = {on, off};
    Engine::runFrame(1.0 / 30);  // the first frame shows the saved switch (on), then rests
    EXPECT_TRUE(on->activeSelf());
    EXPECT_FALSE(off->activeSelf());
    EXPECT_FALSE(sb->enabled());

    UICamera::setLastHit(on);
    sb->OnClick();
    EXPECT_TRUE(LocalDB::soundOff());
    EXPECT_FALSE(on->activeSelf());
    EXPECT_TRUE(off->activeSelf());
    EXPECT_TRUE(off->child(0)->activeSelf());  // with its children
    ASSERT_FALSE(recorder->got.empty());
    EXPECT_EQ(recorder->got.back(), (std::pair<int, std::string>(Notifications::SOUND_OFF, "true")));
    // No click sound from the toggle itself.
    EXPECT_EQ(std::count_if(recorder->got.begin(), recorder->got.end(),
                            [](const auto& p) { return p.first == Notifications::PLAY_SOUND; }),
              0);
    UICamera::setLastHit(off);
    sb->OnClick();
    EXPECT_FALSE(LocalDB::soundOff());
    EXPECT_TRUE(on->activeSelf());
}
