/*
 * Slides a two-button dialog in over another screen and out again. ShowOn opens the layer,
 * disables the covered screen's box colliders and starts the slide; Hide starts the opposite slide
 * and undoes the rest only in its completion callback. Until then the dialog stays in the show
 * list and the covered buttons stay off.
 */
#include "game/screens/ConfirmDlg.h"
#include "engine/core/Log.h"
#include "engine/physics/Physics.h"
#include "engine/tween/Tween.h"
#include <vector>

namespace game {

void ConfirmDlg::ShowOn(engine::Node* p) {
    setParentEnabled(true);
    BaseUI::Show();
    parent = p;
    // Needs parent to be set already, since it works on that node.
    SetParentBtnEnabled(false);
    engine::Node* n = node();
    if (!n) return;
    // A slide-out still running must not close the dialog that has just opened again.
    engine::Tweens::cancel(n);
    n->setLocalPosition(HIDDEN_POS);
    engine::Tweens::moveLocalTo(n, SHOWN_POS, SLIDE_IN_TIME).setEase(engine::Ease::BackOut);
}

void ConfirmDlg::Hide() {
    engine::Node* n = node();
    if (!n) return;
    engine::Tweens::cancel(n);  // one slide-out, however often the back key is pressed
    engine::Ref<ConfirmDlg> self(this);
    engine::Tweens::moveLocalTo(n, HIDDEN_POS, SLIDE_OUT_TIME).setEase(engine::Ease::Linear).setOnComplete([self] {
        ConfirmDlg* d = self.get();
        if (!d) return;
        // The qualified call skips this class's Hide, which would start another slide-out.
        d->BaseUI::Hide();
        d->setParentEnabled(false);
        d->SetParentBtnEnabled(true);
        // Cleared last, because giving the buttons back still needs it.
        d->parent = nullptr;
    });
}

void ConfirmDlg::SetParentBtnEnabled(bool value) {
    engine::Node* p = parent.get();
    if (!p) return;
    std::vector<engine::BoxCollider*> cols;
    p->getComponentsInChildren<engine::BoxCollider>(cols, false);
    for (engine::BoxCollider* c : cols) c->setEnabled(value);
}

void ConfirmDlg::OnBtnClick() {
    PlayClickSound();
    const std::string name = lastHitName();
    if (name == "confirmBtn") {
        OnConfirm();
    } else if (name == "cancelBtn") {
        engine::Log::info("cancel");
        OnCancel();
    }
}

}  // namespace game
