#pragma once
// The result panel of the game-over dialog: distance, score, time and gold of the race, filled
// from the HUD each time the panel is switched on. A plain object wrapping the panel's node.
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include <string_view>

namespace engine {
class UILabel;
}

namespace game {

class HighScore {
public:
    explicit HighScore(engine::Node* panel) : trans(panel) {}
    virtual ~HighScore() = default;

    engine::Ref<engine::Node> trans;

    // Switching on fills the labels.
    virtual void setActive(bool value);
    virtual bool active() const;

protected:
    // The label at a child path of the panel, or none (logged).
    engine::UILabel* label(std::string_view path) const;
};

}  // namespace game
