/*
 * Builds the sound player nodes for the race and menu scenes. Each builder pairs a clip table,
 * indexed by sound id, with a list of background tracks given as ids into that same table. The
 * clips come from the cache in sounds::clip, so both tables share one click clip.
 */
#include "content/audio/AudioContent.h"
#include "content/audio/Sounds.h"
#include "engine/scene/Node.h"
#include "game/audio/BrascAudio.h"
#include "game/world/Global.h"
#include <string>
#include <utility>

namespace content {

namespace {

using game::Global;

template <class Id>
std::vector<engine::AudioClipPtr> table(std::initializer_list<std::pair<Id, const char*>> entries) {
    std::vector<engine::AudioClipPtr> clips(entries.size());
    for (const auto& [id, name] : entries) {
        const size_t i = static_cast<size_t>(id);
        // Ids need not be dense or sorted: two entries with ids 0 and 5 start with 2 slots and
        // grow to 6, leaving 1 to 4 null.
        if (i >= clips.size()) clips.resize(i + 1);
        // An unknown name logs an error and leaves this slot null.
        clips[i] = sounds::clip(name);
    }
    return clips;
}

engine::Node* player(engine::Node* parent, std::vector<engine::AudioClipPtr> clips, std::vector<int> tracks) {
    engine::Node* n = engine::Node::create(game::BrascAudio::DEFAULT_ROOT, parent);
    auto* audio = n->addComponent<game::BrascAudio>();
    audio->audioClips = std::move(clips);
    audio->autoPlayList = std::move(tracks);
    audio->autoPlayNum = 1;
    return n;
}

}  // namespace

// A new sound id needs its entry here, or its slot stays null or falls beyond the table's end.
std::vector<engine::AudioClipPtr> raceClipTable() {
    using A = Global::AU_GAME;
    return table<A>({{A::collision, "collision"},
                     {A::click, "click"},
                     {A::turn, "turn"},
                     {A::coins, "coins"},
                     {A::bg1, "bg1"},
                     {A::bg2, "bg2"},
                     {A::hurt, "hurt"},
                     {A::run, "run"},
                     {A::start, "start"},
                     {A::passcar, "passcar"}});
}

std::vector<engine::AudioClipPtr> menuClipTable() {
    using A = Global::AU_MAIN;
    return table<A>({{A::menuSound, "menuSound"}, {A::click, "click"}});
}

engine::Node* buildRaceSoundPlayer(engine::Node* parent) {
    return player(parent, raceClipTable(),
                  {static_cast<int>(Global::AU_GAME::bg1), static_cast<int>(Global::AU_GAME::bg2)});
}

engine::Node* buildMenuSoundPlayer(engine::Node* parent) {
    return player(parent, menuClipTable(), {static_cast<int>(Global::AU_MAIN::menuSound)});
}

}  // namespace content
