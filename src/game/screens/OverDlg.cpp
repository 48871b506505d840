/*
 * Runs the game-over dialog: it pauses the race, pays gold for the score and swaps two panels, the
 * result and the name entry, by sliding them sideways. Show() finds the panels, pays the bonus and
 * ends in HideSubmit(), which brings the result in; ShowSubmit() does the reverse, and Commit()
 * writes the ranking entry. EnterNameStart is armed by ShowSubmit() and reports the first press or
 * key back once. Tweens and videos finish later, so their callbacks hold the dialog through
 * engine::Ref and check it before use.
 */
#include "game/screens/OverDlg.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/SettingsStore.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UIRoot.h"
#include "game/persistence/LocalDB.h"
#include "game/race/Game.h"
#include "game/screens/GameUI.h"
#include "game/screens/MainMenu.h"
#include "game/screens/Notifications.h"
#include "game/services/TolvoSdk.h"
#include "game/world/Global.h"

namespace game {

// The full visible width: a half width of 640 gives 1280. The panels park 100 units beyond that,
// the result at -1380 and the name entry at 1380.
float OverDlg::swapDistance() { return engine::UIRoot::visibleHalfSize().x * 2.0f; }

void OverDlg::findPanels() {
    engine::Node* n = node();
    if (!n) return;
    highScorePanel = n->find("HighScorePanel");
    overMenuPanel = n->find("OverMenuPanel");
    engine::Node* hp = highScorePanel.get();
    if (!hp) engine::Log::error("OverDlg: the panel \"HighScorePanel\" is missing");
    if (!overMenuPanel) engine::Log::error("OverDlg: the panel \"OverMenuPanel\" is missing");
    // Both wrappers are made even when their node is missing, so later checks of high and submit
    // do not repeat the search.
    high = std::make_unique<HighScore>(hp ? hp->find("HighScore") : nullptr);
    submit = std::make_unique<SubmitScore>(hp ? hp->find("SubmitScore") : nullptr);
}

void OverDlg::Show() {
    TolvoSdk::Instance()->ShowAd("");
    Global::m_gamePause = true;
    engine::Node* n = node();
    if (!n) return;
    if (engine::Node* layer = n->parent()) layer->setActive(true);
    n->setActive(true);
    if (engine::Node* back = background()) back->setActive(true);

    if (!high || !submit) findPanels();
    if (engine::Node* p = highScorePanel.get()) p->setActive(true);
    if (engine::Node* p = overMenuPanel.get()) p->setActive(true);

    GameUI* ui = GameUI::Instance();
    if (ui) {
        const int score = ui->score();
        // Only the score gained since the dialog last opened earns gold, so opening it again after
        // a revival does not pay for the same points twice: with 500 the first time and 800 the
        // second, 300 count. The division drops a remainder below GOLD_PER_SCORE.
        const int gain = score - lastRunScore;
        lastRunScore = score;
        if (gain >= GOLD_PER_SCORE) {
            const int bonus = gain / GOLD_PER_SCORE;
            // The HUD's gold and the saved gold are separate numbers, so the bonus goes to both.
            ui->setGold(ui->gold() + bonus);
            LocalDB::setGold(LocalDB::gold() + bonus);
        }
    } else {
        engine::Log::error("OverDlg: the race HUD is missing; no gold bonus");
    }
    // Must follow the bonus: it switches the result panel on, and that is when its gold label is
    // read from the HUD.
    HideSubmit();
    LocalDB::save();

    if (engine::Node* menu = overMenuPanel.get()) {
        for (const char* offer : {"Free", "Video"})
            if (engine::Node* b = menu->find(offer)) b->setActive(MainMenu::showFree != 0);
    }
}

void OverDlg::Hide() { BasePopupUI::Hide(); }

// Asks for the state in the hierarchy, so the dialog does not count as shown while its parent
// layer is off.
bool OverDlg::IsShow() const {
    const engine::Node* n = node();
    return n && n->activeInHierarchy();
}

void OverDlg::OnClick() {
    PlayClickSound();
    const std::string name = lastHitName();
    auto& hub = NotificationHub::Instance();
    if (name == "Menu") {
        Hide();
        hub.sendNotification(Notifications::SHOW_SELECT_CAR);
    } else if (name == "Restart") {
        if (engine::Node* n = node()) n->setActive(false);  // the layer and background stay
        hub.sendNotification(Notifications::RESTART_GAME);
    } else if (name == "Free") {
        engine::Ref<OverDlg> me(this);
        Global::getFreeCoin([me](int) {
            // The reward is saved before any screen is looked up, so it is paid even if the HUD or
            // this dialog is gone when the video ends.
            LocalDB::setGold(LocalDB::gold() + Global::FREE_GOLD_COUNT);
            LocalDB::save();
            GameUI* ui = GameUI::Instance();
            if (!ui) return;
            ui->setGold(ui->gold() + Global::FREE_GOLD_COUNT);
            OverDlg* d = me.get();
            // HighScore fills its labels only when switched on, so the gold of a panel already on
            // view is rewritten here.
            engine::Node* panel = d && d->high ? d->high->trans.get() : nullptr;
            engine::Node* gold = panel ? panel->find("Gold") : nullptr;
            if (auto* l = gold ? gold->getComponent<engine::UILabel>() : nullptr) l->setText(std::to_string(ui->gold()));
        });
    } else if (name == "Video") {
        WatchAdDlgOnConfirm();
    } else if (name == "Submit") {
        ShowSubmit();
    } else if (name == "No") {
        HideSubmit();
    } else if (name == "Yes") {
        Commit();
    } else if (name == "Box") {
        TolvoSdk::Instance()->ShowAd("");
    }
}

void OverDlg::ShowSubmit() {
    if (!high || !submit) findPanels();
    submit->setActive(true);
    const float w = swapDistance();
    if (engine::Node* result = high->trans.get()) {
        // An earlier slide may still be running when the player changes panels quickly; it is
        // stopped so that two moves do not pull at the same node.
        engine::Tweens::cancel(result);
        HighScore* h = high.get();
        engine::Ref<OverDlg> me(this);
        engine::Tweens::moveLocalTo(result, glm::vec3(-w - 100.0f, 0.0f, 0.0f), SWAP_TIME)
            .setEase(engine::Ease::BackIn)
            .setOnComplete([me, h] {
                // h is a plain pointer, so it is used only after the dialog is known to exist and
                // still to own that same object.
                if (me && me->high.get() == h) h->setActive(false);
            });
    }
    if (engine::Node* names = submit->trans.get()) {
        engine::Tweens::cancel(names);
        engine::Tweens::moveLocalTo(names, glm::vec3(0.0f), SWAP_TIME)
            .setEase(engine::Ease::BackOut)
            .setDelay(SWAP_DELAY);
        // Typing goes to the name at once; the first key or touch clears the old text.
        if (engine::UIInput* in = submit->input()) {
            if (auto* start = in->getComponent<EnterNameStart>()) {
                start->dialog = this;
                // Armed each time the name entry opens, so every visit clears the old text once.
                start->armed = true;
            }
            in->setSelected(true);
        }
    }
}

void OverDlg::HideSubmit() {
    if (!high || !submit) findPanels();
    // Switching the panel on also refills its labels from the current HUD values.
    high->setActive(true);
    const float w = swapDistance();
    if (engine::Node* result = high->trans.get()) {
        engine::Tweens::cancel(result);
        engine::Tweens::moveLocalTo(result, glm::vec3(0.0f), SWAP_TIME)
            .setEase(engine::Ease::BackOut)
            .setDelay(SWAP_DELAY);
    }
    if (engine::Node* names = submit->trans.get()) {
        engine::Tweens::cancel(names);
        if (engine::UIInput* in = submit->input()) in->setSelected(false);
        SubmitScore* s = submit.get();
        engine::Ref<OverDlg> me(this);
        engine::Tweens::moveLocalTo(names, glm::vec3(w + 100.0f, 0.0f, 0.0f), SWAP_TIME)
            .setEase(engine::Ease::BackIn)
            .setOnComplete([me, s] {
                // The name panel is switched off only at the end of its slide, so it stays visible
                // on the way out.
                if (me && me->submit.get() == s) s->setActive(false);
            });
    }
}

// Stores the typed name for later and enters the score in the ranking. A second commit in the same
// race replaces the first entry: after a score of 500 and a revival to 800, one entry with 800
// remains. In another race a new entry is added.
void OverDlg::Commit() {
    HideSubmit();
    std::string name = submit ? submit->name() : std::string();
    // The untouched placeholder is not stored as the player's name. The ranking gets the default
    // name for it and for an empty field.
    if (name != SubmitScore::PLACEHOLDER) engine::SettingsStore::instance().setString(SubmitScore::PLAY_NAME, name);
    if (name == SubmitScore::PLACEHOLDER || name.empty()) name = Global::DEFAULT_PLAYER_NAME;
    GameUI* ui = GameUI::Instance();
    const int score = ui ? ui->score() : 0;
    Game* g = Game::Instance();
    const int race = g ? g->raceNumber : 0;
    if (submitted && submittedRace == race)
        LocalDB::replaceScore(*submitted, name, score);
    else
        LocalDB::addScore(name, score);
    // Set after the ranking call, which needs the previous entry to find what to replace; the next
    // commit of this race then looks for the new one.
    submitted = RankObj(name, score);
    submittedRace = race;
    LocalDB::save();  // the entry is on disk before the player does anything else
}

void OverDlg::OnStartEnter() {
    if (submit) submit->ClearEnterField();
}

void OverDlg::WatchAdDlgOnConfirm() {
    engine::Ref<OverDlg> me(this);
    Global::getFreeRevive([me](int) {
        // The revival is for the race this dialog closed. A video that ends after the player has
        // restarted or left (the simulated video does not cover the screen) revives nothing:
        // it would add a life and restart the countdown in the middle of the next race.
        OverDlg* d = me.get();
        if (!d || !d->IsShow()) {
            engine::Log::info("OverDlg: the revival video ended after the game-over dialog closed; no revival");
            return;
        }
        // Hidden before the post, because the post runs its handlers at once and the race resumes
        // with the dialog already closed.
        d->Hide();
        NotificationHub::Instance().sendNotification(Notifications::WATCHAD_RESUME_GAME);
    });
}

// Goes back to the result view: both panels on, name entry slid out.
void OverDlg::WatchAdDlgOnCancel() {
    if (engine::Node* p = highScorePanel.get()) p->setActive(true);
    if (engine::Node* p = overMenuPanel.get()) p->setActive(true);
    HideSubmit();
}

// Acts on the press and not on the release. Disarming first means that later presses during the
// same visit keep what the player has typed.
void EnterNameStart::onUIPress(bool pressed) {
    if (!pressed || !armed) return;
    armed = false;
    if (OverDlg* d = dialog.get()) d->OnStartEnter();
}

void EnterNameStart::update() {
    if (!armed) return;
    // Runs before the input on the same node takes this frame's keys (it was added first).
    auto* in = getComponent<engine::UIInput>();
    // Stays armed until the selected field is about to receive text, so the old name remains
    // visible until then.
    if (!in || !in->isSelected() || engine::Input::typedText().empty()) return;
    armed = false;
    if (OverDlg* d = dialog.get()) d->OnStartEnter();
}

}  // namespace game
