/*
 * Runs the car shop around one index, curCarIdx, and the owned-car bits, selected car and gold
 * kept in LocalDB. Every change of car goes through updateCurCar, which swaps the model, refreshes
 * the labels, badge, lock and bars, and records the car as selected if it is owned. Buying changes
 * gold and bits first and then calls updateCurCar for the same car to redraw it as owned.
 * "playBtn" does not start the race itself: it sends SHOW_AD_TOOL_DLG, and the race begins when
 * startRacing is called in answer.
 */
#include "game/screens/SelectCarDlg.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Widgets.h"
#include "game/persistence/LocalDB.h"
#include "game/screens/MainMenu.h"
#include "game/screens/NotEnoughGoldDlg.h"
#include "game/screens/Notifications.h"
#include "game/screens/SoundButton.h"
#include "game/services/TolvoSdk.h"
#include "game/world/Global.h"

namespace game {

namespace {

// Falls back to findDeep when find has no result, so the layout may nest the node further down.
engine::Node* findNamed(engine::Node* under, const char* name) {
    if (!under) return nullptr;
    if (engine::Node* n = under->find(name)) return n;
    return under->findDeep(name);
}

void setShown(engine::Node* n, bool on) {
    if (n) n->setActive(on);
}

// The first node of that name in the loaded scenes, active or not.
engine::Node* findAnywhere(const char* name) {
    for (auto& scene : engine::SceneManager::scenes())
        for (size_t i = 0; i < scene->rootCount(); ++i) {
            engine::Node* r = scene->root(i);
            if (r->name() == name) return r;
            if (engine::Node* n = r->findDeep(name)) return n;
        }
    return nullptr;
}

}  // namespace

SelectCarDlg* SelectCarDlg::Instance() {
    if (SelectCarDlg* d = s_instance.get()) return d;
    s_instance = engine::findObjectOfType<SelectCarDlg>(true);
    return s_instance.get();
}

void SelectCarDlg::awake() {
    // A showcase bound in the scene wins; the search by name is only the fallback.
    if (!carRoot) carRoot = findAnywhere(SHOW_CARS);
    if (!carRoot) engine::Log::error("SelectCarDlg: there is no car showcase \"ShowCars\"");
}

void SelectCarDlg::onEnable() {
    // The main menu's sound toggle follows the saved switch (which also tells the sound player).
    engine::Node* n = node();
    engine::Node* parent = n ? n->parent() : nullptr;
    engine::Node* btn = parent ? parent->find("MainMenu/SoundBtn") : nullptr;
    if (SoundButton* sound = btn ? btn->getComponent<SoundButton>() : nullptr) sound->setSoundOff(LocalDB::soundOff());
}

// Runs once, since the flag is set even when a label is missing. The texts written here are start
// values: RefreshGold and updateCurCar replace them within the same Show.
void SelectCarDlg::findLabels() {
    m_labelsFound = true;
    engine::Node* priceNode = findNamed(infoPanel.get(), "price");
    price = priceNode ? priceNode->getComponent<engine::UILabel>() : nullptr;
    engine::Node* goldNode = findNamed(node(), "gold");
    gold = goldNode ? goldNode->getComponent<engine::UILabel>() : nullptr;
    buy = findNamed(node(), "buyBtn");
    if (engine::UILabel* l = price.get()) l->setText("2000");
    else engine::Log::error("SelectCarDlg: the label \"price\" is missing");
    if (engine::UILabel* l = gold.get()) l->setText("0");
    else engine::Log::error("SelectCarDlg: the label \"gold\" is missing");
    if (!buy) engine::Log::error("SelectCarDlg: the button \"buyBtn\" is missing");
}

void SelectCarDlg::Show() {
    if (!m_labelsFound) findLabels();
    BaseUI::Show();
    if (engine::Node* root = carRoot.get()) {
        root->setActive(true);
        // All models go off first because updateCurCar switches off just the one at curCarIdx;
        // another model left on in the scene would stand beside the chosen car.
        for (size_t i = root->childCount(); i-- > 0;) root->child(i)->setActive(false);
    }
    RefreshGold();
    updateCurCar(LocalDB::selectCar());
    TolvoSdk::Instance()->CloseBanner();
    MainMenu::ShowFreeCoin(findNamed(node(), "FreeBtn"));
}

void SelectCarDlg::Hide() {
    // The models hang under carRoot rather than being reached through this dialog's node, so they
    // are switched off separately.
    setShown(carRoot.get(), false);
    BaseUI::Hide();
}

void SelectCarDlg::_OnBackCommand() {
    Hide();
    NotificationHub::Instance().sendNotification(Notifications::SHOW_MAIN);
}

// Bit idx of the saved value is set when the car is owned. With the value 5 (binary 101), cars 0
// and 2 are owned and car 1 is locked.
bool SelectCarDlg::isCarLocked(int idx) const { return ((LocalDB::unlockCar() >> (idx & 31)) & 1u) == 0; }

// An index outside the price table costs 0.
int SelectCarDlg::carPrice(int idx) const {
    if (idx < 0 || idx >= static_cast<int>(Global::CAR_PRICE.size())) return 0;
    return Global::CAR_PRICE[static_cast<size_t>(idx)];
}

void SelectCarDlg::tweenBar(engine::UISprite* bar, float to) {
    if (!bar) return;
    // Fast browsing calls this again before the last tween ends; without the cancel, two tweens
    // would drive the same bar.
    engine::Tweens::cancel(bar);
    // The callbacks run after this function has returned, so they hold a Ref and test it before
    // each use instead of keeping the raw pointer.
    engine::Ref<engine::UISprite> ref(bar);
    engine::Tweens::floatTo(
        bar, [ref] { return ref ? ref->fillAmount() : 0.0f; },
        [ref](float v) {
            if (engine::UISprite* s = ref.get()) s->setFillAmount(v);
        },
        to, BAR_TWEEN_TIME)
        .setEase(engine::Ease::Linear);
}

// Accepts an index one step past either end and wraps it: with 4 cars, -1 becomes 3 and 4 becomes
// 0. Calling it again with the current index is a plain refresh, which buyCurrentCar relies on.
void SelectCarDlg::updateCurCar(int idx) {
    engine::Node* root = carRoot.get();
    const int n = root ? static_cast<int>(root->childCount()) : Global::MAX_CAR_NUM;
    // The old model has to go off before curCarIdx is overwritten below, as that index is the only
    // record of which one is on.
    if (root && curCarIdx >= 0) setShown(root->child(static_cast<size_t>(curCarIdx)), false);
    if (idx < 0) idx = n - 1;
    else if (idx >= n) idx = 0;
    if (root) setShown(root->child(static_cast<size_t>(idx)), true);
    curCarIdx = idx;

    if (engine::UILabel* label = carName.get()) {
        // With no Global, or a car beyond its list, the name is blanked so that the previous car's
        // name does not stay on show.
        const Global* g = Global::instance.get();
        if (g && idx < static_cast<int>(g->myCars.size()))
            label->setText(g->myCars[static_cast<size_t>(idx)].name);
        else
            label->setText("");
    }
    setShown(rankSImg.get(), idx == 3);
    setShown(rankAImg.get(), idx == 2);
    setShown(rankBImg.get(), idx == 0 || idx == 1);
    if (engine::UILabel* l = price.get()) l->setText(" " + std::to_string(carPrice(idx)));
    for (size_t i = 0; i < lifes.size(); ++i) setShown(lifes[i].get(), static_cast<int>(i) == curCarIdx);

    const bool locked = isCarLocked(curCarIdx);
    setShown(lockMask.get(), locked);
    setShown(buy.get(), locked);
    // A locked car is shown but not recorded, so browsing past it keeps the last owned car as the
    // selection.
    if (!locked) LocalDB::setSelectCar(curCarIdx);

    // The number of models under carRoot may differ from MAX_CAR_NUM, so the index is checked
    // before it is used on the tables. Each bar is filled to the car's value divided by the
    // maximum: half the maximum gives 0.5.
    if (idx < Global::MAX_CAR_NUM) {
        const size_t i = static_cast<size_t>(idx);
        tweenBar(speedBar.get(), Global::MAX_CAR_SPEED[i] / Global::MAX_SPEED);
        tweenBar(accBar.get(), Global::CAR_ACCS[i].z / Global::MAX_ACC);
        tweenBar(handleBar.get(), Global::CAR_HANDLE[i] / Global::MAX_HANDLE);
    }
}

void SelectCarDlg::RefreshGold() {
    if (engine::UILabel* l = gold.get()) l->setText(std::to_string(LocalDB::gold()));
}

// UIMediator answers LOAD_GAME by hiding this dialog and loading the named scene.
void SelectCarDlg::startRacing() {
    TolvoSdk::Instance()->CloseBanner();
    NotificationHub::Instance().sendNotification(Notifications::LOAD_GAME, "Game");
}

// Checks nothing itself: the caller must have made sure that the car is locked and the gold covers
// the price. With 2500 gold, a price of 2000 and owned bits 1, buying car 2 leaves 500 gold and
// bits 5 (1 | 4). The stored value has eight bits, so it can hold cars 0 to 7.
void SelectCarDlg::buyCurrentCar() {
    LocalDB::setGold(LocalDB::gold() - carPrice(curCarIdx));
    LocalDB::setUnlockCar(static_cast<uint8_t>(LocalDB::unlockCar() | (1u << (curCarIdx & 31))));
    RefreshGold();
    updateCurCar(curCarIdx);
}

void SelectCarDlg::OnClick() {
    PlayClickSound();
    NotificationHub& hub = NotificationHub::Instance();
    const std::string name = lastHitName();
    if (name == "playBtn") {
        // Pressing play on a locked car buys it on the way to the race. Gold equal to the price is
        // enough; with less, nothing is changed and the dialog stays.
        if (isCarLocked(curCarIdx)) {
            if (LocalDB::gold() < carPrice(curCarIdx)) {
                hub.sendNotification(Notifications::SHOW_NOT_ENOUGH_GOLD, node());
                return;
            }
            buyCurrentCar();
        }
        LocalDB::setSelectCar(curCarIdx);
        LocalDB::save();
        // Sent after the save, so the purchase and the selection are stored before the ad dialog
        // or the race takes over.
        hub.sendNotification(Notifications::SHOW_AD_TOOL_DLG);
    } else if (name == "buyBtn") {
        if (!isCarLocked(curCarIdx)) return;  // an owned car is never paid for twice
        if (LocalDB::gold() < carPrice(curCarIdx)) {
            hub.sendNotification(Notifications::SHOW_NOT_ENOUGH_GOLD, node());
            return;
        }
        buyCurrentCar();
        LocalDB::setSelectCar(curCarIdx);
        LocalDB::save();
    } else if (name == "backBtn") {
        BaseUI::OnBackCommand();
    } else if (name == "LeftBtn") {
        // The index may leave the range here; updateCurCar wraps it.
        updateCurCar(curCarIdx - 1);
        LocalDB::save();  // an owned car browsed to is the selected one
    } else if (name == "RightBtn") {
        updateCurCar(curCarIdx + 1);
        LocalDB::save();
    } else if (name == "FreeBtn") {
        Global::getFreeCoin([](int) { NotEnoughGoldDlg::PayFreeGold(); });
    } else if (name == "Box") {
        TolvoSdk::Instance()->ShowAd("");
    }
}

}  // namespace game
