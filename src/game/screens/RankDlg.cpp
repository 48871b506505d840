/*
 * Turns the saved rank list into rows of labels. The first Show wraps the rows of the laid-out
 * chain in RankItem objects, and each Show then writes list entry i into row i and switches the
 * remaining rows off. The labels themselves hold a row's values: the getters read the text back,
 * and the setters compare with it before writing. Both ways out, the back button and the back
 * command, hide this screen and ask for the main menu.
 */
#include "game/screens/RankDlg.h"
#include "engine/core/Log.h"
#include "engine/ui/Widgets.h"
#include "game/persistence/LocalDB.h"
#include "game/screens/BrascItemContainer.h"
#include "game/screens/Notifications.h"
#include "game/world/Global.h"
#include <charconv>

namespace game {

namespace {

engine::UILabel* labelUnder(engine::Node* row, const char* name) {
    engine::Node* n = row ? row->find(name) : nullptr;
    if (!n && row) n = row->findDeep(name);
    engine::UILabel* l = n ? n->getComponent<engine::UILabel>() : nullptr;
    if (!l) engine::Log::error(std::string("RankItem: the label \"") + name + "\" is missing in " +
                               (row ? row->name() : std::string("?")));
    return l;
}

// Gives 0 for a null or empty label and also for text that does not start with a number, since
// from_chars then leaves v untouched; "12a" gives 12.
int readInt(const engine::UILabel* l) {
    if (!l || l->text().empty()) return 0;
    int v = 0;
    const std::string& t = l->text();
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

// Sets the flag on each node of the subtree, so a child that was switched off by itself comes back
// with its row.
void setActiveRecursively(engine::Node* n, bool v) {
    if (!n) return;
    n->setActive(v);
    for (size_t i = 0; i < n->childCount(); ++i) setActiveRecursively(n->child(i), v);
}

}  // namespace

RankItem::RankItem(engine::Node* row) : m_trans(row) {
    _idx = labelUnder(row, "idx");
    _score = labelUnder(row, "score");
    _nameField = labelUnder(row, "namefield");
    for (engine::UILabel* l : {_idx.get(), _score.get(), _nameField.get()})
        if (l) l->setText("");
}

int RankItem::idx() const { return readInt(_idx.get()); }
void RankItem::setIdx(int v) {
    engine::UILabel* l = _idx.get();
    // The test for empty text is needed because an empty label reads as 0: without it, writing 0
    // to a fresh row would look like no change and leave it blank.
    if (l && (l->text().empty() || idx() != v)) l->setText(std::to_string(v));
}
int RankItem::score() const { return readInt(_score.get()); }
void RankItem::setScore(int v) {
    engine::UILabel* l = _score.get();
    if (l && (l->text().empty() || score() != v)) l->setText(std::to_string(v));
}
std::string RankItem::name() const { return _nameField ? _nameField->text() : std::string(); }
void RankItem::setName(const std::string& v) {
    if (engine::UILabel* l = _nameField.get(); l && l->text() != v) l->setText(v);
}
bool RankItem::active() const { return m_trans && m_trans->activeSelf(); }
void RankItem::setActive(bool v) { setActiveRecursively(m_trans.get(), v); }

void RankDlg::buildItems() {
    engine::Node* layer = node() ? node()->find(ITEM_LAYER) : nullptr;
    BrascItemContainer* container = layer ? layer->getComponent<BrascItemContainer>() : nullptr;
    if (!container) {
        engine::Log::error("RankDlg: no row layout at \"DragPanel/ItemLayer\"");
        return;
    }
    container->Reposition();
    BrascMoveItem* last = container->MoveItem();
    // The order of this walk matters: Show puts list entry i into items[i], so the first link of
    // the chain becomes place 1.
    for (BrascMoveItem* it = last ? last->First() : nullptr; it; it = it->Next) items.emplace_back(it->Trans.get());
}

void RankDlg::Show() {
    // If the row layout was not found, items stays empty and the next opening tries again.
    if (items.empty()) buildItems();
    BaseUI::Show();
    const std::vector<RankObj>& list = LocalDB::rankList();
    // With 5 saved scores, rows 0 to 4 become places 1 to 5 and the later rows are hidden. Entries
    // beyond the number of rows are not shown, as the loop runs over the rows.
    const size_t shown = std::min(list.size(), static_cast<size_t>(Global::MAX_RANK_SIZE));
    for (size_t i = 0; i < items.size(); ++i) {
        RankItem& row = items[i];
        if (i < shown) {
            row.setIdx(static_cast<int>(i) + 1);
            row.setName(list[i].name());
            row.setScore(list[i].score());
            row.setActive(true);
        } else {
            row.setActive(false);
        }
    }
    if (engine::Node* note = node() ? node()->find(EMPTY_NOTE) : nullptr) note->setActive(shown == 0);
}

void RankDlg::OnClick() {
    PlayClickSound();
    if (lastHitName() == "backBtn") {
        NotificationHub::Instance().sendNotification(Notifications::SHOW_MAIN);
        Hide();
    }
}

void RankDlg::_OnBackCommand() {
    Hide();
    NotificationHub::Instance().sendNotification(Notifications::SHOW_MAIN);
}

}  // namespace game
