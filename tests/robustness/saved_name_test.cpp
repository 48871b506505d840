// A saved player name with control characters in it (the settings file edited or damaged):
// the name panel shows it on one line and the rank list gets it without them.
#include "flow/FlowFixture.h"
#include "engine/platform/SettingsStore.h"
#include "game/persistence/LocalDB.h"
#include "game/screens/SubmitScore.h"

namespace {

using SavedName = flowtest::FlowFixture;

TEST_F(SavedName, ControlCharactersAreLeftOutOfTheNameField) {
    engine::SettingsStore::instance().setString(game::SubmitScore::PLAY_NAME, "An\nn\t B\x07o\x7F" "b");
    loadRace();
    tapThroughCountdown();
    crashToGameOver(321);
    act("click Submit");
    EXPECT_EQ(overDlg()->submit->name(), "Ann Bob");
    act("click Yes");
    ASSERT_EQ(game::LocalDB::rankList().size(), 1u);
    EXPECT_EQ(game::LocalDB::rankList()[0].name(), "Ann Bob");
}

}  // namespace
