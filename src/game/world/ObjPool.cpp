/*
 * Keeps idle entries in one list per key, held in file-wide containers next to the target sizes
 * and the order in which keys were registered. Init and Add register a key through list(); Get and
 * GC both take from the back. Target sizes live apart from the entries, so either form of Clear
 * leaves them in force and only ResetAll forgets them.
 */
#include "game/world/ObjPool.h"

namespace game {

namespace {
std::map<int, ObjPool::List> s_pool;
std::map<int, int> s_size;
std::vector<int> s_order;  // keys in the order they were first registered
}  // namespace

// A key enters s_order just when its list is created, so it is listed there once.
ObjPool::List& ObjPool::list(int key) {
    auto it = s_pool.find(key);
    if (it != s_pool.end()) return it->second;
    s_order.push_back(key);
    return s_pool[key];
}

void ObjPool::disposeEntry(Entry& e) {
    if (e.dispose) e.dispose(e.value);
}

bool ObjPool::Init(int key, int size, bool disposeFlag) {
    Clear(key, disposeFlag);
    s_size[key] = size;
    list(key);
    return true;
}

std::any ObjPool::Get(int key) {
    auto it = s_pool.find(key);
    if (it == s_pool.end() || it->second.empty()) return {};
    Entry e = std::move(it->second.back());
    it->second.pop_back();
    if (auto* ref = std::any_cast<engine::Ref<engine::Node>>(&e.value)) return std::any(ref->get());
    return std::move(e.value);
}

ObjPool::List* ObjPool::GetPool(int key) {
    auto it = s_pool.find(key);
    return it == s_pool.end() ? nullptr : &it->second;
}

// With a target of 2 and five entries, the last three are disposed. A key without a recorded size
// has target 0 and is emptied.
void ObjPool::GC(int key) {
    auto it = s_pool.find(key);
    if (it == s_pool.end()) return;
    const int target = GetSize(key);
    while (static_cast<int>(it->second.size()) > target) {
        Entry e = std::move(it->second.back());
        it->second.pop_back();
        disposeEntry(e);
    }
}

void ObjPool::GC() {
    for (int key : s_order) GC(key);
}

void ObjPool::Clear(int key, bool disposeFlag) {
    auto it = s_pool.find(key);
    if (it == s_pool.end()) return;
    // The entries are moved out before disposal, so a dispose that adds to this key again cannot
    // disturb the list being walked.
    List entries = std::move(it->second);
    it->second.clear();
    if (disposeFlag)
        for (Entry& e : entries) disposeEntry(e);
}

void ObjPool::Clear(bool disposeFlag) {
    std::map<int, List> all = std::move(s_pool);
    std::vector<int> order = std::move(s_order);
    s_pool.clear();
    s_order.clear();
    if (disposeFlag)
        for (int key : order)
            for (Entry& e : all[key]) disposeEntry(e);
}

int ObjPool::GetSize(int key) {
    auto it = s_size.find(key);
    return it == s_size.end() ? 0 : it->second;
}

int ObjPool::GetRealSize(int key) {
    auto it = s_pool.find(key);
    return it == s_pool.end() ? 0 : static_cast<int>(it->second.size());
}

std::string ObjPool::ToString() {
    std::string s(29, '=');
    s += "\nObjPool : {\n";
    for (int key : s_order) {
        s += std::to_string(key);
        s += " : ";
        s += std::to_string(GetRealSize(key));
        s += '\n';
    }
    s += "}\n";
    return s;
}

void ObjPool::ResetAll() {
    s_pool.clear();
    s_size.clear();
    s_order.clear();
}

}  // namespace game
