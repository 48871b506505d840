// Car selection: browsing, buying with gold, the not-enough-gold dialog, and the choice of car
// that the race is started with.
#include "menu/MenuFixture.h"
#include "engine/platform/SettingsStore.h"
#include "engine/render/Canvas2D.h"
#include "engine/render/Fonts.h"
#include "engine/ui/UI.h"
#include "engine/ui/UIDraw.h"
#include "game/screens/NotEnoughGoldDlg.h"

using game::LocalDB;
using game::SelectCarDlg;

namespace {

class CarSelect : public menutest::MenuFixture {
protected:
    // The main menu's "play", then browsing `right` cars to the right.
    void openAt(int right) {
        loadMenu();
        click("play");
        ASSERT_TRUE(shown("SelectCarDlg"));
        for (int i = 0; i < right; ++i) click("RightBtn");
    }
    int savedOnDisk(const char* key, int fallback) const {
        engine::SettingsStore disk(root + "/data");
        return disk.getInt(key, fallback);
    }
};

struct Purchase {
    const char* what;
    int gold;
    uint8_t unlock;
    int car;             // browsed to from car 0
    const char* button;  // "buyBtn" or "playBtn"
    bool owned;          // the car is owned afterwards
    int goldAfter;
    bool notEnoughGold;  // the dialog opened
    bool race;           // the race is being loaded
};

void PrintTo(const Purchase& p, std::ostream* os) { *os << p.what; }

const Purchase kPurchases[] = {
    {"BuyWithGoldToSpare", 6000, 0b0001, 1, "buyBtn", true, 1000, false, false},
    {"BuyWithTheExactPrice", 5000, 0b0001, 1, "buyBtn", true, 0, false, false},
    {"BuyOneGoldShort", 4999, 0b0001, 1, "buyBtn", false, 4999, true, false},
    {"PlayALockedCarWithGoldToSpare", 6000, 0b0001, 1, "playBtn", true, 1000, false, true},
    {"PlayALockedCarWithoutTheGold", 100, 0b0001, 3, "playBtn", false, 100, true, false},
    {"PlayAnOwnedCar", 300, 0b0101, 2, "playBtn", true, 300, false, true},
};

class CarPurchase : public CarSelect, public ::testing::WithParamInterface<Purchase> {};

TEST_P(CarPurchase, FollowsTheGoldAndTheOwnedCars) {
    const Purchase& c = GetParam();
    saved(c.gold, c.unlock);
    openAt(c.car);
    ASSERT_EQ(selectCar()->curCarIdx, c.car);
    click(c.button, 1);
    EXPECT_EQ(!selectCar()->isCarLocked(c.car), c.owned);
    EXPECT_EQ(LocalDB::gold(), c.goldAfter);
    EXPECT_EQ(shown("NotEnoughGoldDlg"), c.notEnoughGold);
    EXPECT_EQ(notifyCount("LOAD_GAME"), c.race ? 1 : 0);
    EXPECT_EQ(shown("Loading"), c.race);
    if (c.owned) {
        // The purchase and the choice are on disk, not only in memory.
        EXPECT_EQ(savedOnDisk(LocalDB::UNLOCK_CAR, 1) & (1 << c.car), 1 << c.car);
        EXPECT_EQ(savedOnDisk(LocalDB::GOLD, 0), c.goldAfter);
        EXPECT_EQ(savedOnDisk(LocalDB::SELECT_CAR, 0), c.car);
    } else {
        EXPECT_EQ(LocalDB::selectCar(), 0);
    }
    if (!c.race) { EXPECT_EQ(label("SelectCarDlg/TopBar/GoldPanel/gold"), std::to_string(c.goldAfter)); }
    EXPECT_EQ(errors, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, CarPurchase, ::testing::ValuesIn(kPurchases),
                         [](const ::testing::TestParamInfo<Purchase>& info) { return std::string(info.param.what); });

TEST_F(CarSelect, BrowsingWrapsAndMakesOwnedCarsTheSelection) {
    saved(0, 0b0101);  // cars 0 and 2 owned
    openAt(0);
    SelectCarDlg* dlg = selectCar();
    engine::Node* cars = dlg->carRoot.get();
    ASSERT_NE(cars, nullptr);
    auto onlyShown = [cars](int idx) {
        for (size_t i = 0; i < cars->childCount(); ++i)
            if (cars->child(i)->activeSelf() != (static_cast<int>(i) == idx)) return false;
        return cars->activeInHierarchy();
    };
    EXPECT_TRUE(onlyShown(0));

    click("LeftBtn");  // from the first car to the last
    EXPECT_EQ(dlg->curCarIdx, 3);
    EXPECT_TRUE(onlyShown(3));
    EXPECT_EQ(LocalDB::selectCar(), 0);  // locked: the last owned car stays chosen
    EXPECT_TRUE(dlg->lockMask->activeSelf());
    EXPECT_TRUE(dlg->buy->activeSelf());
    EXPECT_EQ(dlg->price->text(), " 50000");
    EXPECT_TRUE(dlg->rankSImg->activeSelf());
    EXPECT_FALSE(dlg->rankBImg->activeSelf());
    EXPECT_TRUE(dlg->lifes[3]->activeSelf());
    EXPECT_FALSE(dlg->lifes[0]->activeSelf());

    click("LeftBtn");  // an owned car becomes the choice by browsing alone
    EXPECT_EQ(dlg->curCarIdx, 2);
    EXPECT_EQ(LocalDB::selectCar(), 2);
    EXPECT_FALSE(dlg->lockMask->activeSelf());
    EXPECT_FALSE(dlg->buy->activeSelf());
    EXPECT_EQ(dlg->carName->text(), game::Global::instance->myCars[2].name);
    // The bars settle on the car's figures.
    EXPECT_NEAR(dlg->speedBar->fillAmount(), game::Global::MAX_CAR_SPEED[2] / game::Global::MAX_SPEED, 1e-4);
    EXPECT_NEAR(dlg->accBar->fillAmount(), game::Global::CAR_ACCS[2].z / game::Global::MAX_ACC, 1e-4);
    EXPECT_NEAR(dlg->handleBar->fillAmount(), game::Global::CAR_HANDLE[2] / game::Global::MAX_HANDLE, 1e-4);

    click("RightBtn");
    click("RightBtn");  // from the last car to the first
    EXPECT_EQ(dlg->curCarIdx, 0);
    EXPECT_TRUE(onlyShown(0));

    // Showing car selection again starts at the chosen car.
    click("LeftBtn");
    click("LeftBtn");
    act("key back");
    frames(2);
    click("play");
    EXPECT_EQ(dlg->curCarIdx, 2);
}

TEST_F(CarSelect, NotEnoughGoldBlocksTheCarScreenAndItsVideoPaysOnlyWhenWatched) {
    saved(10);
    openAt(1);
    click("buyBtn");
    ASSERT_TRUE(shown("NotEnoughGoldDlg"));
    click("RightBtn");  // covered by the dialog
    EXPECT_EQ(selectCar()->curCarIdx, 1);

    // The video offer goes to the ad SDK; the video comes up over the car screen, and closed
    // before its end it pays no gold.
    click("confirmBtn", 15);
    EXPECT_FALSE(shown("NotEnoughGoldDlg"));
    EXPECT_EQ(game::TolvoSdk::Instance()->RewardCurID, 1);
    act("click AdSkip");
    frames(60);
    EXPECT_EQ(LocalDB::gold(), 10);
    // A video watched to the end pays the free gold, saved, and shows it.
    ASSERT_TRUE(game::Global::freeCoinSuccess);
    game::Global::freeCoinSuccess(100);
    EXPECT_EQ(LocalDB::gold(), 10 + game::Global::FREE_GOLD_COUNT);
    EXPECT_EQ(savedOnDisk(LocalDB::GOLD, 0), 10 + game::Global::FREE_GOLD_COUNT);
    EXPECT_EQ(label("SelectCarDlg/TopBar/GoldPanel/gold"), std::to_string(10 + game::Global::FREE_GOLD_COUNT));

    // Once the dialog is out, the car screen works again; the free-gold button stays hidden.
    click("RightBtn");
    EXPECT_EQ(selectCar()->curCarIdx, 2);
    EXPECT_FALSE(shown("SelectCarDlg/FreeBtn"));
}

}  // namespace

namespace {

// Every car, owned and for sale: the race button stands alone in the middle of the bar while
// the buy button is hidden, beside it otherwise (the two apart, both on screen), and buying the
// car on show brings it to the middle, where a tap starts the race.
class RaceButtonPlace : public CarSelect, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(RaceButtonPlace, AloneInTheMiddleWhenTheCarIsOwned) {
    const auto [car, owned] = GetParam();
    auto rectOf = [](const char* path) {
        engine::Node* n = baseLayer()->find(path);
        const auto* s = n ? n->getComponent<engine::UISprite>() : nullptr;
        return s ? s->uiRect() : engine::UIRect{};
    };
    const float halfWidth = engine::UIRoot::visibleHalfSize().x;
    saved(60000, static_cast<uint8_t>(owned ? 0b1111 : 0b0001));
    openAt(car);
    ASSERT_EQ(selectCar()->curCarIdx, car);
    const bool forSale = car != 0 && !owned;
    ASSERT_EQ(selectCar()->buy->activeSelf(), forSale);
    const engine::UIRect race = rectOf("SelectCarDlg/BottomBar/playBtn");
    ASSERT_GT(race.size().x, 0.0f);
    EXPECT_GT(race.min.x, -halfWidth);
    EXPECT_LT(race.max.x, halfWidth);
    if (forSale) {
        const engine::UIRect buy = rectOf("SelectCarDlg/BottomBar/buyBtn");
        EXPECT_GT(buy.min.x, -halfWidth);
        EXPECT_GE(race.min.x - buy.max.x, 20.0f) << "beside the buy button, apart from it";
        click("buyBtn", 2);
        ASSERT_FALSE(selectCar()->isCarLocked(car));
    }
    EXPECT_NEAR(rectOf("SelectCarDlg/BottomBar/playBtn").center().x, 0.0f, 0.5f) << "alone, in the middle";
    act("tap 0.5 0.91");
    EXPECT_EQ(notifyCount("LOAD_GAME"), 1) << "the race starts from the middle of the bar";
}

INSTANTIATE_TEST_SUITE_P(EveryCar, RaceButtonPlace,
                         ::testing::Combine(::testing::Range(0, game::Global::MAX_CAR_NUM), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return "Car" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "AllOwned" : "OnlyTheFirstOwned");
                         });

}  // namespace

namespace {

// The figures panel of every car: each caption (SPEED, ACCEL, HANDLING) ends clear of its bar.
TEST_F(CarSelect, TheFigureCaptionsKeepClearOfTheirBars) {
    if (!engine::Fonts::available()) GTEST_SKIP() << "no fonts: text is not drawn";
    saved(0, 0b1111);
    openAt(0);
    for (int car = 0; car < game::Global::MAX_CAR_NUM; ++car) {
        SCOPED_TRACE("car " + std::to_string(car));
        std::vector<engine::UIDrawCommand> cmds;
        engine::UIDraw::collect(cmds);
        for (const char* row : {"SpeedRow", "AccRow", "HandleRow"}) {
            engine::Node* r = baseLayer()->find(std::string("SelectCarDlg/InfoPanel/") + row);
            ASSERT_NE(r, nullptr) << row;
            const engine::Node* caption = r->find("Caption");
            const engine::Node* back = r->find("Back");
            float captionEnd = -1.0f, barStart = -1.0f;
            for (const engine::UIDrawCommand& c : cmds) {
                if (c.node == caption) captionEnd = c.pos.x + engine::Canvas2D::measureText(c.text, c.fontPx, c.bold).x + c.effectPx;
                if (c.node == back) barStart = c.pos.x;
            }
            ASSERT_GT(captionEnd, 0.0f) << row;
            ASSERT_GT(barStart, 0.0f) << row;
            EXPECT_GE(barStart - captionEnd, 12.0f * engine::UIRoot::scale()) << row;
        }
        click("RightBtn");
    }
}

}  // namespace
