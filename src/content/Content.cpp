#include "content/Content.h"
#include "engine/scene/Scene.h"

namespace content {

void registerAll() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::SceneManager::registerScene("Empty", [] {});
}

std::string startupScene() { return "Empty"; }

void fillSummary(nlohmann::ordered_json& s) {
    for (const char* k : {"state", "score", "distance", "gold", "savedGold", "time_ms", "lives", "crashes", "coins"})
        s[k] = nullptr;
}

}  // namespace content
