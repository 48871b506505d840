#pragma once
// The base of every screen and dialog: a show and a hide, and one class-wide list of the open
// screens, oldest first. The device's back key acts on the most recently opened screen that is
// still showing; each screen decides what the back key means for it.
//
// Clicks: a control's click event calls its screen's click operation, which tells the controls
// apart by the name of the object the UI camera last hit (lastHitName()).
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include <string>
#include <vector>

namespace game {

class BaseUI : public engine::Component {
public:
    bool addShowList = true;  // the screen takes part in the back-key list
    static inline std::vector<engine::Ref<BaseUI>> _showList;  // the open screens, oldest first

    // Activates the screen's node, enables the component, and joins the list once.
    virtual void Show();
    // Deactivates the node and leaves the list (the component stays enabled).
    virtual void Hide();
    // What the back key does to this screen: hide it.
    virtual void _OnBackCommand();

    // The back key: the newest screen still showing gets its back command; screens found hidden
    // on the way are dropped from the list.
    static void OnBackCommand();
    static void ClearShowList();

    // Whether the screen is in the list.
    bool inShowList() const;
    // The name of the object the UI camera last hit ("" when none).
    static std::string lastHitName();
    // Posts the click sound (sound id 1 in both scenes).
    static void PlayClickSound();

};

}  // namespace game
