#include "game/services/TolvoSdk.h"
#include "engine/platform/Screen.h"

namespace game {

TolvoSdk* TolvoSdk::Instance() {
    static TolvoSdk sdk;
    return &sdk;
}

void TolvoSdk::Init() {}
void TolvoSdk::ShowBanner() {}
void TolvoSdk::CloseBanner() {}
void TolvoSdk::ShowAd(const std::string&) {}
void TolvoSdk::ShowRewardAd(int rewardId) { RewardCurID = rewardId; }
void TolvoSdk::ShowRewardAd(const std::string&, int rewardId) { ShowRewardAd(rewardId); }
bool TolvoSdk::HasRewardAd() { return false; }
bool TolvoSdk::HasRewardAd(const std::string&) { return HasRewardAd(); }
void TolvoSdk::Rate() {}
int TolvoSdk::GetScreenWidth() { return engine::Screen::width(); }
int TolvoSdk::GetScreenHeight() { return engine::Screen::height(); }
void TolvoSdk::OnExit() {}
void TolvoSdk::OnResume() {}
void TolvoSdk::OnPause() {}
void TolvoSdk::OnStart() {}
void TolvoSdk::OnStop() {}
void TolvoSdk::OnDestroy() {}

}  // namespace game
