#pragma once
// The untyped twin of SafeObjPool: the same keyed operations over entries of any type, with one
// set of pools for the whole program. The game itself uses SafeObjPool.
#include "engine/scene/Node.h"
#include "game/world/DeObject.h"
#include <any>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace game {

class ObjPool {
public:
    struct Entry {
        std::any value;
        const void* identity = nullptr;   // the object's address, for pointers; else none
        void (*dispose)(std::any&) = nullptr;
    };
    using List = std::vector<Entry>;

    static bool Init(int key, int size, bool disposeFlag);
    // The last idle entry (empty when the key has none). A scene node whose node was destroyed
    // comes back as a null Node*.
    static std::any Get(int key);
    template <class T> static T Get(int key) {
        std::any a = Get(key);
        if (const T* v = std::any_cast<T>(&a)) return *v;
        return T{};
    }

    template <class T> static void Add(int key, T obj) {
        Entry e = makeEntry(std::move(obj));
        List& l = list(key);
        if (e.identity)
            for (const Entry& x : l)
                if (x.identity == e.identity) return;
        l.push_back(std::move(e));
    }

    static List* GetPool(int key);
    static void GC(int key);
    static void GC();
    static void Clear(int key, bool disposeFlag);
    static void Clear(bool disposeFlag);
    static int GetSize(int key);
    static int GetRealSize(int key);
    static std::string ToString();
    static void ResetAll();

private:
    template <class T> static Entry makeEntry(T obj) {
        Entry e;
        if constexpr (std::is_pointer_v<T>) {
            using P = std::remove_cv_t<std::remove_pointer_t<T>>;
            e.identity = obj;
            if constexpr (std::is_base_of_v<engine::Node, P>) {
                e.value = engine::Ref<engine::Node>(obj);
                e.dispose = [](std::any& a) {
                    if (engine::Node* n = std::any_cast<engine::Ref<engine::Node>&>(a).get()) engine::Node::destroy(n);
                };
            } else {
                e.value = obj;
                if constexpr (std::is_base_of_v<IDisposable, P>)
                    e.dispose = [](std::any& a) {
                        if (T p = std::any_cast<T>(a)) p->Dispose();
                    };
            }
        } else {
            e.value = std::move(obj);
        }
        return e;
    }
    static List& list(int key);
    static void disposeEntry(Entry& e);
};

}  // namespace game
