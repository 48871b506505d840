#pragma once
// Starts the advertising side once per process, whichever scene holds it: the SDK's event
// listener, the network probe, and, half a second later, the SDK itself. A second one (a later
// scene, or the same scene loaded again) only switches itself off.
#include "engine/scene/Component.h"

namespace game {

class InitZelmi : public engine::Component {
public:
    static constexpr float SDK_INIT_DELAY = 0.5f;  // real seconds
    static constexpr int PING_COUNT = 3;           // probes after the first while none answers

    static inline bool hasInit = false;

    void awake() override;
    void update() override { setEnabled(false); }  // nothing to do per frame
};

}  // namespace game
