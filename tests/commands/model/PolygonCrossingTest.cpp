/*
 * Compares edgesCross with pairwiseCrosses, the reference from PolygonReference, on outlines given
 * as lists of corners. The outlines are handmade degenerate ones and random ones. Corners are
 * built flat with plan or taken from the reference's regular, spiral and star outlines, and place
 * turns and moves them into space, so cases are also tried off the plane z = 0. The two answers
 * must agree case by case; only a few outlines have their answer fixed outright.
 */
#include "commands/model/PolygonCrossing.h"
#include "tests/commands/model/PolygonReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

using commands::model::edgesCross;
using Vec = math::Vector3T<double>;
using Corners = std::vector<Vec>;

// Turns the plane z = 0 by the three angles (radians) and moves it, as a surface's placement does.
Corners place(const Corners& local, double roll, double pitch, double yaw, const Vec& at)
{
    Corners out;
    // The turns are made in the order roll about x, pitch about y, then yaw about z, before the
    // shift by `at`. For example, roll = π/2 alone sends (0, 1, 0) to (0, 0, 1).
    const double cr = std::cos(roll), sr = std::sin(roll), cp = std::cos(pitch), sp = std::sin(pitch);
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    for (const Vec& v : local)
    {
        const Vec r1(v.x, cr * v.y - sr * v.z, sr * v.y + cr * v.z);
        const Vec r2(cp * r1.x + sp * r1.z, r1.y, -sp * r1.x + cp * r1.z);
        out.emplace_back(cy * r2.x - sy * r2.y + at.x, sy * r2.x + cy * r2.y + at.y, r2.z + at.z);
    }
    return out;
}

// Lifts plane points onto z = 0, keeping the order given.
Corners plan(std::initializer_list<std::pair<double, double>> points)
{
    Corners out;
    for (const auto& [x, y] : points)
        out.emplace_back(x, y, 0.0);
    return out;
}

struct CrossingCase
{
    std::string name;
    Corners corners;
};

std::vector<CrossingCase> adversarialCases()
{
    // Outlines that probe the edge cases: touching, overlapping and repeated corners; zero-length
    // and nearly parallel edges; offsets down to 1e-12; kilometre and micrometre scales; fewer
    // than three corners; non-finite values; and corners off one plane. Their expected answers
    // come from the pairwise walk, not from the names.
    std::vector<CrossingCase> cases{
        { "bow tie", plan({ { 0, 0 }, { 1, 1 }, { 1, 0 }, { 0, 1 } }) },
        { "repeated first corner", plan({ { 0, 0 }, { 1, 0 }, { 0, 1 }, { 0, 0 } }) },
        { "closing edge crosses", plan({ { 0, 0 }, { 2, 0 }, { 2, 2 }, { 3, 1 } }) },
        { "colinear neighbours", plan({ { 0, 0 }, { 2, 0 }, { 2, 1 }, { 2, 2 }, { 0, 2 } }) },
        { "spike folding back on its edge", plan({ { 0, 0 }, { 2, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }) },
        { "corner on a far edge", plan({ { 0, 0 }, { 4, 0 }, { 4, 2 }, { 2, 0 }, { 0, 2 } }) },
        { "corner 1e-7 above a far edge", plan({ { 0, 0 }, { 4, 0 }, { 4, 2 }, { 2, 1e-7 }, { 0, 2 } }) },
        { "corner 1e-12 above a far edge", plan({ { 0, 0 }, { 4, 0 }, { 4, 2 }, { 2, 1e-12 }, { 0, 2 } }) },
        { "corner 1e-12 below a far edge", plan({ { 0, 0 }, { 4, 0 }, { 4, 2 }, { 2, -1e-12 }, { 0, 2 } }) },
        { "corner revisited", plan({ { 0, 0 }, { 2, 0 }, { 1, 1 }, { 2, 2 }, { 0, 2 }, { 1, 1 } }) },
        { "zero-length edge", plan({ { 0, 0 }, { 1, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }) },
        { "two corners only", plan({ { 0, 0 }, { 1, 0 } }) },
        { "one corner", plan({ { 0, 0 } }) },
        { "near-parallel long edges 1e-9 apart",
          plan({ { 0, 0 }, { 100, 0 }, { 100, 1e-9 + 1e-12 }, { 50, 1e-9 }, { 0, 2e-9 } }) },
        // Two edges on nearly one line (1e-10 rad apart), 200 units apart along it.
        { "nearly colinear edges far apart",
          plan({ { 0, 0 }, { 100, 0 }, { 100, 50 }, { 200, 50 }, { 200, 1e-8 }, { 300, 1e-8 + 1e-8 }, { 300, 80 },
                 { 0, 80 } }) },
        { "kilometre outline with a notch",
          plan({ { 0, 0 }, { 4000, 0 }, { 4000, 3000 }, { 2000, 3000 }, { 2000, 1e-6 }, { 1999, 3000 },
                 { 0, 3000 } }) },
        { "micro polygon", place(regular(50, 1e-6), 0.3, 0.2, 0.1, Vec(1, 2, 3)) },
        { "far away turned square", place(plan({ { 0, 0 }, { 80, 0 }, { 80, 60 }, { 0, 60 } }), 0.7, 0.5, 2.1,
                                          Vec(3e4, -2e4, 500)) },
        { "far away turned bow tie", place(plan({ { 0, 0 }, { 80, 60 }, { 80, 0 }, { 0, 60 } }), 0.7, 0.5, 2.1,
                                           Vec(3e4, -2e4, 500)) },
        { "spiral", spiral(40, 0.5) },
        { "spiral with a crossing", [] {
              Corners s = spiral(40, 0.5);
              // Shifts the corner a quarter of the way along the spiral by 3 units in x.
              s[s.size() / 4].x += 3.0;
              return s;
          }() },
        { "star", star(300, 0.01, 50) },
        { "star with a spike through its neighbour", [] {
              Corners s = star(300, 0.01, 50);
              // Puts corner 10 exactly where corner 14 is, so the outline visits one point twice.
              s[10] = s[14];
              return s;
          }() },
        { "infinite corner", plan({ { 0, 0 }, { 1, 0 }, { HUGE_VAL, 1 }, { 0, 1 } }) },
        { "NaN corner", plan({ { 0, 0 }, { 1, 0 }, { std::nan(""), 1 }, { 0, 1 } }) },
        { "non-planar zigzag", { Vec(0, 0, 0), Vec(1, 0, 1), Vec(1, 1, 0), Vec(0, 1, 1) } },
    };
    return cases;
}

TEST(PolygonCrossing, SweepAnswersAsThePairwiseWalkOnAdversarialPolygons)
{
    for (const CrossingCase& c : adversarialCases())
    {
        const bool expected = pairwiseCrosses(c.corners);
        EXPECT_EQ(edgesCross(c.corners), expected) << c.name;
        // The same outline turned and moved out of the plane z = 0.
        const Corners turned = place(c.corners, 0.3, -1.1, 0.8, Vec(-12.5, 40, 3));
        // The reference is recomputed on the turned corners, so the two answers must agree with
        // each other after the turn's rounding, not with the flat answer.
        EXPECT_EQ(edgesCross(turned), pairwiseCrosses(turned)) << c.name << ", turned";
    }
}

TEST(PolygonCrossing, ExpectedAnswersOfKnownOutlines)
{
    // A bow tie and a first corner repeated as the last both count as crossing, while the three
    // reference outlines must not.
    EXPECT_TRUE(edgesCross(plan({ { 0, 0 }, { 1, 1 }, { 1, 0 }, { 0, 1 } })));
    EXPECT_TRUE(edgesCross(plan({ { 0, 0 }, { 1, 0 }, { 0, 1 }, { 0, 0 } })));
    EXPECT_FALSE(edgesCross(regular(1000, 20)));
    EXPECT_FALSE(edgesCross(spiral(40, 0.5)));
    EXPECT_FALSE(edgesCross(star(300, 0.01, 50)));
}

// Random outlines of several kinds, each against the pairwise walk.
TEST(PolygonCrossing, SweepAnswersAsThePairwiseWalkOnRandomPolygons)
{
    // A fixed seed makes every round the same on each run, so a failing round can be replayed.
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto angleSorted = [&](std::size_t n, double jitter) {
        // Star-shaped around the origin: simple unless jitter makes neighbours swap.
        Corners out;
        for (std::size_t i = 0; i < n; ++i)
        {
            // Corner i sits at angle 2π(i + jitter·(u − 0.5))/n with u in [0, 1). With jitter 2.5
            // a corner can shift up to 1.25 steps either way; for example, with n = 4, i = 1 at u
            // near 1 reaches about 2π·0.5625, while i = 2 at u = 0 sits at 2π·0.1875, so the two
            // swap.
            const double a = 2.0 * M_PI * (static_cast<double>(i) + jitter * (unit(random) - 0.5)) / static_cast<double>(n);
            // The radius runs from 1 to 10, so no corner lies on the origin.
            const double r = 1.0 + 9.0 * unit(random);
            out.emplace_back(r * std::cos(a), r * std::sin(a), 0.0);
        }
        return out;
    };
    const std::vector<std::pair<std::string, std::function<Corners()>>> kinds{
        { "scattered", [&] {
              Corners out;
              // 3 to 42 corners anywhere in a 10 by 10 square.
              const std::size_t n = 3 + random() % 40;
              for (std::size_t i = 0; i < n; ++i)
              {
                  // Drawn in named order: the order of a call's arguments is the compiler's choice.
                  const double x = 10 * unit(random);
                  const double y = 10 * unit(random);
                  out.emplace_back(x, y, 0.0);
              }
              return out;
          } },
        { "lattice walk", [&] {
              // Corners on a 4 x 4 grid of integers: touching corners, overlapping edges, repeats.
              Corners out;
              const std::size_t n = 3 + random() % 12;
              for (std::size_t i = 0; i < n; ++i)
              {
                  const double x = static_cast<double>(random() % 4);
                  const double y = static_cast<double>(random() % 4);
                  out.emplace_back(x, y, 0.0);
              }
              return out;
          } },
        { "star-shaped", [&] { return angleSorted(3 + random() % 200, 0.0); } },
        { "star-shaped, neighbours swapping", [&] { return angleSorted(3 + random() % 200, 2.5); } },
        { "star-shaped, nudged by 1e-13", [&] {
              Corners out = angleSorted(3 + random() % 60, 0.0);
              for (Vec& v : out)
                  v.y += 1e-13 * (unit(random) - 0.5);
              return out;
          } },
    };
    for (const auto& [kind, make] : kinds)
    {
        int crossing = 0;
        for (int round = 0; round < 300; ++round)
        {
            Corners corners = make();
            // Odd rounds turn the outline by random angles of up to 6 rad and move it up to 1000
            // across and 50 up.
            if (round % 2 == 1)
            {
                // A braced list is evaluated in order, whatever the compiler.
                const double d[6] = { 6 * unit(random), 6 * unit(random), 6 * unit(random),
                                      1000 * unit(random), 1000 * unit(random), 50 * unit(random) };
                corners = place(corners, d[0], d[1], d[2], Vec(d[3], d[4], d[5]));
            }
            const bool expected = pairwiseCrosses(corners);
            crossing += expected ? 1 : 0;
            // ASSERT ends the test at the first disagreement, reporting the kind and round to
            // replay.
            ASSERT_EQ(edgesCross(corners), expected) << kind << ", round " << round;
        }
        // Records how many of the 300 rounds crossed, so the test report shows how often each kind
        // produced crossing outlines.
        RecordProperty(kind, crossing);
    }
}

} // namespace
} // namespace velmora::test
