// The menu scene "Menu" as it stands until the menu screens exist: a title and a "Play" control;
// a tap or click anywhere leaves for the race "Game" through the loading screen.
#include "content/flow/FlowContent.h"
#include "content/flow/FlowWidgets.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "engine/ui/UICamera.h"
#include "engine/ui/UIRoot.h"
#include "game/screens/BaseUI.h"
#include "game/screens/Loading.h"

namespace content {

using engine::Node;
using namespace flow;

namespace {

// Leaves for the race on the first press. A press anywhere reaches Play through update, and the
// Play button's click calls the same method, so both ways share one guard.
class MenuPlaceholder : public engine::Component {
public:
    // Filled in by buildMenuScene; while it is empty, Play loads the scene directly without the
    // loading screen.
    engine::Ref<game::Loading> loading;
    bool leaving = false;

    void Play() {
        // One tap on the button can arrive here twice, from update and from the click. The flag is
        // never cleared, so the sound and the load happen once per menu.
        if (leaving) return;
        leaving = true;
        game::BaseUI::PlayClickSound();
        if (game::Loading* l = loading.get())
            l->Load("Game");
        else
            engine::SceneManager::loadScene("Game");
    }
    void start() override { game::BaseUI::ClearShowList(); }
    void update() override {
        if (engine::Input::pointerDown()) Play();
    }
};

}  // namespace

void buildMenuScene() {
    Node* root = Node::create("UIRoot");
    root->setTag("BaseUIRoot");
    root->addComponent<engine::UIRoot>();
    Node* cam = Node::create("Camera", root);
    cam->addComponent<engine::UICamera>();
    Node* anchor = Node::create("Anchor", cam);
    auto* menu = root->addComponent<MenuPlaceholder>();

    Node* main = group(anchor, "MainUI");
    box(main, "Sky", glm::vec2(0.0f), glm::vec2(4000.0f), glm::vec4(0.1f, 0.16f, 0.32f, 1.0f), 0.0f, -2);
    box(main, "Road", glm::vec2(0.0f, -420.0f), glm::vec2(4000.0f, 440.0f), glm::vec4(0.2f, 0.21f, 0.25f, 1.0f), 0.0f, -1);
    // i takes the values -1 and 1, which puts the lane lines at x = -120 and x = 120.
    for (int i = -1; i <= 1; i += 2)
        box(main, i < 0 ? "LaneL" : "LaneR", glm::vec2(120.0f * static_cast<float>(i), -420.0f),
            glm::vec2(14.0f, 440.0f), glm::vec4(0.95f, 0.9f, 0.6f, 1.0f), 0.0f, 0);
    text(main, "Title", glm::vec2(0.0f, 330.0f), "NITRO LANES", 104.0f, colors::ACCENT);
    text(main, "Subtitle", glm::vec2(0.0f, 230.0f), "Dodge the traffic. Outrun the police.", 34.0f, colors::DIM_TEXT);
    // The callback keeps a Ref and checks it on each click, so a click that comes after the
    // component is gone does nothing.
    engine::Ref<MenuPlaceholder> ref(menu);
    button(main, "Play", glm::vec2(0.0f, 0.0f), glm::vec2(440.0f, 150.0f), colors::GREEN, "PLAY", 72.0f, [ref] {
        if (MenuPlaceholder* m = ref.get()) m->Play();
    });

    Node* layer = group(anchor, "Panel");
    layer->setTag("PopupUIRoot");
    layer->addComponent<engine::UIPanel>()->depth = 50;
    engine::UISprite* back = box(layer, "Background", glm::vec2(0.0f), glm::vec2(4000.0f), colors::SHADE, 0.0f, -1);
    hitBox(back->node(), glm::vec2(4000.0f));
    // The shade, the loading box and the whole layer start inactive, so only MainUI shows at
    // first. The loading box needs both its own node and the layer active to be seen.
    back->node()->setActive(false);
    Node* loadingNode = Node::create("Loading", layer);
    // The menu component was added before this node existed, so its reference can only be set
    // here.
    menu->loading = loadingNode->addComponent<game::Loading>();
    framedPanel(loadingNode, "Frame", glm::vec2(0.0f), glm::vec2(460.0f, 250.0f));
    text(loadingNode, "Title", glm::vec2(0.0f, 45.0f), "LOADING", 58.0f, colors::ACCENT);
    text(loadingNode, "Num", glm::vec2(0.0f, -45.0f), "0%", 54.0f, colors::TEXT);
    loadingNode->setActive(false);
    layer->setActive(false);
}

void registerFlowScenes() {
    // A "Menu" registered earlier is kept, even if another builder made it.
    if (engine::SceneManager::hasScene("Menu")) return;
    engine::SceneManager::registerScene("Menu", buildMenuScene);
}

}  // namespace content
