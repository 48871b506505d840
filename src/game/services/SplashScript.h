#pragma once
// The splash screen. The publisher's logo fades in, its label slides in from the right, and
// after `WaitTime` seconds of real time the entry scene loads beside the splash; once it has
// loaded, every widget of the splash fades out over `HideTime` and the splash's whole tree is
// removed, leaving the entry scene as the active scene.
//
//   SplashScript  runs the logo phase with its direct children "Logo" and "Label".
//   SplashTelecom first fades the carrier's logo "Telecom" to half alpha over 2 s, then shows
//                 "Zelmi" and runs the logo phase with "Zelmi/Logo" and "Zelmi/Label".
// Both take the AsyncLoader on their own node. The logo is faded through its widget's alpha.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/services/AsyncLoader.h"
#include <glm/glm.hpp>
#include <string>

namespace engine {
class Node;
}

namespace game {

class SplashScript : public engine::Component {
public:
    static constexpr float LABEL_SLIDE = 600.0f;        // units to the right the label starts at
    static constexpr float LOGO_FADE_TIME = 1.0f;
    static constexpr float LABEL_SLIDE_TIME = 0.5f;
    static constexpr float NEVER = 2147483648.0f;       // a wait that never ends (2^31 s)

    engine::Ref<engine::Node> logo;
    engine::Ref<engine::Node> label;
    glm::vec3 originPosLogo{0.0f};
    glm::vec3 originPosLabel{0.0f};
    engine::Ref<AsyncLoader> loader;
    float startTime = 0.0f;          // real time at which the logo phase began
    float WaitTime = 2.5f;           // from the logo phase to the load
    float HideTime = 1.0f;           // the fade-out
    std::string EntrySceneName;      // set by the scene

    void start() override;
    void update() override;

protected:
    // Fades the logo in, slides the label in, and starts the wait for the load.
    void LogoPhase(engine::Node* logoNode, engine::Node* labelNode);
    void FadeOut();
};

class SplashTelecom : public SplashScript {
public:
    static constexpr float CARRIER_FADE_TIME = 2.0f;
    static constexpr float CARRIER_ALPHA = 0.5f;

    SplashTelecom() { EntrySceneName = "MainMenu"; }
    void start() override;
};

}  // namespace game
