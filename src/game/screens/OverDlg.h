#pragma once
// The game-over dialog: the result of the race (distance, score, time, gold), a gold bonus for
// the score since the previous game over of this scene, and the way on: "Restart", "Menu", the
// interstitial "Box", the video offers "Free" and "Video" (shown only while MainMenu::showFree is
// not 0), and "Submit", which swaps the result panel for the name panel where "Yes" puts the
// score into the local rank list and "No" swaps back.
#include "engine/scene/Component.h"
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "engine/ui/Widgets.h"
#include "game/screens/BasePopupUI.h"
#include "game/screens/HighScore.h"
#include "game/screens/SubmitScore.h"
#include "game/persistence/RankObj.h"
#include <memory>
#include <optional>

namespace game {

class OverDlg : public BasePopupUI {
public:
    static constexpr float SWAP_TIME = 0.3f;
    static constexpr float SWAP_DELAY = 0.2f;
    static constexpr int GOLD_PER_SCORE = 100;  // one gold for every 100 points

    engine::Ref<engine::Node> highScorePanel;  // "HighScorePanel", found at the first Show
    engine::Ref<engine::Node> overMenuPanel;   // "OverMenuPanel"
    std::unique_ptr<HighScore> high;            // its child "HighScore"
    std::unique_ptr<SubmitScore> submit;        // its child "SubmitScore"
    int lastRunScore = 0;                       // the HUD's score at the previous Show
    // The rank-list entry this dialog put in, and the race it was for: entering the same race
    // again (Yes pressed twice, a new name, a higher score after a revival) replaces that entry
    // rather than adding the race a second time.
    std::optional<RankObj> submitted;
    int submittedRace = 0;

    void Show() override;
    void Hide() override;
    bool IsShow() const;
    void OnClick();
    void ShowSubmit();
    void HideSubmit();
    void Commit();
    void OnStartEnter();
    void WatchAdDlgOnConfirm();
    void WatchAdDlgOnCancel();

    // How far the panels move off screen to either side: the visible width of the UI.
    static float swapDistance();

private:
    void findPanels();
};

// Sits on the name input: the first touch of the field, or the first key typed into it, after
// the name panel opens calls the dialog's OnStartEnter (which clears the field).
class EnterNameStart : public engine::Component, public engine::UIEventListener {
public:
    engine::Ref<OverDlg> dialog;
    bool armed = false;  // set each time the name panel opens

    void onUIPress(bool pressed) override;
    void update() override;
};

}  // namespace game
