#include "content/race/CrashEffects.h"
#include "content/models/Models.h"
#include "engine/math/Bounds.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Node.h"
#include "game/race/Game.h"
#include "game/world/Car.h"
#include <algorithm>
#include <limits>

namespace content {

glm::vec3 CrashEffects::impactPoint(const engine::Bounds& a, const engine::Bounds& b) {
    glm::vec3 p;
    const glm::vec3 amin = a.min(), amax = a.max(), bmin = b.min(), bmax = b.max();
    for (int i = 0; i < 3; ++i) {
        const float lo = std::max(amin[i], bmin[i]), hi = std::min(amax[i], bmax[i]);
        // Overlapping: the middle of the shared span; apart: the middle of the gap (lo > hi).
        p[i] = (lo + hi) * 0.5f;
    }
    return p;
}

void CrashEffects::burstAt(const glm::vec3& point) {
    if (engine::Node* n = node()) n->setPosition(point);
    for (engine::ParticleSystem* ps : {sparks.get(), smoke.get(), flash.get()}) {
        if (!ps) continue;
        ps->clear();
        ps->stop();
        ps->setTime(0.0f);
        ps->play();
    }
    // The sparks start a moment into their flight, so the first frame already shows them
    // flying apart rather than piled on one point.
    if (engine::ParticleSystem* ps = sparks.get()) ps->advance(0.05f);
    ++m_bursts;
}

void CrashEffects::start() { m_seenCrashes = game::Game::crashCount; }

void CrashEffects::lateUpdate() {
    if (game::Game::crashCount == m_seenCrashes) return;
    m_seenCrashes = game::Game::crashCount;
    game::Game* g = game::Game::Instance();
    engine::Collider* own = g ? g->mycarCollider.get() : nullptr;
    if (!own) return;
    const engine::Bounds mine = own->bounds();
    // The car that was hit is the one the crash marked; the nearest such, if there are several.
    const engine::Bounds* hit = nullptr;
    engine::Bounds best;
    float bestDistance = std::numeric_limits<float>::max();
    for (game::Car* car : game::Car::activeCars) {
        engine::BoxCollider* box = car && car->IsCollider ? car->collider.get() : nullptr;
        if (!box) continue;
        const engine::Bounds b = box->bounds();
        const float d = glm::distance(b.center, mine.center);
        if (d < bestDistance) {
            bestDistance = d;
            best = b;
            hit = &best;
        }
    }
    // Without a marked car (it left the road this frame), the front of the player's car. The
    // burst sits on the top edge of the contact, so the camera behind the car sees it over the
    // roof rather than having the car's own body hide it.
    glm::vec3 at = hit ? impactPoint(mine, *hit) : mine.center + glm::vec3(0.0f, 0.0f, mine.extents.z);
    at.y = hit ? std::min(mine.max().y, hit->max().y) : mine.max().y;
    burstAt(at);
}

engine::Node* buildCrashEffects(engine::Node* parent) {
    engine::Node* n = engine::Node::create("CrashEffects", parent);
    auto* fx = n->addComponent<CrashEffects>();
    auto part = [n](const char* name, void (*look)(engine::ParticleSystem&)) {
        engine::Node* c = engine::Node::create(name, n);
        auto* ps = c->addComponent<engine::ParticleSystem>();
        look(*ps);
        return ps;
    };
    fx->smoke = part("Smoke", models::crashSmoke);
    fx->sparks = part("Sparks", models::crashSparks);
    fx->flash = part("Flash", models::crashFlash);
    return n;
}

}  // namespace content
