#pragma once
// The loading screen that both scenes switch scene through: it covers the screen, starts the
// engine's asynchronous load of the next scene and shows its progress in the label "Num" as a
// whole percentage ("40%"). The engine switches to the new scene when the load completes.
#include "engine/scene/Object.h"
#include "engine/scene/Scene.h"
#include "game/screens/BasePopupUI.h"
#include <memory>
#include <string>

namespace engine {
class UILabel;
}

namespace game {

class Loading : public BasePopupUI {
public:
    engine::Ref<engine::UILabel> num;  // the label "Num", found on each Load

    Loading() { addShowList = false; }

    void Load(const std::string& level);
    // The load in progress, or none.
    const std::shared_ptr<engine::AsyncLoad>& async() const { return _async; }
    // "{0}%" with the progress x 100, truncated.
    static std::string ProgressText(float progress);

    void awake() override;
    void update() override;

private:
    std::shared_ptr<engine::AsyncLoad> _async;
};

}  // namespace game
