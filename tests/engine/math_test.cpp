// Math helpers, world bounds of rotated boxes and Euler-angle conversion.
#include <gtest/gtest.h>
#include "engine/math/Bounds.h"
#include "engine/math/Euler.h"
#include "engine/math/MathUtil.h"
#include "engine/math/QuatProduct.h"
#include <glm/gtc/matrix_transform.hpp>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace engine;

namespace {
// Compares component by component, so each axis may be off by tol on its own; a failure names the
// axis but leaves the test running.
void expectVec(const glm::vec3& got, const glm::vec3& want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}
// Takes the absolute dot product because q and -q describe one turn. For unit quaternions the dot
// is the cosine of half the angle between them, so 1e-5 lets through a difference of about half a
// degree.
bool sameRotation(const glm::quat& a, const glm::quat& b) { return std::fabs(glm::dot(a, b)) > 1.0f - 1e-5f; }
}  // namespace

TEST(MathUtil, ScalarHelpers) {
    struct Case {
        const char* what;
        float got, want;
    };
    // The calls run while the table is built. Worked rows: pingPong(7, 3) has a lap of 6, so 7
    // counts as 1; deltaAngle(0, 540) drops one full turn and keeps +180, not -180; lerpAngle(350,
    // 30, 0.5) goes half of the +40 short way and gives 370, unwrapped.
    const Case cases[] = {
        {"lerp mid", MathUtil::lerp(2, 4, 0.5f), 3},
        {"lerp clamps high", MathUtil::lerp(2, 4, 1.5f), 4},
        {"lerp clamps low", MathUtil::lerp(2, 4, -1), 2},
        {"lerpUnclamped extrapolates", MathUtil::lerpUnclamped(2, 4, 1.5f), 5},
        {"inverseLerp", MathUtil::inverseLerp(10, 20, 12.5f), 0.25f},
        {"inverseLerp reversed", MathUtil::inverseLerp(20, 10, 12.5f), 0.75f},
        {"inverseLerp clamps", MathUtil::inverseLerp(10, 20, 30), 1},
        {"inverseLerp equal ends", MathUtil::inverseLerp(5, 5, 7), 0},
        {"clamp", MathUtil::clamp(7.0f, -1.0f, 3.0f), 3},
        {"clamp01", MathUtil::clamp01(-0.2f), 0},
        {"moveTowards step", MathUtil::moveTowards(0, 10, 3), 3},
        {"moveTowards down", MathUtil::moveTowards(0, -10, 3), -3},
        {"moveTowards no overshoot", MathUtil::moveTowards(9, 10, 3), 10},
        {"repeat", MathUtil::repeat(7.5f, 3), 1.5f},
        {"repeat negative", MathUtil::repeat(-1, 3), 2},
        {"pingPong rising", MathUtil::pingPong(1, 3), 1},
        {"pingPong falling", MathUtil::pingPong(4, 3), 2},
        {"pingPong second lap", MathUtil::pingPong(7, 3), 1},
        {"deltaAngle across 0", MathUtil::deltaAngle(350, 10), 20},
        {"deltaAngle backwards", MathUtil::deltaAngle(10, 350), -20},
        {"deltaAngle big", MathUtil::deltaAngle(0, 540), 180},
        {"lerpAngle short way", MathUtil::lerpAngle(350, 30, 0.5f), 370},
        {"sign zero", MathUtil::sign(0), 1},
        {"sign negative", MathUtil::sign(-0.1f), -1},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-5f) << c.what;

    // The target is 5 away, so a step of 2.5 covers half of each component; the step limits the
    // length of the move, not each axis.
    expectVec(MathUtil::moveTowards(glm::vec3(0), glm::vec3(3, 4, 0), 2.5f), {1.5f, 2, 0});
    expectVec(MathUtil::moveTowards(glm::vec3(0), glm::vec3(3, 4, 0), 6), {3, 4, 0});
    expectVec(MathUtil::lerp(glm::vec3(0), glm::vec3(2, 4, 6), 2), {2, 4, 6});
    EXPECT_TRUE(MathUtil::approximately(1.0f, 1.0f + 1e-7f));
    // The tolerance has to grow with the values: 0.5 at a million is a relative difference of
    // 5e-7, whereas 1e-4 next to zero still counts as different.
    EXPECT_TRUE(MathUtil::approximately(1e6f, 1e6f + 0.5f));
    EXPECT_FALSE(MathUtil::approximately(1.0f, 1.001f));
    EXPECT_FALSE(MathUtil::approximately(0.0f, 1e-4f));
}

TEST(MathUtil, SmoothDampFollowsTheCriticallyDampedSpring) {
    // One step of the spring by hand: omega = 2, x = 0.2, e = 1 / (1 + x + 0.48x² + 0.235x³).
    float v = 0;
    // With change = -10, temp = omega * change * dt = -2 and e is about 0.8189. The position is 10
    // + (-10 - 2) * e, about 0.1726, and the velocity is (0 + 2 * 2) * e, about 3.2758, returned
    // through v.
    const float first = MathUtil::smoothDamp(0, 10, v, 1.0f, MathUtil::INF, 0.1f);
    EXPECT_NEAR(first, 0.172640f, 1e-4f);
    EXPECT_NEAR(v, 3.275788f, 1e-4f);

    // Over many frames it settles on the target without ever passing it.
    float x = 0;
    // The velocity is carried from call to call through v, so what the single step left there must
    // be cleared before a new run.
    v = 0;
    float prev = x;
    for (int i = 0; i < 300; ++i) {
        x = MathUtil::smoothDamp(x, 10, v, 0.3f, MathUtil::INF, 1.0f / 30);
        ASSERT_LE(x, 10.0f);
        ASSERT_GE(x, prev);
        prev = x;
    }
    EXPECT_NEAR(x, 10.0f, 1e-3f);
    EXPECT_NEAR(v, 0.0f, 1e-2f);

    // maxSpeed caps the step; no time passing changes nothing.
    v = 0;
    float capped = 0;
    // Thirty steps of 1/30 s make one second, so a cap of 5 units per second allows at most 5
    // units, though the target is 1000 away.
    for (int i = 0; i < 30; ++i) capped = MathUtil::smoothDamp(capped, 1000, v, 0.1f, 5.0f, 1.0f / 30);
    EXPECT_LE(capped, 5.0f * 1.0f + 1e-3f);
    EXPECT_GT(capped, 4.0f);
    v = 7;
    // Starts from a non-zero velocity so that a zero time step which cleared or recomputed it
    // would show; both comparisons are exact.
    EXPECT_EQ(MathUtil::smoothDamp(3, 10, v, 0.3f, MathUtil::INF, 0.0f), 3.0f);
    EXPECT_EQ(v, 7.0f);

    // The vector form moves as the scalar one does along each axis of a straight-line move.
    glm::vec3 vv(0), p(0);
    float vs = 0, s = 0;
    for (int i = 0; i < 10; ++i) {
        p = MathUtil::smoothDamp(p, glm::vec3(0, 0, 10), vv, 0.5f, MathUtil::INF, 1.0f / 30);
        s = MathUtil::smoothDamp(s, 10, vs, 0.5f, MathUtil::INF, 1.0f / 30);
    }
    expectVec(p, {0, 0, s});
    EXPECT_NEAR(vv.z, vs, 1e-4f);
}

TEST(MathUtil, SlerpTakesTheShortArc) {
    // glm's constructor takes w first, so this is the identity rotation.
    const glm::quat a(1, 0, 0, 0);
    const glm::quat b = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    EXPECT_TRUE(sameRotation(MathUtil::slerp(a, b, 0.5f), glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0))));
    // The dot of a and -b is negative, so one end has to be negated first. Without that the
    // halfway point would be a turn of 135 degrees the other way instead of 45.
    EXPECT_TRUE(sameRotation(MathUtil::slerp(a, -b, 0.5f), glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0))))
        << "q and -q are the same turn; the short way is taken";
    EXPECT_TRUE(sameRotation(MathUtil::slerp(a, b, 2.0f), b)) << "t is clamped";
    EXPECT_TRUE(sameRotation(MathUtil::slerpUnclamped(a, b, 2.0f),
                             glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0))));

    expectVec(MathUtil::slerp(glm::vec3(1, 0, 0), glm::vec3(0, 0, 1), 0.5f), {0.7071068f, 0, 0.7071068f});
    // Direction and length blend separately: the direction turns 45 degrees while the length goes
    // from 2 and 4 to 3.
    expectVec(MathUtil::slerp(glm::vec3(2, 0, 0), glm::vec3(0, 4, 0), 0.5f), glm::vec3(0.7071068f, 0.7071068f, 0) * 3.0f);
    // Opposite directions leave the plane of the turn open, so the checks accept any unit vector
    // at right angles to z.
    const glm::vec3 half = MathUtil::slerp(glm::vec3(0, 0, 1), glm::vec3(0, 0, -1), 0.5f);
    EXPECT_NEAR(glm::length(half), 1.0f, 1e-4f);
    EXPECT_NEAR(half.z, 0.0f, 1e-4f) << "opposite directions turn through a perpendicular one";
}

TEST(MathBounds, WorldBoundsOfRotatedBoxes) {
    const glm::vec3 size(2, 4, 6);
    // The rotation applies to the box first and the translation second, so the box turns about its
    // own origin and then moves to x = 10.
    const glm::mat4 turn90 =
        glm::rotate(glm::translate(glm::mat4(1), glm::vec3(10, 0, 0)), glm::radians(90.0f), glm::vec3(0, 1, 0));
    // A quarter turn about y swaps the x and z sizes, and takes the local centre (0, 0, 1) to (1,
    // 0, 0), which the translation moves to x = 11.
    Bounds b = worldBoundsOfBox(turn90, glm::vec3(0, 0, 1), size);
    expectVec(b.size(), {6, 4, 2});
    expectVec(b.center, {11, 0, 0});  // the local centre turns with the box

    const glm::mat4 turn45 = glm::rotate(glm::mat4(1), glm::radians(45.0f), glm::vec3(0, 1, 0));
    b = worldBoundsOfBox(turn45, glm::vec3(0), glm::vec3(2, 2, 2));
    // Half sizes of 1 each add cos 45 + sin 45 on x and z, which is the square root of 2; y is the
    // turning axis and keeps 1.
    expectVec(b.extents, {std::sqrt(2.0f), 1, std::sqrt(2.0f)});

    // The scale applies along the box's own axes before the turn. The half sizes become 2 and 1,
    // giving (2 + 1) * 0.7071, or 1.5 times the square root of 2, on both x and z.
    const glm::mat4 scaled = glm::scale(turn45, glm::vec3(2, 1, 1));
    b = worldBoundsOfBox(scaled, glm::vec3(0), glm::vec3(2, 2, 2));
    expectVec(b.extents, {1.5f * std::sqrt(2.0f), 1, 1.5f * std::sqrt(2.0f)});
}

TEST(MathEuler, ConvertsInTheEnginesOrderAndRoundTrips) {
    struct Turn {
        glm::vec3 euler, in, out;
    };
    // The last three rows pin the order z, x, y. For {0, 90, 90}, z takes +x to +y and the yaw
    // leaves it there; yaw first would have ended at -z.
    const Turn turns[] = {
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},   // yaw right: forward becomes right
        {{90, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // pitch down: forward becomes down
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},  // z before y
        {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},  // x before y
        {{90, 0, 90}, {1, 0, 0}, {0, 0, 1}},  // z before x
    };
    for (const Turn& t : turns) {
        SCOPED_TRACE(testing::Message() << t.euler.x << "," << t.euler.y << "," << t.euler.z);
        expectVec(eulerToQuat(t.euler) * t.in, t.out);
    }

    // Each x is less than 90 degrees from level (300 is -60, 275 is -85). Further round, a second
    // set of angles describes the same turn, so the same numbers need not come back.
    const glm::vec3 trips[] = {{0, 0, 0}, {10, 20, 30}, {300, 45, 200}, {80, 350, 5}, {275, 180, 90}};
    for (const glm::vec3& e : trips) {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
        expectVec(quatToEuler(eulerToQuat(e)), e, 1e-2f);
    }
    // Negative angles read back in 0..360; at x = ±90 the angles are not unique, the turn is.
    expectVec(quatToEuler(eulerToQuat({-10, -20, -30})), {350, 340, 330}, 1e-2f);
    // At these pitches yaw and roll turn about the same axis, so different pairs give one
    // rotation; comparing the turns rather than the angles allows for that.
    for (const glm::vec3& e : {glm::vec3(90, 30, 40), glm::vec3(270, 10, 70)}) {
        const glm::quat q = eulerToQuat(e);
        EXPECT_TRUE(sameRotation(eulerToQuat(quatToEuler(q)), q));
    }
}

TEST(MathBounds, RaysMeetBoxesInFrontOnly) {
    const Bounds box(glm::vec3(0.0f), glm::vec3(2.0f));  // -1..1 on each axis
    struct Case {
        const char* name;
        glm::vec3 origin, dir;
        bool hit;
        float distance;
    };
    // Distances count in lengths of dir, which need not be a unit vector: with dir z = 2 the 9
    // units to the face read 4.5, and the diagonal ray reaches (-1, -1, 0) at 4. A ray starting
    // inside reports 0, not its exit.
    const Case cases[] = {
        {"straight on", {0, 0, -10}, {0, 0, 1}, true, 9.0f},
        {"pointing away", {0, 0, -10}, {0, 0, -1}, false, 0},
        {"passing beside", {0, 1.5f, -10}, {0, 0, 1}, false, 0},
        {"parallel inside the slab", {0.5f, 0.5f, -10}, {0, 0, 1}, true, 9.0f},
        {"diagonal through a corner region", {-5, -5, 0}, {1, 1, 0}, true, 4.0f},
        {"starting inside", {0.2f, 0, 0}, {1, 0, 0}, true, 0.0f},
        {"unnormalised direction", {0, 0, -10}, {0, 0, 2}, true, 4.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value no row expects, so a hit that left the distance unwritten would fail
        // even where 0 is wanted. On a miss the distance is not checked.
        float d = -1.0f;
        EXPECT_EQ(box.intersectRay(c.origin, c.dir, &d), c.hit);
        if (c.hit) { EXPECT_NEAR(d, c.distance, 1e-4f); }
    }
}

TEST(MathUtil, LookRotationPointsForwardWithUpKept) {
    // Covers inputs that are not unit length, and straight up and down, where the world up is
    // parallel to the view and cannot give a right-hand side.
    for (const glm::vec3 f : {glm::vec3(0, 0, 1), glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 0, -3),
                              glm::vec3(1, 1, 1), glm::vec3(0, 1, 0), glm::vec3(0, -2, 0)}) {
        SCOPED_TRACE(testing::Message() << f.x << "," << f.y << "," << f.z);
        const glm::quat q = MathUtil::lookRotation(f);
        expectVec(q * glm::vec3(0, 0, 1), glm::normalize(f));
        const glm::vec3 up = q * glm::vec3(0, 1, 0);
        const glm::vec3 right = q * glm::vec3(1, 0, 0);
        EXPECT_NEAR(glm::dot(up, glm::normalize(f)), 0.0f, 1e-5f);
        // A sloping view has to tilt its up vector to stay perpendicular, so up equals world y in
        // the level cases alone.
        if (std::fabs(f.y) < 1e-6f) {
            expectVec(up, glm::vec3(0, 1, 0));  // level: up stays up, right is horizontal
            EXPECT_NEAR(right.y, 0.0f, 1e-5f);
        }
    }
    // Facing +x in this world (z forward, y up) puts the right-hand side at -z.
    expectVec(MathUtil::lookRotation({1, 0, 0}) * glm::vec3(1, 0, 0), {0, 0, -1});
    // A zero vector has no direction, and the result is the identity rather than NaN.
    EXPECT_TRUE(sameRotation(MathUtil::lookRotation(glm::vec3(0.0f)), glm::quat(1, 0, 0, 0)));
    EXPECT_TRUE(sameRotation(MathUtil::lookRotation({1, 0, 0}), eulerToQuat({0, 90, 0})));
}

// The four-lane quaternion product gives glm's value bit for bit: for rotations, for quaternions
// of any size, and for zeros of both signs, infinities and NaN in any component.
TEST(MathQuat, ProductMatchesGlmBitForBit) {
    // Compares bytes because == would treat 0 and -0 as equal and call a NaN different from
    // itself.
    const auto same = [](const glm::quat& a, const glm::quat& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // The fixed seed makes a mismatch repeat on the next run of the same build.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> wide(-1e30f, 1e30f);
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        glm::quat p, q;
        if (i % 2 == 0) {  // rotations, as the wheels use them
            p = glm::normalize(glm::quat(unit(rng), unit(rng), unit(rng), unit(rng)));
            q = glm::angleAxis(unit(rng) * 0.5f, glm::vec3(1.0f, 0.0f, 0.0f));
        } else {
            // Mixes sizes from about 1e30 down to subnormals, so a different order of adding or a
            // flushed tiny value changes the bits. Some products overflow to infinity, but at most
            // one term per component does, so no NaN arises and a byte comparison holds.
            p = glm::quat(wide(rng), unit(rng), wide(rng) * 1e-30f, unit(rng) * 1e-38f);
            q = glm::quat(unit(rng), wide(rng), unit(rng), wide(rng) * 1e-20f);
        }
        // Counts mismatches so that a broken product gives one failure instead of up to 200000.
        mismatches += same(engine::quatProduct(p, q), p * q) ? 0 : 1;
    }
    EXPECT_EQ(mismatches, 0);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // Adds the smallest subnormal and a value near the largest float, whose square overflows.
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, nan, 1e-45f, 3e38f};
    for (float a : specials)
        for (float b : specials) {
            // Each special value lands in both operands, so specials also meet each other: with a
            // infinite and b zero, the a * b term of w is NaN.
            const glm::quat p(a, 0.5f, b, -0.0f), q(b, a, -0.25f, 0.0f);
            const glm::quat got = engine::quatProduct(p, q), want = p * q;
            // NaN keeps no fixed bits: it only has to stay NaN where glm's is.
            for (int k = 0; k < 4; ++k) {
                if (std::isnan(want[k])) {
                    EXPECT_TRUE(std::isnan(got[k])) << a << " " << b << " component " << k;
                } else {
                    EXPECT_EQ(std::memcmp(&got[k], &want[k], sizeof(float)), 0) << a << " " << b << " component " << k;
                }
            }
        }
}
