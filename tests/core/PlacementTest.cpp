/*
 * Tests Placement, which turns a location, an orientation, a pivot, a mode and a base matrix into
 * a transform and its inverse. Every setter runs the validate overloads first, then rebuilds both
 * matrices and calls onPlacementChange once. fromMatrix recovers location and angles from a
 * transform, and == compares transforms with a tolerance while holding both objects' locks. Test
 * subclasses count hook calls and narrow or veto values; the last test runs comparisons in both
 * argument orders on two threads.
 */
#include "core/Placement.h"

#include "TransformExpect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

using namespace velmora;
using math::Mat4;
using V = math::Vector3T<double>;

namespace {

// Counts the hook calls, records the transform the hook sees, and can set the mode.
struct ObservedPlacement : Placement
{
    // Copying transform here checks that the matrix is already rebuilt when the hook runs.
    void onPlacementChange() override
    {
        ++changes;
        seenInHook = transform;
    }
    void setMode(std::int32_t newMode)
    {
        // The lock is held around the mode change and the rebuild, as the other setters need.
        std::lock_guard<const Lock> guard(lock);
        mode = newMode;
        syncMatrix();
    }
    int changes = 0;
    Mat4 seenInHook;
};

// Accepts only locations with z >= 0 and clamps x into [-1, 1]; refuses any roll.
struct GuardedPlacement : ObservedPlacement
{
    // Example: (5, 0, 1) passes with x clamped to 1; (0, 0, -1) is refused.
    bool validate(V& value) override
    {
        if (value.z < 0)
            return false;
        value.x = std::fmin(1.0, std::fmax(-1.0, value.x));
        return true;
    }
    bool validate(Orientation& value) override { return value.roll == 0.0; }
};

// Maps a local point into the space the transform leads to.
V map(const Placement& p, const V& local)
{
    return p.getTransform().transformPoint(local);
}

} // namespace

TEST(Placement, NewPlacementIsTheIdentity)
{
    const Placement p;
    EXPECT_EQ(Mat4(), p.getTransform());
    EXPECT_EQ(Mat4(), p.getInverseTransform());
    EXPECT_EQ(0, p.getMode());
}

TEST(Placement, SetLocationTranslatesAndInvertsWithOneHookCall)
{
    ObservedPlacement p;
    EXPECT_TRUE(p.setLocation(V(1, 2, 3)));
    const Mat4 t = p.getTransform();
    const Mat4 inv = p.getInverseTransform();
    // The translation sits in elements 3, 7 and 11.
    EXPECT_TRUE(pointsAgree(V(1, 2, 3), V(t[3], t[7], t[11])));
    EXPECT_TRUE(pointsAgree(V(-1, -2, -3), V(inv[3], inv[7], inv[11])));
    EXPECT_EQ(1, p.changes);
    EXPECT_EQ(t, p.seenInHook) << "the hook runs after the transform is rebuilt";
}

TEST(Placement, PivotInBothModes)
{
    // Tracing the yaw of 90 degrees with pivot (1, 0, 0): in mode 0, origin minus pivot is (-1, 0,
    // 0), turned gives (0, -1, 0), and adding back the pivot gives (1, -1, 0). In mode 1 the pivot
    // goes to the location (0, 0, 0), so the origin lands at (0, -1, 0).
    struct Case { std::int32_t mode; V origin; V pivot; };
    const Case cases[] = {
        { 0, V(1, -1, 0), V(1, 0, 0) }, // turn about the pivot: the pivot stays put
        { 1, V(0, -1, 0), V(0, 0, 0) }, // the pivot is carried to the location
    };
    for (const auto& c : cases) {
        ObservedPlacement p;
        p.setMode(c.mode);
        ASSERT_TRUE(p.setPivot(V(1, 0, 0)));
        ASSERT_TRUE(p.setOrientation(Orientation(0, 0, 90 * degree)));
        EXPECT_TRUE(pointsAgree(c.origin, map(p, V(0, 0, 0)))) << "mode " << c.mode << ", local origin";
        EXPECT_TRUE(pointsAgree(c.pivot, map(p, V(1, 0, 0)))) << "mode " << c.mode << ", pivot";
        // In both modes the product of the transform and its inverse is the identity.
        EXPECT_TRUE(matricesAgree(Mat4(), p.getTransform() * p.getInverseTransform())) << "mode " << c.mode;
    }
}

TEST(Placement, BaseMatrixLiftsEveryPointInBothModes)
{
    for (std::int32_t mode : { 0, 1 }) {
        ObservedPlacement plain, lifted;
        for (ObservedPlacement* p : { &plain, &lifted }) {
            p->setMode(mode);
            p->setPivot(V(0.5, -0.25, 2));
            p->setOrientation(Orientation(0.3, -0.2, 1.1));
            p->setLocation(V(4, 5, 6));
        }
        // The base matrix applies after the rest of the transform, so every mapped point rises by
        // 10 in z.
        ASSERT_TRUE(lifted.setBaseMatrix(Mat4::translation(V(0, 0, 10))));
        for (const V& local : { V(0, 0, 0), V(1, 2, 3), V(-7, 0.5, 1) })
            EXPECT_TRUE(pointsAgree(map(plain, local) + V(0, 0, 10), map(lifted, local))) << "mode " << mode;
    }
}

TEST(Placement, SingularBaseMatrixGivesTheZeroInverse)
{
    Placement p;
    Mat4 flatten;
    // Mat4() is the identity, and zeroing element (2, 2) makes it singular.
    flatten(2, 2) = 0; // projects onto the xy plane
    ASSERT_TRUE(p.setBaseMatrix(flatten));
    EXPECT_EQ(Mat4::zero(), p.getInverseTransform());
}

TEST(Placement, ValidateCanVetoOrAdjust)
{
    GuardedPlacement p;
    ASSERT_TRUE(p.setLocation(V(0.5, 0, 1)));
    const Mat4 before = p.getTransform();
    const int changesBefore = p.changes;

    // z below zero is refused for both location and pivot, and any roll is refused for the
    // orientation.
    EXPECT_FALSE(p.setLocation(V(0, 0, -1)));
    EXPECT_FALSE(p.setPivot(V(0, 0, -1)));
    EXPECT_FALSE(p.setOrientation(Orientation(0.1, 0, 0)));
    EXPECT_EQ(V(0.5, 0, 1), p.getLocation());
    EXPECT_EQ(before, p.getTransform());
    // Refused calls return false, keep the old transform and skip the hook.
    EXPECT_EQ(changesBefore, p.changes) << "a vetoed change is not signalled";

    EXPECT_TRUE(p.setLocation(V(5, 0, 1)));
    EXPECT_EQ(V(1, 0, 1), p.getLocation()) << "the clamped value is stored";
    EXPECT_TRUE(pointsAgree(V(1, 0, 1), map(p, V())));
}

TEST(Placement, LocationAndOrientationInOneUpdate)
{
    GuardedPlacement p;
    p.setPivot(V(0, 0, 1));
    const int before = p.changes;
    // The location (5, 2, 3) is clamped to (1, 2, 3); roll 0 passes.
    EXPECT_TRUE(p.setLocationAndOrientation(V(5, 2, 3), Orientation(0.0, 0.5, 0.25)));
    EXPECT_EQ(before + 1, p.changes) << "one rebuild for both values";
    EXPECT_TRUE(pointsAgree(V(1, 2, 3), p.getLocation())) << "the location hook may adjust";
    EXPECT_DOUBLE_EQ(0.5, double(p.getOrientation().pitch));
    EXPECT_DOUBLE_EQ(0.25, double(p.getOrientation().yaw));
    EXPECT_TRUE(pointsAgree(V(0, 0, 1), p.getPivot()));
    const Mat4 kept = p.getTransform();

    // A refused orientation keeps the location too, and a refused location the orientation.
    EXPECT_FALSE(p.setLocationAndOrientation(V(0, 0, 9), Orientation(0.1, 0.0, 0.0)));
    EXPECT_FALSE(p.setLocationAndOrientation(V(0, 0, -1), Orientation(0.0, 0.0, 0.0)));
    EXPECT_EQ(kept, p.getTransform());
    EXPECT_EQ(before + 1, p.changes);
}

TEST(Placement, SetOrientationStoresTheAnglesOnly)
{
    ObservedPlacement p;
    p.setPivot(V(1, 2, 3));
    ASSERT_TRUE(p.setOrientation(Orientation(0.1, 0.2, 0.3)));
    const Orientation o = p.getOrientation();
    // The stored angles match the given ones exactly, and the pivot is left alone.
    EXPECT_EQ(0.1, double(o.roll));
    EXPECT_EQ(0.2, double(o.pitch));
    EXPECT_EQ(0.3, double(o.yaw));
    EXPECT_EQ(V(1, 2, 3), p.getPivot());
}

TEST(Placement, FromMatrixDividesTheLocationByElement15)
{
    Mat4 m = Mat4::translation(V(2, -4, 6));
    // With element 15 set to 2, (2, -4, 6) gives (1, -2, 3); a zero there gives the zero location.
    m[15] = 2;
    EXPECT_EQ(V(1, -2, 3), Placement::fromMatrix(m).getLocation());
    m[15] = 0;
    EXPECT_EQ(V(0, 0, 0), Placement::fromMatrix(m).getLocation());
}

TEST(Placement, FromMatrixReproducesLocationAndAngles)
{
    struct Case { V location; double roll, pitch, yaw; };
    // Each case keeps pitch inside (-pi/2, pi/2) and roll and yaw inside (-pi, pi), so the angles
    // come back unchanged.
    const Case cases[] = {
        { V(1, 2, 3), 0.1, 0.2, 0.3 },
        { V(-5, 0.5, 12), -2.8, 1.4, 3.0 },
        { V(0, 0, 0), 1.0, -1.5, -0.4 },
    };
    for (const auto& c : cases) {
        Placement source;
        source.setLocation(c.location);
        source.setOrientation(Orientation(c.roll, c.pitch, c.yaw));
        const Placement rebuilt = Placement::fromMatrix(source.getTransform());
        EXPECT_TRUE(pointsAgree(c.location, rebuilt.getLocation()));
        const Orientation o = rebuilt.getOrientation();
        EXPECT_NEAR(c.roll, o.roll, 1e-12);
        EXPECT_NEAR(c.pitch, o.pitch, 1e-12);
        EXPECT_NEAR(c.yaw, o.yaw, 1e-12);
    }
    // Near pitch +-90 degrees asin is ill-conditioned and the rebuilt rotation differs by more
    // than the tolerance rule's 25 epsilon; away from it the transforms compare equal.
    Placement source;
    source.setLocation(cases[0].location);
    source.setOrientation(Orientation(cases[0].roll, cases[0].pitch, cases[0].yaw));
    EXPECT_TRUE(source == Placement::fromMatrix(source.getTransform()));
}

TEST(Placement, FromInverseTransformGivesTheInversePlacement)
{
    Placement source;
    source.setLocation(V(3, -1, 2));
    source.setOrientation(Orientation(0.2, -0.4, 1.3));
    const Placement inverse = Placement::fromMatrix(source.getInverseTransform());
    // The placement built from the inverse matrix undoes the source, so (7, 8, 9) maps back to
    // itself.
    EXPECT_TRUE(pointsAgree(V(7, 8, 9), map(inverse, map(source, V(7, 8, 9)))));
}

TEST(Placement, EqualityComparesTransformsAndRefusesItself)
{
    Placement a, b, c;
    for (Placement* p : { &a, &b }) {
        p->setLocation(V(1, 2, 3));
        p->setOrientation(Orientation(0.1, 0.2, 0.3));
    }
    // A shift of 0.001 in z is beyond the tolerance.
    c.setLocation(V(1, 2, 3.001));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);

    // Different angles for one rotation give one transform.
    Placement turnedFull;
    // A full turn of yaw gives the identity rotation.
    turnedFull.setOrientation(Orientation(0, 0, 2 * pi));
    EXPECT_TRUE(Placement() == turnedFull);

    // Comparing a placement with itself throws std::invalid_argument rather than returning true.
    try {
        (void)(a == a);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string("ScopedLockPair cctor"), e.what());
    }
}

TEST(Placement, CopyTakesTheStateButCallsNoHook)
{
    ObservedPlacement source;
    source.setMode(1);
    source.setPivot(V(1, 0, 0));
    source.setLocation(V(0, 3, 0));
    ObservedPlacement copy(source);
    // changes is a plain member, so the copy takes its value and the copy constructor calls no
    // hook.
    EXPECT_EQ(source.changes, copy.changes) << "the counter is copied, not advanced";
    EXPECT_EQ(source.getTransform(), copy.getTransform());
    EXPECT_EQ(source.getInverseTransform(), copy.getInverseTransform());
    EXPECT_EQ(1, copy.getMode());
    ObservedPlacement moved(std::move(source));
    // The move leaves the source state in place, so it acts as a copy.
    EXPECT_EQ(V(0, 3, 0), source.getLocation()) << "a move leaves the source unchanged";
    EXPECT_EQ(copy.getTransform(), moved.getTransform());
}

TEST(Orientation, EqualWhenTheRotationIsTheSame)
{
    struct Case { Orientation a, b; bool equal; };
    // A yaw of 1e-6 still counts as equal to zero and 1e-5 does not, so the tolerance lies between
    // them; (pi, pi, pi) gives the same rotation as no turn.
    const Case cases[] = {
        { Orientation(0, 0, 0), Orientation(0, 0, 1e-6), true },
        { Orientation(0, 0, 0), Orientation(0, 0, 1e-5), false },
        { Orientation(pi, pi, pi), Orientation(0, 0, 0), true },
        { Orientation(0, 0, 2 * pi), Orientation(0, 0, 0), true }, // the negated quaternion
        { Orientation(0.1, 0.2, 0.3), Orientation(0.1, 0.2, 0.3), true },
        { Orientation(0.1, 0.2, 0.3), Orientation(0.3, 0.2, 0.1), false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.equal, c.a == c.b) << "(" << c.a.roll << ", " << c.a.pitch << ", " << c.a.yaw << ") vs ("
                                       << c.b.roll << ", " << c.b.pitch << ", " << c.b.yaw << ")";
        // Equality is checked in both argument orders.
        EXPECT_EQ(c.equal, c.b == c.a);
    }
}

// Comparisons in both argument orders while both placements change: the two-lock protocol must
// neither deadlock nor race.
TEST(Placement, ConcurrentComparisonsAndChanges)
{
    Placement a, b;
    std::atomic<bool> stop { false };
    std::thread forward([&] {
        while (!stop)
            (void)(a == b);
    });
    std::thread backward([&] {
        while (!stop)
            (void)(b == a);
    });
    // Each loop changes both placements while the readers lock them in opposite orders.
    for (int i = 0; i < 2000; ++i) {
        a.setLocation(V(i, 0, 0));
        b.setOrientation(Orientation(0, 0, i * 0.001));
    }
    stop = true;
    forward.join();
    backward.join();
    EXPECT_EQ(V(1999, 0, 0), a.getLocation());
}
