/*
 * Forwards ad requests to the admobdemo bridge, and store and screen queries to the engine,
 * through one shared object. Its only state, RewardCurID, ties a rewarded request to the events
 * that TolvoSdkListener sends out later.
 */
#include "game/services/TolvoSdk.h"
#include "engine/platform/OpenAddress.h"
#include "engine/platform/PackageInfo.h"
#include "engine/platform/Screen.h"
#include "game/services/AdBridge.h"

namespace game {

TolvoSdk* TolvoSdk::Instance() {
    static TolvoSdk* sdk = new TolvoSdk();  // lives until the process ends
    return sdk;
}

void TolvoSdk::Init() {}
void TolvoSdk::ShowBanner() { admobdemo::showbanner(); }
void TolvoSdk::CloseBanner() { admobdemo::hidebanner(); }
void TolvoSdk::ShowAd(const std::string&) { admobdemo::showInterstitial(); }

void TolvoSdk::ShowRewardAd(int rewardId) {
    // Stored before the bridge is called, so that an event raised during the call already carries
    // this request's id.
    RewardCurID = rewardId;
    admobdemo::showRewardVideo();
}

// The tag is dropped; both overloads end in the same request.
void TolvoSdk::ShowRewardAd(const std::string&, int rewardId) { ShowRewardAd(rewardId); }
bool TolvoSdk::HasRewardAd() { return admobdemo::HasReward(); }
bool TolvoSdk::HasRewardAd(const std::string&) { return HasRewardAd(); }

std::string TolvoSdk::RateAddress() {
    return engine::OpenAddress::withQuery(STORE_DETAILS_PAGE, STORE_QUERY_KEY, engine::PackageInfo::packageId());
}

void TolvoSdk::Rate() { engine::OpenAddress::open(RateAddress()); }

int TolvoSdk::GetScreenWidth() { return engine::Screen::width(); }
int TolvoSdk::GetScreenHeight() { return engine::Screen::height(); }
void TolvoSdk::OnExit() {}
void TolvoSdk::OnResume() {}
void TolvoSdk::OnPause() {}
void TolvoSdk::OnStart() {}
void TolvoSdk::OnStop() {}
void TolvoSdk::OnDestroy() {}

}  // namespace game
