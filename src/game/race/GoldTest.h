#pragma once
// A developer's helper for the race scene: when it starts, adds goldTest to the saved gold and
// writes the saved settings, so cars can be tried out without collecting the gold first.
#include "engine/scene/Component.h"

namespace game {

class GoldTest : public engine::Component {
public:
    int goldTest = 0;

    void start() override;
};

}  // namespace game
