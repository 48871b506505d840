/*
 * Runs the countdown before a race as a chain of tweens joined by flags. Show slides the hint in
 * and then enables update, which waits for a tap; StartCountDown slides the hint out and sets
 * startCountDown. Whenever that flag is set and the game is not paused, update calls ShowNum,
 * which clears it, drops and fades one digit, and sets it again for the next. After the last
 * digit, Hide stops everything and hands over to the race.
 */
#include "game/screens/CountDownShow.h"
#include "engine/audio/Audio.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Widgets.h"
#include "game/persistence/LocalDB.h"
#include "game/race/Game.h"
#include "game/screens/Notifications.h"
#include "game/world/Global.h"

namespace game {

namespace {

// Every widget of a digit fades together (its disc and its figure).
void setDigitAlpha(engine::Node* digit, float alpha) {
    if (!digit) return;
    std::vector<engine::UIWidget*> widgets;
    digit->getComponentsInChildren<engine::UIWidget>(widgets, true);
    for (engine::UIWidget* w : widgets) w->setAlpha(alpha);
}

void post(int id, NotificationBody body = {}) { NotificationHub::Instance().sendNotification(id, std::move(body)); }

}  // namespace

void CountDownShow::stopAnimations() {
    if (engine::Node* h = hint.get()) engine::Tweens::cancel(h);
    for (auto& d : nums)
        if (engine::Node* digit = d.get()) {
            // The fall and the fade are both started on the digit's node, which is the key for
            // cancelling here.
            engine::Tweens::cancel(digit);
            digit->setActive(false);
        }
}

void CountDownShow::Show() {
    setParentEnabled(true);
    BaseUI::Show();
    // The per-frame step waits until the hint is in place.
    setEnabled(false);
    // Clears what an earlier countdown left running, before the flags and the index start afresh.
    stopAnimations();
    isTouchToGo = false;
    startCountDown = false;
    idxNum = 0;

    engine::Node* self = node();
    hint = self ? self->find("Hint") : nullptr;
    engine::Ref<CountDownShow> me(this);
    if (engine::Node* h = hint.get()) {
        h->setLocalPosition(HINT_START);
        engine::Tweens::moveLocalTo(h, glm::vec3(0.0f), HINT_IN_TIME)
            .setEase(engine::Ease::BackOut)
            .setOnComplete([me] {
                if (CountDownShow* c = me.get()) c->setEnabled(true);
            });
    } else {
        engine::Log::error("CountDownShow: the hint \"Hint\" is missing; waiting for the tap at once");
        setEnabled(true);
    }
    for (auto& d : nums)
        if (engine::Node* digit = d.get()) digit->setActive(false);
}

void CountDownShow::update() {
    // Switches the layer back on if something else closed it while the countdown is running.
    if (!parentEnabled()) setParentEnabled(true);
    const bool paused = Global::m_gamePause;
    // isTouchToGo lets only the first tap through, so later taps cannot restart the hint's exit.
    if (!paused && !isTouchToGo && engine::Input::pointerDown()) {
        StartCountDown();
        idxNum = 0;
        return;
    }
    // A pause leaves startCountDown set, so a digit that falls due meanwhile is shown after the
    // game resumes.
    if (!paused && startCountDown)
        ShowNum();
    else if (paused) {
        post(Notifications::STOP_SOUND, Global::AU_GAME::start);
        if (engine::AudioSource* ring = lastBeep.get(); ring && ring->isPlaying()) ring->stop();
    }
}

void CountDownShow::StartCountDown() {
    isTouchToGo = true;
    engine::Ref<CountDownShow> me(this);
    // Only raises the flag; the digit itself comes from a later update, which also respects a
    // pause.
    auto due = [me] {
        if (CountDownShow* c = me.get()) c->startCountDown = true;
    };
    if (engine::Node* h = hint.get())
        engine::Tweens::moveLocalTo(h, HINT_GONE, HINT_OUT_TIME).setEase(engine::Ease::BackIn).setOnComplete(due);
    else
        due();
}

void CountDownShow::ShowNum() {
    post(Notifications::PLAY_SOUND, Global::AU_GAME::start);
    // Cleared at once so that update does not start the same digit again while it is still
    // falling.
    startCountDown = false;
    // An empty nums ends here too: index 0 is already past the end, so the countdown finishes
    // without a digit.
    if (idxNum < 0 || idxNum >= static_cast<int>(nums.size())) {
        engine::Log::error("CountDownShow: no digit at " + std::to_string(idxNum) + "; the countdown ends");
        Hide();
        return;
    }
    // The last digit also rings through its own audio source, so the sound setting is checked
    // here, and update stops that source separately on a pause.
    if (idxNum == static_cast<int>(nums.size()) - 1)
        if (engine::AudioSource* ring = lastBeep.get(); ring && !LocalDB::soundOff()) ring->play();
    engine::Node* digit = nums[static_cast<size_t>(idxNum)].get();
    engine::Ref<CountDownShow> me(this);
    // What follows a digit: the next one is due, or, after the last, the countdown ends.
    auto next = [me](engine::Node* shown) {
        CountDownShow* c = me.get();
        if (!c) return;
        if (shown) shown->setActive(false);
        c->startCountDown = true;
        c->idxNum += 1;
        if (c->idxNum >= static_cast<int>(c->nums.size())) {
            // With three digits, the index goes from 2 to 3 after the last one; the flag just
            // raised is withdrawn and the countdown ends.
            c->startCountDown = false;
            c->Hide();
        }
    };
    if (!digit) {
        engine::Log::error("CountDownShow: the digit at " + std::to_string(idxNum) + " is missing");
        // A missing digit is skipped without a delay, and the count moves on.
        next(nullptr);
        return;
    }
    digit->setActive(true);
    digit->setLocalPosition(DIGIT_START);
    // An earlier showing faded this digit to 0, so it would stay invisible without the reset.
    setDigitAlpha(digit, 1.0f);
    engine::Ref<engine::Node> d(digit);
    engine::Tweens::moveLocalTo(digit, glm::vec3(0.0f), DIGIT_FALL_TIME)
        .setEase(engine::Ease::BounceOut)
        .setOnComplete([d, next] {
            engine::Node* shown = d.get();
            if (!shown) return;
            engine::Tweens::value(shown, 1.0f, 0.0f, DIGIT_FADE_TIME, [d](float a) { setDigitAlpha(d.get(), a); })
                .setOnComplete([d, next] { next(d.get()); });
        });
}

// Ends the countdown without starting or resuming a race; Hide adds that step.
void CountDownShow::Stop() {
    isTouchToGo = false;
    startCountDown = false;
    // A countdown ended early (the back key) leaves no digit falling that could end it again.
    stopAnimations();
    BaseUI::Hide();  // the node goes off and leaves the back-key list; the layer stays
    setEnabled(false);
}

void CountDownShow::Hide() {
    Stop();
    Game* g = Game::Instance();
    // After a watched ad the running race is picked up through WatchAdEnd; otherwise START_GAME is
    // posted, also when no Game is found.
    if (g && g->isWatchAdResume)
        g->WatchAdEnd();
    else
        post(Notifications::START_GAME);
}

}  // namespace game
