#pragma once
// Keyed pools of idle objects, one independent set of pools per element type, class-wide for the
// whole run. Keys are a base plus a kind (Global::P_CAR + car kind, ...). The last idle entry is
// handed out first. Scene objects (nodes, components) are held by handle: an entry whose object
// was destroyed (its scene was left) counts as none and is dropped when met.
#include "engine/scene/Node.h"
#include "engine/scene/Object.h"
#include "game/world/DeObject.h"
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace game {

namespace pooldetail {
template <class T, bool IsEngineObject = std::is_base_of_v<engine::Object, T>>
struct Slot {
    using type = T*;
    static T* get(T* p) { return p; }
};
template <class T>
struct Slot<T, true> {
    using type = engine::Ref<T>;
    static T* get(const engine::Ref<T>& r) { return r.get(); }
};

// Disposing an entry: a disposable object gets Dispose, a scene node is destroyed, anything
// else is left alone.
template <class T>
void dispose(T* obj) {
    if (!obj) return;
    if constexpr (std::is_base_of_v<IDisposable, T>) {
        obj->Dispose();
    } else if constexpr (std::is_base_of_v<engine::Node, T>) {
        engine::Node::destroy(obj);
    }
}
}  // namespace pooldetail

template <class T>
class SafeObjPool {
public:
    using SlotT = typename pooldetail::Slot<T>::type;
    using List = std::vector<SlotT>;

    static bool Init(int key, int size, bool disposeFlag) {
        Clear(key, disposeFlag);
        _SIZE[key] = size;
        list(key);
        return true;
    }

    // The last idle entry, removed from the list; none when the key has none.
    static T* Get(int key) {
        auto it = _POOL.find(key);
        if (it == _POOL.end()) return nullptr;
        List& l = it->second;
        while (!l.empty()) {
            T* obj = pooldetail::Slot<T>::get(l.back());
            l.pop_back();
            if (obj) return obj;
        }
        return nullptr;
    }

    // Appends obj unless it is already idle under the key. Entries whose object was destroyed
    // are dropped on the way: a race scene loaded again adds its new segments behind those of
    // the scene before, and Get, taking from the back, would never reach the old ones.
    static void Add(int key, T* obj) {
        List& l = list(key);
        dropDestroyed(l);
        for (const SlotT& s : l)
            if (obj && pooldetail::Slot<T>::get(s) == obj) return;
        l.push_back(SlotT(obj));
    }

    static List* GetPool(int key) {
        auto it = _POOL.find(key);
        return it == _POOL.end() ? nullptr : &it->second;
    }

    // Trims the key's list to its target size, disposing the surplus from the end.
    static void GC(int key) {
        auto it = _POOL.find(key);
        if (it == _POOL.end()) return;
        const int target = GetSize(key);
        List& l = it->second;
        dropDestroyed(l);  // only live entries count towards the target
        while (static_cast<int>(l.size()) > target) {
            T* obj = pooldetail::Slot<T>::get(l.back());
            l.pop_back();
            pooldetail::dispose(obj);
        }
    }
    static void GC() {
        for (int key : _ORDER) GC(key);
    }

    static void Clear(int key, bool disposeFlag) {
        auto it = _POOL.find(key);
        if (it == _POOL.end()) return;
        List& l = it->second;
        if (disposeFlag) {
            // Disposing may add back to this very list (a wrapper returning its node): walk a copy.
            List copy = l;
            for (const SlotT& s : copy) pooldetail::dispose(pooldetail::Slot<T>::get(s));
        }
        l.clear();
    }
    static void Clear(bool disposeFlag) {
        if (disposeFlag) {
            for (int key : _ORDER) {
                auto it = _POOL.find(key);
                if (it == _POOL.end()) continue;
                List copy = it->second;
                for (const SlotT& s : copy) pooldetail::dispose(pooldetail::Slot<T>::get(s));
                it->second.clear();
            }
        }
        _POOL.clear();
        _ORDER.clear();
    }

    static int GetSize(int key) {
        auto it = _SIZE.find(key);
        return it == _SIZE.end() ? 0 : it->second;
    }
    static int GetRealSize(int key) {
        auto it = _POOL.find(key);
        return it == _POOL.end() ? 0 : static_cast<int>(it->second.size());
    }

    static std::string ToString() {
        std::string s(29, '=');
        s += "\nObjPool : {\n";
        for (int key : _ORDER) {
            s += std::to_string(key);
            s += " : ";
            s += std::to_string(GetRealSize(key));
            s += '\n';
        }
        s += "}\n";
        return s;
    }

    // Everything forgotten, target sizes too (tests start from a clean slate).
    static void ResetAll() {
        _POOL.clear();
        _SIZE.clear();
        _ORDER.clear();
    }

    static inline std::map<int, List> _POOL;
    static inline std::map<int, int> _SIZE;

private:
    static void dropDestroyed(List& l) {
        if constexpr (std::is_base_of_v<engine::Object, T>)
            std::erase_if(l, [](const SlotT& s) { return pooldetail::Slot<T>::get(s) == nullptr; });
    }
    static List& list(int key) {
        auto it = _POOL.find(key);
        if (it != _POOL.end()) return it->second;
        _ORDER.push_back(key);
        return _POOL[key];
    }
    static inline std::vector<int> _ORDER;  // keys in the order they were first registered
};

}  // namespace game
