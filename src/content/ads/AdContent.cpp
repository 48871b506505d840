/*
 * Gives scenes one shared ad bridge, creating it only when none exists.
 */
#include "content/ads/AdContent.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "game/services/AdBridge.h"

namespace content {

engine::Node* buildAdBridge() {
    if (game::admobdemo* live = game::admobdemo::Instance.get()) return live->node();
    // Finds a bridge even while Instance is empty; otherwise a second would be built.
    if (game::admobdemo* found = engine::findObjectOfType<game::admobdemo>(true)) return found->node();
    engine::Node* node = engine::Node::create("admobdemo");
    node->addComponent<game::admobdemo>();
    return node;
}

}  // namespace content
