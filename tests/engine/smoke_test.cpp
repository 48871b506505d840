/*
 * Creates one node, checks its name and resets the engine.
 */
#include <gtest/gtest.h>
#include "engine/core/Engine.h"
#include "engine/scene/Node.h"
TEST(Smoke, NodeCreates) {
    engine::Node* n = engine::Node::create("A");
    EXPECT_EQ(n->name(), "A");
    engine::Engine::reset();
}
