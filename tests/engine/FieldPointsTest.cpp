/*
 * Checks how field points are identified and stored. A FieldPoint draws its id when built from a
 * position, and a FieldPoints copy takes a new uid but keeps its source's creation time.
 * EnginePoints refuses null, empty and repeated sets, and decides from size, end points, middle
 * point and creation time whether a new set replaces the stored one. What it hands out are
 * snapshots that readers and FieldPointsData records keep alive after the store drops them, even
 * under concurrent replacement. The last test drives the same store through the engine's
 * field-point calls.
 */
#include "engine/EnginePoints.h"
#include "engine/FieldPoints.h"
#include "engine/FieldPointsData.h"
#include "engine/TAVOImpl.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace velmora::simulation {
namespace {

std::shared_ptr<FieldPoints> makeSet(const std::vector<std::array<double, 3>>& positions)
{
    auto set = std::make_shared<FieldPoints>();
    for (const auto& p : positions)
        set->emplace_back(p[0], p[1], p[2]);
    return set;
}

// The creation clock counts milliseconds; sets built in one millisecond share a creation time.
void waitForNextMillisecond()
{
    // Spins, yielding, until the clock value changes, so a set built next has a creation time
    // later than any built before.
    const int64_t start = FieldPoints::nowMilliseconds();
    while (FieldPoints::nowMilliseconds() == start)
        std::this_thread::yield();
}

constexpr uint64_t key = 4711;

TEST(FieldPoint, PositionConstructorDrawsRisingIdsAndCopiesKeepThem)
{
    const FieldPoint a(1, 2, 3);
    const FieldPoint b(4, 5, 6);
    // Each construction from a position draws a new id, later ones larger.
    EXPECT_GT(b.id, a.id);
    const FieldPoint copy = a;
    EXPECT_EQ(copy.id, a.id);
}

TEST(FieldPoints_Copy, HasItsOwnUidAndItsSourcesCreationTime)
{
    const auto source = makeSet({ { 1, 2, 3 } });
    // Waiting makes any freshly drawn creation time differ, so equal times below show the copy
    // took the source's.
    waitForNextMillisecond();
    const FieldPoints copy(*source);
    EXPECT_NE(copy.getUid(), source->getUid());
    EXPECT_EQ(copy.getCreated(), source->getCreated());
    ASSERT_EQ(copy.size(), 1u);
    // The points are copied with their ids.
    EXPECT_EQ(copy[0].id, (*source)[0].id);
}

TEST(EnginePoints_Add, RefusesNullAndEmptySets)
{
    EnginePoints store;
    EXPECT_FALSE(store.addPoints(key, nullptr));
    // A null pointer and a set with no points are both refused and leave the store empty.
    EXPECT_FALSE(store.addPoints(key, std::make_shared<FieldPoints>()));
    EXPECT_FALSE(store.hasPoints(key));
    EXPECT_EQ(store.size(), 0u);
}

TEST(EnginePoints_Add, SamePointsTwiceIsRefusedTheSecondTime)
{
    EnginePoints store;
    EXPECT_TRUE(store.addPoints(key, makeSet({ { 0, 0, 0 }, { 1, 0, 0 } })));
    waitForNextMillisecond();
    // Equal coordinates, but new point ids and a later creation time, so the refusal rests on the
    // coordinates alone.
    EXPECT_FALSE(store.addPoints(key, makeSet({ { 0, 0, 0 }, { 1, 0, 0 } })));
}

TEST(EnginePoints_Add, ChangedMiddlePointWithOtherCreationTimeReplacesTheSet)
{
    EnginePoints store;
    ASSERT_TRUE(store.addPoints(key, makeSet({ { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } })));
    waitForNextMillisecond();
    // Same size and ends but a different middle point and a later creation time: the store takes
    // the new set.
    EXPECT_TRUE(store.addPoints(key, makeSet({ { 0, 0, 0 }, { 1, 5, 0 }, { 2, 0, 0 } })));
    EXPECT_DOUBLE_EQ((*store.getPoints(key))[1].y, 5.0);
}

TEST(EnginePoints_Add, ChangedMiddlePointWithTheStoredCreationTimeCountsAsTheSame)
{
    EnginePoints store;
    const auto original = makeSet({ { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } });
    ASSERT_TRUE(store.addPoints(key, original));
    waitForNextMillisecond();
    // A copy keeps the stored set's creation time, so the edited set matches it in time, size and
    // ends and is refused although its middle point differs.
    auto edited = std::make_shared<FieldPoints>(*store.getPoints(key));
    (*edited)[1].y = 5.0;
    EXPECT_FALSE(store.addPoints(key, edited));
    EXPECT_DOUBLE_EQ((*store.getPoints(key))[1].y, 0.0);
}

TEST(EnginePoints_Add, DifferentSizeOrEndsReplace)
{
    EnginePoints store;
    ASSERT_TRUE(store.addPoints(key, makeSet({ { 0, 0, 0 }, { 1, 0, 0 } })));
    // Two points then three replaces on size; the next add keeps the size but changes the last
    // point and also replaces.
    EXPECT_TRUE(store.addPoints(key, makeSet({ { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } })));
    EXPECT_TRUE(store.addPoints(key, makeSet({ { 0, 0, 0 }, { 1, 0, 0 }, { 3, 0, 0 } })));
    EXPECT_EQ(store.getPoints(key)->size(), 3u);
}

TEST(EnginePoints_GetPoints, UnknownUidGivesTheSharedEmptySet)
{
    EnginePoints store;
    // An unknown uid gives a non-null empty set, the same object for every unknown uid, so callers
    // need no null check.
    const auto none = store.getPoints(123);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(store.getPoints(456), none);
}

// A reader keeps the version it was handed: a replacing Add, a Remove and a Reset of the store
// never free or change the points it reads.
TEST(EnginePoints_Snapshot, ReaderKeepsItsVersionThroughReplaceRemoveAndReset)
{
    EnginePoints store;
    ASSERT_TRUE(store.addPoints(key, makeSet({ { 0, 0, 0 }, { 1, 0, 0 } })));
    // Holding the snapshot that getPoints returned keeps that version alive.
    const EnginePoints::Snapshot held = store.getPoints(key);

    ASSERT_TRUE(store.addPoints(key, makeSet({ { 7, 7, 7 } })));
    EXPECT_EQ(store.getPoints(key)->size(), 1u);
    store.removePoints(key);
    EXPECT_FALSE(store.hasPoints(key));
    ASSERT_TRUE(store.addPoints(key, makeSet({ { 8, 8, 8 } })));
    store.removeAllPoints();

    // After the replace, remove, re-add and reset, the held version still has its two original
    // points.
    ASSERT_EQ(held->size(), 2u);
    EXPECT_DOUBLE_EQ((*held)[1].x, 1.0);
}

// A result record made from a stored set's snapshot holds the very points, not a copy, and
// keeps them when the store lets the set go.
TEST(FieldPointsData_Points, SnapshotIsSharedAndOutlivesTheStore)
{
    EnginePoints store;
    ASSERT_TRUE(store.addPoints(key, makeSet({ { 0, 0, 0 }, { 1, 2, 3 } })));
    auto record = std::make_shared<FieldPointsData>(store.getPoints(key));
    // The record's points are the stored object itself, compared by address.
    EXPECT_EQ(&record->getPoints(), store.getPoints(key).get());

    store.removeAllPoints();
    ASSERT_EQ(record->getPoints().size(), 2u);
    EXPECT_DOUBLE_EQ(record->getPoints()[1].z, 3.0);

    const FieldPointsData empty(EnginePoints::Snapshot{});
    EXPECT_TRUE(empty.getPoints().empty()) << "a null snapshot gives an empty set";
}

TEST(FieldPointsData_Points, FromASetKeepsACopyWithTheSourcesCreationTime)
{
    const auto source = makeSet({ { 4, 5, 6 } });
    const FieldPointsData record(*source);
    // Built from a set instead of a snapshot, the record holds its own copy at another address, so
    // later edits to the source do not reach it.
    EXPECT_NE(&record.getPoints(), source.get());
    (*source)[0].x = 40.0;
    EXPECT_DOUBLE_EQ(record.getPoints()[0].x, 4.0);
    EXPECT_EQ(record.getPoints().getCreated(), source->getCreated());
}

TEST(EnginePoints_Snapshot, ConcurrentReadersSeeWholeVersionsWhileAWriterReplaces)
{
    EnginePoints store;
    // Every point of one version has the same value in all coordinates, so a reader that sees two
    // x values in one set has seen a torn set.
    constexpr std::size_t setSize = 64;
    const auto setOf = [](double value) {
        auto set = std::make_shared<FieldPoints>();
        for (std::size_t i = 0; i < setSize; ++i)
            set->emplace_back(value, value, value);
        return set;
    };
    ASSERT_TRUE(store.addPoints(key, setOf(0.0)));

    std::atomic<bool> stop{ false };
    std::atomic<int> torn{ 0 };
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!stop.load())
            {
                const auto set = store.getPoints(key);
                // After a removal the key gives the shared empty set, which has nothing to check.
                if (set->empty())
                    continue;
                const double first = set->front().x;
                for (const FieldPoint& p : *set)
                    if (p.x != first)
                        ++torn;
            }
        });
    // Each round adds a set with new values, so every add replaces; every 50th round also resets
    // the store and every 70th removes the key, round 350 doing both.
    for (int round = 1; round <= 500; ++round)
    {
        store.addPoints(key, setOf(round));
        if (round % 50 == 0)
            store.removeAllPoints();
        if (round % 70 == 0)
            store.removePoints(key);
    }
    stop.store(true);
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(EngineFieldPoints, StoreCountAndRemoveThroughTheEngine)
{
    const auto engine = std::make_shared<TAVOImpl>();
    EXPECT_TRUE(engine->AddFieldPoints(1, makeSet({ { 0, 0, 0 } })));
    EXPECT_TRUE(engine->AddFieldPoints(2, makeSet({ { 1, 0, 0 } })));
    EXPECT_TRUE(engine->HasField(1));
    EXPECT_EQ(engine->GetFieldCount(), 2u);
    engine->RemoveFieldPoints(1);
    // Removing a uid never added leaves the stored sets as they are.
    engine->RemoveFieldPoints(99);
    EXPECT_FALSE(engine->HasField(1));
    // getIds lists only the uid left after the removal.
    EXPECT_EQ(engine->getEnginePoints().getIds(), (std::vector<uint64_t>{ 2 }));
    engine->RemoveAllFieldPoints();
    EXPECT_EQ(engine->GetFieldCount(), 0u);
}

} // namespace
} // namespace velmora::simulation
