// Keyed pools of idle objects and the display-object wrapper.
#include "WorldFixture.h"
#include "game/world/DeObject.h"
#include "game/world/ObjPool.h"
#include <memory>

using namespace game;
using worldtest::WorldTest;

namespace {
// Ids are kept in the order of disposal, so tests can check the sequence as well as the count.
std::vector<int> g_disposed;

// Dispose only records the id and frees nothing, so an object can sit in several pools and be
// disposed more than once.
struct Tracked : IDisposable {
    explicit Tracked(int i) : id(i) {}
    int id;
    void Dispose() override { g_disposed.push_back(id); }
};

// The pools are static and hold raw pointers, while objs owns the 30 objects, each with its index
// as id. Pools are reset before each test to start empty, and again in TearDown, before objs is
// destroyed, so that no pool keeps a pointer to a dead object.
class Pools : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        g_disposed.clear();
        SafeObjPool<Tracked>::ResetAll();
        ObjPool::ResetAll();
        for (int i = 0; i < 30; ++i) objs.push_back(std::make_unique<Tracked>(i));
    }
    void TearDown() override {
        SafeObjPool<Tracked>::ResetAll();
        ObjPool::ResetAll();
        WorldTest::TearDown();
    }
    std::vector<std::unique_ptr<Tracked>> objs;
};
using P = SafeObjPool<Tracked>;
}  // namespace

TEST_F(Pools, GetHandsOutLastEntryOnceThenNone) {
    P::Add(300, objs[0].get());
    P::Add(300, objs[1].get());
    P::Add(300, objs[1].get());  // already idle: ignored
    EXPECT_EQ(P::GetRealSize(300), 2);
    EXPECT_EQ(P::Get(300), objs[1].get());
    EXPECT_EQ(P::Get(300), objs[0].get());
    EXPECT_EQ(P::Get(300), nullptr);
    // A key that was never registered behaves like an empty pool.
    EXPECT_EQ(P::Get(999), nullptr);
    EXPECT_EQ(P::GetRealSize(999), 0);
}

TEST_F(Pools, InitEmptiesWithoutDisposingAndRecordsSize) {
    P::Init(200, 2, false);
    P::Add(200, objs[0].get());
    P::Add(200, objs[1].get());
    // A second Init on the same key drops the idle entries and replaces the recorded size of 2
    // with 5. Only the last argument decides whether the dropped entries are disposed.
    EXPECT_TRUE(P::Init(200, 5, false));
    EXPECT_EQ(P::GetRealSize(200), 0);
    EXPECT_EQ(P::GetSize(200), 5);
    EXPECT_TRUE(g_disposed.empty());
    P::Add(200, objs[2].get());
    P::Init(200, 1, true);
    EXPECT_EQ(g_disposed, std::vector<int>{2});
}

TEST_F(Pools, GcTrimsToTargetSizeFromTheEnd) {
    P::Init(300, 1, false);
    for (auto& o : objs) P::Add(300, o.get());
    for (int i = 0; i < 3; ++i) P::Add(100, objs[i].get());  // no recorded size: trimmed to zero
    P::GC();
    // Key 300 keeps one of its 30 objects and key 100 keeps none of its 3, which makes 29 + 3
    // disposals. Objects 1 and 2 are in both pools and are counted twice.
    ASSERT_EQ(g_disposed.size(), 32u);
    for (int i = 0; i < 29; ++i) EXPECT_EQ(g_disposed[i], 29 - i);
    EXPECT_EQ(P::GetRealSize(300), 1);
    EXPECT_EQ(P::Get(300), objs[0].get());
    EXPECT_EQ(P::GetRealSize(100), 0);
}

TEST_F(Pools, ClearForgetsKeysButKeepsSizes) {
    P::Init(300, 4, false);
    P::Add(300, objs[0].get());
    P::Add(301, objs[1].get());
    // Without a key, Clear removes the pools themselves, so GetPool finds nothing, but the target
    // sizes are stored apart and survive.
    P::Clear(false);
    EXPECT_TRUE(g_disposed.empty());
    EXPECT_EQ(P::Get(300), nullptr);
    EXPECT_EQ(P::GetPool(301), nullptr);
    EXPECT_EQ(P::GetSize(300), 4);

    P::Add(300, objs[2].get());
    P::Add(300, objs[3].get());
    P::Clear(300, true);
    // Clear disposes from front to back, the reverse of the trimming done by GC, and clearing a
    // single key leaves its empty pool registered.
    EXPECT_EQ(g_disposed, (std::vector<int>{2, 3}));
    ASSERT_NE(P::GetPool(300), nullptr);
    EXPECT_TRUE(P::GetPool(300)->empty());
}

TEST_F(Pools, ToStringListsKeysInFirstRegistrationOrder) {
    P::Add(400, objs[0].get());
    P::Init(300, 30, false);
    for (int i = 1; i < 30; ++i) P::Add(300, objs[i].get());
    P::Add(400, objs[29].get());
    // Key 400 came first and stays first despite the later Add. The numbers are idle counts, so
    // 300 shows its 29 objects and not the recorded size of 30.
    EXPECT_EQ(P::ToString(), std::string(29, '=') + "\nObjPool : {\n400 : 2\n300 : 29\n}\n");
}

TEST_F(Pools, NodesAreDestroyedOnDisposeAndDeadNodesCountAsNone) {
    using N = SafeObjPool<engine::Node>;
    engine::Node* a = engine::Node::create("A");
    engine::Node* b = engine::Node::create("B");
    // The Ref turns false once the node is gone, which the raw pointer can't show.
    engine::Ref<engine::Node> ra(a);
    N::Add(200, a);
    N::Add(200, b);
    engine::Node::destroy(b);
    frames(1);
    EXPECT_EQ(N::Get(200), a);  // the destroyed one is skipped
    N::Add(200, a);
    N::GC(200);                 // no size recorded: trimmed to zero, the node destroyed
    frames(1);
    EXPECT_FALSE(ra);
}

TEST_F(Pools, UntypedTwinDisposesByKind) {
    engine::Node* n = engine::Node::create("N");
    engine::Ref<engine::Node> rn(n);
    ObjPool::Init(100, 0, false);
    ObjPool::Add(100, n);
    ObjPool::Add(100, n);
    // The cast matters because the pool stores values of any type and recognises a disposable by
    // the interface pointer, not by Tracked.
    ObjPool::Add(100, static_cast<IDisposable*>(objs[5].get()));
    ObjPool::Add(100, 42);
    EXPECT_EQ(ObjPool::GetRealSize(100), 3);
    EXPECT_EQ(ObjPool::Get<int>(100), 42);
    // Get took the number out, so it is put back to have GC meet all three kinds: the node is
    // destroyed, the disposable is disposed and the number is just dropped.
    ObjPool::Add(100, 42);
    ObjPool::GC();
    frames(1);
    EXPECT_EQ(g_disposed, std::vector<int>{5});
    EXPECT_FALSE(rn);
    EXPECT_EQ(ObjPool::GetRealSize(100), 0);

    ObjPool::Add(101, n = engine::Node::create("M"));
    EXPECT_EQ(ObjPool::Get<engine::Node*>(101), n);
    EXPECT_FALSE(ObjPool::Get(101).has_value());
    EXPECT_EQ(ObjPool::ToString(), std::string(29, '=') + "\nObjPool : {\n100 : 0\n101 : 0\n}\n");
}

TEST_F(Pools, DeObjectActiveFlagAndAxes) {
    engine::Node* parent = engine::Node::create("P");
    parent->setPosition(glm::vec3(10, 0, 0));
    engine::Node* n = engine::Node::create("C", parent);
    n->setPosition(glm::vec3(1, 2, 3));
    DeObject o(n);
    EXPECT_TRUE(o.active());

    n->setActive(false);     // changed behind the wrapper's back
    // The wrapper compares with its own flag, which is still true. The false and true calls that
    // follow both change that flag, so they reach the node.
    o.SetActive(true, true);  // equal to the wrapper's flag: the node is not touched
    EXPECT_FALSE(n->activeSelf());
    o.SetActive(false);
    o.SetActive(true);
    EXPECT_TRUE(n->activeSelf());

    o.SetX(5, false);
    EXPECT_EQ(n->position(), glm::vec3(5, 2, 3));
    o.SetZ(1, true);
    EXPECT_FLOAT_EQ(o.GetZ(false), 1.0f);
    // The bool selects local space. The parent stands at x 10, so world x 5 reads as 5 - 10 = -5
    // locally.
    EXPECT_FLOAT_EQ(o.GetX(true), -5.0f);
    o.SetRotateY(90, false);
    EXPECT_NEAR(o.GetRotateY(false), 90.0f, 1e-3f);
    EXPECT_NEAR(o.GetRotateX(false), 0.0f, 1e-3f);

    // Dispose switches the node off and lets go of it without destroying it. Component calls on
    // the empty wrapper then return null.
    o.Dispose();
    EXPECT_FALSE(n->activeSelf());
    EXPECT_EQ(o.transform.get(), nullptr);
    EXPECT_EQ(o.GetComponent<engine::BoxCollider>(), nullptr);
    EXPECT_EQ(o.AddComponent<engine::BoxCollider>(), nullptr);
}
