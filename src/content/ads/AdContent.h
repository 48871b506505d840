#pragma once
// Scene data of advertising: the node of the ad bridge.
namespace engine {
class Node;
}

namespace content {

// The node "admobdemo" with the ad bridge, at the top of the scene being built; the bridge keeps
// it across scene loads, reads the ad configuration and starts the ad plugin when it wakes. Once
// a bridge lives, later calls return its node and build nothing, so every scene that may come
// first can call it.
engine::Node* buildAdBridge();

}  // namespace content
