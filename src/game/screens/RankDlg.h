#pragma once
// The rank screen: the local top-20 list as a column of rows (place, name, score). The rows are
// laid out in advance under "DragPanel/ItemLayer" by a BrascItemContainer; each opening fills
// them from the saved list and hides the rows beyond its end; an empty list shows a note instead.
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "game/screens/BaseUI.h"
#include <string>
#include <vector>

namespace engine {
class UILabel;
}

namespace game {

// One row: the labels "idx" (place, from 1), "score" and "namefield".
class RankItem {
public:
    explicit RankItem(engine::Node* row);

    engine::Ref<engine::Node> m_trans;
    engine::Ref<engine::UILabel> _idx;
    engine::Ref<engine::UILabel> _score;
    engine::Ref<engine::UILabel> _nameField;

    // Empty labels read as 0; a label is written only when its value changes.
    int idx() const;
    void setIdx(int v);
    int score() const;
    void setScore(int v);
    std::string name() const;
    void setName(const std::string& v);
    bool active() const;
    void setActive(bool v);
    void Show() {}
};

class RankDlg : public BaseUI {
public:
    static constexpr const char* ITEM_LAYER = "DragPanel/ItemLayer";
    // Shown instead of the rows while the list is empty (optional in the layout).
    static constexpr const char* EMPTY_NOTE = "NoScores";

    std::vector<RankItem> items;  // built at the first Show, in chain order

    void Show() override;
    void OnClick();
    void _OnBackCommand() override;

private:
    void buildItems();
};

}  // namespace game
