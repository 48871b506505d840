/*
 * Runs the splash as a chain of tweens and a polled load. LogoPhase starts the logo fade and the
 * clock, update requests the entry scene and then waits for the loader, and FadeOut removes the
 * tree and hands over to that scene. SplashTelecom puts a carrier fade in front and stays disabled
 * until LogoPhase enables it, so the wait counts from the logo phase. Tween callbacks hold Refs,
 * because a node or widget may be gone by the time they run.
 */
#include "game/services/SplashScript.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Widgets.h"
#include <vector>

namespace game {

namespace {

engine::UIWidget* widgetOf(engine::Node* n) {
    if (!n) return nullptr;
    if (auto* s = n->getComponent<engine::UISprite>()) return s;
    return n->getComponent<engine::UIWidget>();
}

engine::Tween fadeTo(engine::UIWidget* w, float to, float duration) {
    engine::Ref<engine::UIWidget> ref(w);
    return engine::Tweens::floatTo(
        w, [ref] { return ref ? ref->alpha() : 0.0f; },
        [ref](float a) {
            if (ref) ref->setAlpha(a);
        },
        to, duration);
}

// Visits the children too, because a descendant with its own inactive flag stays hidden when only
// its parent is switched on.
void activateTree(engine::Node* n) {
    if (!n) return;
    if (!n->activeSelf()) n->setActive(true);
    for (size_t i = 0; i < n->childCount(); ++i) activateTree(n->child(i));
}

}  // namespace

void SplashScript::start() {
    engine::Node* n = node();
    LogoPhase(n ? n->find("Logo") : nullptr, n ? n->find("Label") : nullptr);
}

void SplashScript::LogoPhase(engine::Node* logoNode, engine::Node* labelNode) {
    logo = logoNode;
    label = labelNode;
    if (!logoNode) engine::Log::error("SplashScript: the logo node \"Logo\" is missing");
    if (!labelNode) engine::Log::error("SplashScript: the label node \"Label\" is missing");
    if (logoNode) originPosLogo = logoNode->localPosition();
    if (labelNode) {
        originPosLabel = labelNode->localPosition();
        // The home position must be saved before this move: a label at x = 40 starts at 640 and
        // slides back to 40.
        labelNode->setLocalPosition(originPosLabel + glm::vec3(LABEL_SLIDE, 0.0f, 0.0f));
    }
    engine::Ref<engine::Node> labelRef(labelNode);
    const glm::vec3 labelHome = originPosLabel;
    auto slideLabelIn = [labelRef, labelHome] {
        if (engine::Node* l = labelRef.get())
            engine::Tweens::moveLocalTo(l, labelHome, LABEL_SLIDE_TIME).setEase(engine::Ease::ElasticOut);
    };
    // The label waits for the logo's fade to complete; without a logo widget there is no such
    // moment, so it slides at once.
    if (engine::UIWidget* w = widgetOf(logoNode)) {
        w->setAlpha(0.0f);
        fadeTo(w, 1.0f, LOGO_FADE_TIME).setOnComplete(slideLabelIn);
    } else {
        slideLabelIn();
    }
    engine::Node* n = node();
    loader = n ? n->getComponent<AsyncLoader>() : nullptr;
    if (!loader) engine::Log::error("SplashScript: there is no AsyncLoader beside the splash");
    startTime = engine::Time::realtimeSinceStartup();
    setEnabled(true);
}

void SplashScript::update() {
    if (engine::Time::realtimeSinceStartup() - startTime >= WaitTime) {
        if (AsyncLoader* l = loader.get()) l->AsyncLoadLevelAdditive(EntrySceneName);
        // Elapsed time does not reach NEVER in practice, so the load is requested once and later
        // frames go to the branch that polls it.
        WaitTime = NEVER;
    } else if (AsyncLoader* l = loader.get(); l && l->async() && l->async()->isDone()) {
        // Switched off before the fade so that the finished load starts it only once.
        setEnabled(false);
        FadeOut();
    }
}

void SplashScript::FadeOut() {
    engine::Node* n = node();
    if (!n) return;
    engine::Ref<engine::Node> root(n->root());
    // The name is copied now because the loader sits on the splash's own node and goes away with
    // the tree.
    const std::string entered = loader && loader->async() ? loader->async()->sceneName() : std::string();
    auto leave = [root, entered] {
        if (engine::Node* r = root.get()) engine::Node::destroy(r);
        // The splash's scene is left empty: the scene it loaded takes over.
        if (!entered.empty()) engine::SceneManager::setActiveScene(entered);
    };
    std::vector<engine::UIWidget*> widgets;
    n->getComponentsInChildren<engine::UIWidget>(widgets);
    if (widgets.empty()) {
        leave();
        return;
    }
    // Each widget's fade carries leave; after the tree is gone, a further call finds root empty
    // and only names the same active scene again.
    for (engine::UIWidget* w : widgets) fadeTo(w, 0.0f, HideTime).setOnComplete(leave);
}

void SplashTelecom::start() {
    setEnabled(false);
    engine::Node* n = node();
    engine::Node* zelmi = n ? n->find("Zelmi") : nullptr;
    engine::Node* telecom = n ? n->find("Telecom") : nullptr;
    if (zelmi) zelmi->setActive(false);
    else engine::Log::error("SplashTelecom: the node \"Zelmi\" is missing");
    engine::Ref<SplashTelecom> self(this);
    engine::Ref<engine::Node> zelmiRef(zelmi), telecomRef(telecom);
    // Also used when the carrier logo is missing. LogoPhase accepts null nodes, so even without
    // "Zelmi" it logs the gaps and starts the wait for the load.
    auto showPublisher = [self, zelmiRef, telecomRef] {
        SplashTelecom* s = self.get();
        if (!s) return;
        if (engine::Node* t = telecomRef.get()) t->setActive(false);
        engine::Node* z = zelmiRef.get();
        activateTree(z);
        s->LogoPhase(z ? z->find("Logo") : nullptr, z ? z->find("Label") : nullptr);
    };
    engine::UIWidget* w = widgetOf(telecom);
    if (!w) {
        engine::Log::error("SplashTelecom: the carrier logo \"Telecom\" is missing");
        showPublisher();
        return;
    }
    fadeTo(w, CARRIER_ALPHA, CARRIER_FADE_TIME).setOnComplete(showPublisher);
}

}  // namespace game
