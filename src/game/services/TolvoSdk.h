#pragma once
// The game's only door to advertising: show or close the banner, show an interstitial or a
// rewarded video, open the store page. Screens and the race call these; the ad bridge
// (admobdemo) that owns the plugin carries them out, and its results come back as ad events
// through TolvoSdkListener.
//
//   TolvoSdk::Instance()->ShowAd("");
#include <string>

namespace game {

class TolvoSdk {
public:
    enum class AdEventType {
        FullAdLoadCompleted = 1,
        FullAdLoadFailed = 2,
        RewardAdLoadFailed = 3,
        RewardAdLoadCompleted = 4,
        RewardAdShowStart = 5,
        RewardAdShowFinished = 6,
        RewardAdShowFailed = 7,
        RewardAdClosed = 8,
        FullAdClosed = 9,
        FullAdShown = 10,
        FullAdClicked = 11,
        BannerAdClicked = 12,
        CrossAdClicked = 13,
        AdLoadCompleted = 14,
        AdLoadFailed = 15,
        AdShown = 16,
        AdClosed = 17,
    };

    // The app store's application-details page; Rate() opens it with the query key "id" set to
    // the package identifier.
    static inline const std::string STORE_DETAILS_PAGE = "https://play.google.com/store/apps/details";
    static constexpr const char* STORE_QUERY_KEY = "id";

    // The one wrapper of the process, made on first use.
    static TolvoSdk* Instance();

    // Reward id of the last rewarded-video request (0 revival, 1 free gold), sent with every event.
    int RewardCurID = 0;

    void Init();
    void ShowBanner();
    void CloseBanner();
    void ShowAd(const std::string& tag = "");  // an interstitial; the tag is not read
    void ShowRewardAd(int rewardId);
    void ShowRewardAd(const std::string& tag, int rewardId);
    bool HasRewardAd();
    bool HasRewardAd(const std::string& tag);
    void Rate();
    // The address Rate() opens.
    static std::string RateAddress();
    int GetScreenWidth();
    int GetScreenHeight();
    void OnExit();
    void OnResume();
    void OnPause();
    void OnStart();
    void OnStop();
    void OnDestroy();

private:
    TolvoSdk() = default;
};

}  // namespace game
