// The decorative scene behaviours: the spinner and its flick, the scale pulse and the position
// bounce, the self-hiding node, the texture scroller, the smoothed follower and the rotation locks.
#include "behaviours/BehaviourFixture.h"
#include "engine/math/Euler.h"
#include "engine/physics/Physics.h"
#include "engine/render/Components.h"
#include "engine/scene/Node.h"
#include "engine/scene/World.h"
#include "engine/math/MathUtil.h"
#include "game/behaviours/AnimateTexture.h"
#include "game/behaviours/AutoBalloon.h"
#include "game/behaviours/AutoHide.h"
#include "game/behaviours/AutoRotate.h"
#include "game/behaviours/AutoSpring.h"
#include "game/behaviours/FixedAxis.h"
#include "game/behaviours/SmoothFollow3D.h"
#include <algorithm>
#include <cmath>

using engine::Node;
using game::AutoRotate;

namespace {

// Attaches one behaviour at a time to a fresh node, steps the engine with the fixture's frames(n)
// and reads back the transform, the texture offset or the behaviour's own fields. The expected
// numbers rest on a step of 1/30 s, so 30 frames count as one second. Where a test loops over
// cases, it destroys its nodes and runs one more frame before the next case. Pointer tests need
// makeCamera() first, and a frame must follow each pointer event before its effect can be read.
class Behaviours : public behaviourtest::BehaviourFixture {};

// Degrees between two rotations.
float degreesBetween(const glm::quat& a, const glm::quat& b) {
    // A quaternion and its negative are the same rotation, hence the absolute value; the cap at 1
    // keeps rounding from handing acos a value it answers with NaN. A quarter turn gives a dot of
    // 0.7071, so 2 x 45 = 90 degrees. The smallest non-zero result in float is about 0.04 degrees,
    // so bounds of 0.01 pass only when the dot reaches 1.
    const float d = std::min(1.0f, std::fabs(glm::dot(glm::normalize(a), glm::normalize(b))));
    return glm::degrees(2.0f * std::acos(d));
}

// A camera at z = -10 looking along +z at the origin.
engine::Camera* makeCamera() {
    Node* n = Node::create("Main Camera");
    n->setTag("MainCamera");
    n->setPosition(glm::vec3(0.0f, 0.0f, -10.0f));
    return n->addComponent<engine::Camera>();
}

// A spinner set up as scene data would: its fields are set before it wakes.
Node* makeSpinner(const std::function<void(AutoRotate*)>& configure) {
    // configure has to run inside the build bracket, since fields set after endBuild would come
    // too late for what the spinner works out on waking, such as originRotateSpeed.
    engine::World::beginBuild();
    Node* n = Node::create("Spinner");
    configure(n->addComponent<AutoRotate>());
    engine::World::endBuild();
    return n;
}

}  // namespace

// The turn after one second is angle times speed, negated by reverse: 45 degrees at speed 2 is 3
// degrees a frame, 90 after 30 frames.
TEST_F(Behaviours, SpinnerTurnsEachAxisByItsAngleTimesSpeed) {
    struct Case {
        const char* name;
        glm::vec3 rotateAngle, rotateSpeed;
        bool reverse;
        glm::vec3 afterOneSecond;  // Euler degrees
    };
    const Case cases[] = {
        {"default: z only, one degree per second", {0, 0, 1}, {1, 1, 1}, false, {0, 0, 1}},
        {"reversed", {0, 0, 90}, {1, 1, 1}, true, {0, 0, -90}},
        {"resting speed above one", {0, 45, 0}, {2, 2, 2}, false, {0, 90, 0}},
        {"x axis", {30, 0, 0}, {1, 1, 1}, false, {30, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = makeSpinner([&](AutoRotate* s) {
            s->rotateAngle = c.rotateAngle;
            s->rotateSpeed = c.rotateSpeed;
            s->reverse = c.reverse;
        });
        frames(30);
        EXPECT_LT(degreesBetween(n->localRotation(), engine::eulerToQuat(c.afterOneSecond)), 0.05f);
        Node::destroy(n);
        frames(1);
    }
}

TEST_F(Behaviours, SpinnerWithANegativeRestingSpeedRestsAtOne) {
    Node* n = makeSpinner([](AutoRotate* s) {
        s->rotateAngle = {0, 90, 0};
        s->rotateSpeed = {1, -3, 1};
    });
    auto* spin = n->getComponent<AutoRotate>();
    // Read before any frame has run, so the negative y speed has already been replaced by 1 as the
    // speed to return to, while rotateSpeed itself still holds -3.
    EXPECT_EQ(spin->originRotateSpeed, glm::vec3(1.0f));
    // The speed of -3 counts as a flick the other way: it dies away, then rests at +1.
    frames(1);
    EXPECT_NEAR(spin->rotateSpeed.y, -3.0f * 0.98f, 1e-5f);
    frames(90);
    // Damping alone would leave -3 x 0.98^91, about -0.48, after these 91 frames. Reaching exactly
    // +1 means the spinner switches to its resting speed at some point instead of only decaying.
    EXPECT_FLOAT_EQ(spin->rotateSpeed.y, 1.0f);
    // Axes without a step keep their speed untouched.
    EXPECT_FLOAT_EQ(spin->rotateSpeed.x, 1.0f);
}

TEST_F(Behaviours, FlickOverTheSpinnerSpeedsItUpThroughTheHalfSums) {
    makeCamera();
    Node* n = Node::create("Spinner");
    auto* spin = n->addComponent<AutoRotate>();
    // Set before the first frame, by the end of which the collider must exist; without it a press
    // has nothing to hit.
    spin->mouseEnabled = true;
    frames(1);
    ASSERT_TRUE(spin->coli) << "a box collider is added for the pointer test";

    // A press outside the spinner changes nothing.
    press({20.0f, 20.0f});
    frames(1);
    moveTo({120.0f, 20.0f});
    frames(1);
    release();
    frames(1);
    EXPECT_FALSE(spin->mouseDown);
    EXPECT_FLOAT_EQ(spin->rotateSpeed.z, 1.0f);

    // Press at the centre, drag 100 pixels right and 50 up, let go 0.1 s after the press.
    press({270.0f, 480.0f});
    frames(1);
    EXPECT_TRUE(spin->mouseDown);
    moveTo({370.0f, 430.0f});
    // These two frames and the one that delivers the release put it three frames after the press,
    // which is the 3 / 30 = 0.1 s used below.
    frames(2);
    release();
    frames(1);
    EXPECT_FALSE(spin->mouseDown);
    // v = (press - now) x 3 / 0.1 = (-3000, -1500, 0), y up. x gets the half-sum of v.y and
    // v.z, y that of v.x and v.z, z that of v.x and v.y; only z turns (damped once already).
    EXPECT_NEAR(spin->rotateSpeed.x, 1.0f - 750.0f, 0.5f);
    // The half-sums are -750, -1500 and -2250, each added to the resting 1. The default angle
    // steps z alone, so x and y keep the raw sum while z becomes -2249 x 0.98, about -2204.
    EXPECT_NEAR(spin->rotateSpeed.y, 1.0f - 1500.0f, 0.5f);
    EXPECT_NEAR(spin->rotateSpeed.z, (1.0f - 2250.0f) * 0.98f, 0.5f);
    // The flick dies away to the resting speed.
    frames(600);
    // From about -2249, damping by 0.98 a frame needs some 380 frames to bring the size down to 1,
    // so 600 leaves ample room.
    EXPECT_FLOAT_EQ(spin->rotateSpeed.z, 1.0f);
}

TEST_F(Behaviours, TapOnTheSpinnerEndsThePressOnTheNextFrame) {
    makeCamera();
    Node* n = Node::create("Spinner");
    auto* spin = n->addComponent<AutoRotate>();
    spin->mouseEnabled = true;
    frames(1);
    feed.pending.push_back([] { engine::Input::tap({270.0f, 480.0f}); });
    frames(1);
    // The press is still seen on the tap's own frame, although the button is already up again. It
    // must end one frame later without any further pointer event, and as the pointer has not moved
    // the flick adds nothing to the speed.
    EXPECT_TRUE(spin->mouseDown);
    frames(1);
    EXPECT_FALSE(spin->mouseDown) << "a press must not outlive the button";
    EXPECT_FLOAT_EQ(spin->rotateSpeed.z, 1.0f);
}

TEST_F(Behaviours, ColliderKindOutsideTheListDoesNothing) {
    Node* n = Node::create("Spinner");
    auto* spin = n->addComponent<AutoRotate>();
    // No frame runs in this test: setColliderType takes effect at once, and an unknown number
    // leaves both the node and the coli flag as they were.
    spin->setColliderType(9);
    EXPECT_FALSE(spin->coli);
    EXPECT_EQ(n->getComponent<engine::BoxCollider>(), nullptr);
    spin->setColliderType(1);  // a sphere is served by a box
    EXPECT_TRUE(spin->coli);
    EXPECT_EQ(spin->colliderType, game::CommonEnum::ColliderType::Sphere);
}

TEST_F(Behaviours, PulseAndBounceTurnWithinTheirTolerance) {
    // The peak each reaches before turning back depends on the tolerance on squared lengths.
    struct Case {
        const char* name;
        bool scale;  // AutoBalloon, else AutoSpring along y
        // Used by the pulse rows alone; the bounce branch below sets just its two end positions.
        float accuracy;
        float peakMin, peakMax, troughMin, troughMax;
    };
    const Case cases[] = {
        // Scale 1 <-> 2: squared lengths 3 and 12. Turning at 3x^2 >= 11.9 and 3x^2 <= 3.1.
        {"pulse, accuracy 0.1", true, 0.1f, 1.9916f, 2.0f, 1.0f, 1.0166f},
        // 3x^2 >= 9 turns at x >= 1.732 and 3x^2 <= 6 at x <= 1.414.
        {"pulse, accuracy 3", true, 3.0f, 1.732f, 2.0f, 1.0f, 1.4143f},
        // Position 0 <-> 10 on y, tolerance 0.001: y >= 9.99995 and y <= 0.0316.
        {"bounce", false, 0.0f, 9.999f, 10.0f, -0.01f, 0.04f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = Node::create("Pulse");
        int turns = 0;
        // Both behaviours are taken to start on the way up. If one began by shrinking, the first
        // frame would count as a turn.
        bool lastExpend = true;
        std::function<float()> read;
        std::function<bool()> expending;
        if (c.scale) {
            n->setLocalScale(glm::vec3(1.0f));
            auto* b = n->addComponent<game::AutoBalloon>();
            b->MinScale = glm::vec3(1.0f);
            b->MaxScale = glm::vec3(2.0f);
            b->accuracy = c.accuracy;
            read = [n] { return n->localScale().x; };
            expending = [b] { return b->isExpend; };
        } else {
            auto* s = n->addComponent<game::AutoSpring>();
            s->MinPosition = glm::vec3(0.0f);
            s->MaxPosition = glm::vec3(0.0f, 10.0f, 0.0f);
            read = [n] { return n->localPosition().y; };
            expending = [s] { return s->isExpend; };
        }
        float peak = -1e9f, trough = 1e9f;
        for (int f = 0; f < 30 * 12; ++f) {
            frames(1);
            const float v = read();
            // The node starts at its minimum, so counting the opening frames would record the
            // starting value as the trough, whatever the real turning point was.
            if (f > 30) trough = std::min(trough, v);  // after the first rise has begun
            peak = std::max(peak, v);
            if (expending() != lastExpend) {
                ++turns;
                lastExpend = expending();
            }
        }
        EXPECT_GE(turns, 4) << "it keeps going back and forth";
        // A turn happens on the first frame past the threshold, so the peak can lie anywhere
        // between that threshold and the maximum. The table therefore gives a range, not one
        // value.
        EXPECT_GE(peak, c.peakMin);
        EXPECT_LE(peak, c.peakMax);
        EXPECT_GE(trough, c.troughMin);
        EXPECT_LE(trough, c.troughMax);
        Node::destroy(n);
        frames(1);
    }
}

TEST_F(Behaviours, SelfHidingNodeCountsAfreshEachTimeItIsEnabled) {
    Node* n = Node::create("Toast");
    n->addComponent<game::AutoHide>();  // one second
    // Frames 29 and 31 are checked on either side of the one-second mark; frame 30 itself is
    // avoided because summed float steps may fall just short of 1.
    frames(29);
    EXPECT_TRUE(n->activeSelf());
    frames(2);
    EXPECT_FALSE(n->activeSelf());
    n->setActive(true);
    frames(20);
    // A count carried over from the first showing would be well past one second by now.
    EXPECT_TRUE(n->activeSelf()) << "the second showing starts from zero";
    frames(11);
    EXPECT_FALSE(n->activeSelf());
}

TEST_F(Behaviours, TextureScrollerShowsTheNextQuarterEveryFrame) {
    Node* n = Node::create("Screen");
    auto* r = n->addComponent<engine::MeshRenderer>();
    r->materials.push_back(std::make_shared<engine::Material>());
    n->addComponent<game::AnimateTexture>();
    // The first frame already shows 0.25, as the step is taken before the offset is read here, and
    // the fourth wraps to 0 instead of 1. The step goes by frames, not by time.
    const float expected[] = {0.25f, 0.5f, 0.75f, 0.0f, 0.25f, 0.5f};
    for (float x : expected) {
        frames(1);
        EXPECT_FLOAT_EQ(r->material()->textureOffset("_MainTex").x, x);
        EXPECT_FLOAT_EQ(r->material()->textureOffset("_MainTex").y, 0.0f);
    }
    // Without a material it only counts frames.
    Node* bare = Node::create("Bare");
    auto* t = bare->addComponent<game::AnimateTexture>();
    frames(2);
    EXPECT_EQ(t->animation_index, 2);
}

TEST_F(Behaviours, FollowerSnapsLockedOrNearAxesAndGlidesOnTheOthers) {
    struct Case {
        const char* name;
        glm::vec3 lockAxis, threshold;
        bool snapX, snapY, snapZ;  // after one frame
    };
    const Case cases[] = {
        {"all glide", {0, 0, 0}, {0, 0, 0}, false, false, false},
        {"x locked", {1, 0, 0}, {0, 0, 0}, true, false, false},
        {"y within its threshold", {0, 0, 0}, {0, 5, 0}, false, true, false},
        {"z beyond its threshold", {0, 0, 0}, {0, 0, 2.9f}, false, false, false},
    };
    // Every component is positive and the follower starts at the origin, so a gliding axis must
    // lie strictly between 0 and its target after one frame. The distances are 10, 4 and 3: y is
    // inside its threshold of 5 and snaps, z is outside 2.9 and glides.
    const glm::vec3 target(10.0f, 4.0f, 3.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* t = Node::create("Target");
        t->setPosition(target);
        Node* n = Node::create("Follower");
        auto* f = n->addComponent<game::SmoothFollow3D>();
        f->followTarget = t;
        f->lockAxis = c.lockAxis;
        f->threshold = c.threshold;
        frames(1);
        const glm::vec3 p = n->position();
        const bool snapped[3] = {c.snapX, c.snapY, c.snapZ};
        for (int i = 0; i < 3; ++i) {
            if (snapped[i]) EXPECT_FLOAT_EQ(p[i], target[i]) << "axis " << i;
            else {
                EXPECT_GT(p[i], 0.0f) << "axis " << i;
                EXPECT_LT(p[i], target[i]) << "axis " << i;
            }
        }
        frames(90);
        EXPECT_LT(glm::length(n->position() - target), 0.01f);
        Node::destroy(t);
        Node::destroy(n);
        frames(1);
    }
}

TEST_F(Behaviours, FollowerWithoutLookAtTurnsOnlyWhileAnAxisGlides) {
    for (bool lookAt : {true, false}) {
        SCOPED_TRACE(lookAt ? "lookAt" : "no lookAt");
        Node* t = Node::create("Target");
        t->setPosition(glm::vec3(5.0f, 0.0f, 0.0f));
        Node* eye = Node::create("Eye");
        eye->setPosition(glm::vec3(0.0f, 0.0f, 50.0f));
        Node* n = Node::create("Follower");
        auto* f = n->addComponent<game::SmoothFollow3D>();
        f->followTarget = t;
        f->lookAtTarget = eye;
        f->lookAt = lookAt;
        f->threshold = glm::vec3(0.5f);
        frames(1);
        // While x glides, both look at the eye.
        EXPECT_GT(glm::dot(n->forward(), glm::normalize(eye->position() - n->position())), 0.999f);
        frames(60);
        // Exact equality is possible because an axis within 0.5 of the target jumps onto it. Were
        // x still gliding, the follower without lookAt would go on turning and the check below
        // would mean nothing.
        ASSERT_EQ(n->position(), t->position()) << "every axis has snapped";
        const glm::quat held = n->rotation();
        eye->setPosition(glm::vec3(-50.0f, 0.0f, 0.0f));
        frames(1);
        if (lookAt) EXPECT_GT(glm::dot(n->forward(), glm::vec3(-1.0f, 0.0f, 0.0f)), 0.999f);
        else EXPECT_LT(degreesBetween(n->rotation(), held), 1e-3f);
        for (Node* x : {t, eye, n}) Node::destroy(x);
        frames(1);
    }
}

TEST_F(Behaviours, RotationLocksHoldTheirAxesWhileTheParentTurns) {
    Node* parent = Node::create("Parent");
    Node* all = Node::create("All", parent);
    all->setLocalEulerAngles(glm::vec3(0.0f, 20.0f, 0.0f));
    Node* yOnly = Node::create("YOnly", parent);
    Node* xOnly = Node::create("XOnly", parent);
    Node* whole = Node::create("Whole", parent);
    whole->setLocalEulerAngles(glm::vec3(10.0f, 0.0f, 0.0f));
    all->addComponent<game::FixedAxis>()->fixAll = true;
    yOnly->addComponent<game::FixedAxis>()->fixY = true;
    xOnly->addComponent<game::FixedAxis>()->fixX = true;
    whole->addComponent<game::FixedAxisY>();
    frames(1);
    const glm::quat allStart = all->rotation();
    const glm::quat wholeStart = whole->rotation();
    for (int i = 0; i < 10; ++i) {
        // The parent turns 9 degrees a step, 90 in all, and the frame after each step gives the
        // locks their chance to turn the children back.
        parent->setLocalEulerAngles(glm::vec3(0.0f, 9.0f * static_cast<float>(i + 1), 0.0f));
        frames(1);
    }
    EXPECT_LT(degreesBetween(all->rotation(), allStart), 0.01f);
    EXPECT_LT(degreesBetween(whole->rotation(), wholeStart), 0.01f);
    // An angle just below zero may read as 359.99, so the difference is taken the short way round.
    EXPECT_NEAR(engine::MathUtil::deltaAngle(yOnly->eulerAngles().y, 0.0f), 0.0f, 0.01f);
    EXPECT_NEAR(xOnly->eulerAngles().y, 90.0f, 0.01f) << "an unlocked axis follows the parent";
}
