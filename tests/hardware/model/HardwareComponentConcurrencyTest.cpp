/*
 * Stresses one cabinet of a two-cabinet stack. A writer thread splays it, moves it and switches
 * its pick points while reader threads query its geometry and neighbours. stackedCabinet builds
 * the cabinet: a box 0.8 by 1.2 by 0.35, joints above and below that allow Link, one connection
 * point on each side, two pick points and two compression splay steps.
 */
#include "ChangeRecorder.h"
#include "builder/ComponentBuilder.h"

#include "hardware/model/HardwareComponentImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velmora::testing {
namespace {

using hardware::ComponentType;
using hardware::SplayMode;
using mechanical::Above;
using mechanical::All;
using mechanical::Below;

ComponentBuilder stackedCabinet(const std::string& name)
{
    return ComponentBuilder(ComponentType::linearray, name)
        .box({ -0.4, -0.6, -0.35 }, { 0.4, 0.6, 0 })
        .boxCorners()
        .option("Link", All)
        .joint(JointSpec("Link", Above).allow("Link"))
        .joint(JointSpec("Link", Below).allow("Link"))
        .connectionPoint(Above, "A", { 0.3, 0, 0 }, 200)
        .connectionPoint(Below, "B", { 0.3, 0, -0.35 }, 200)
        .pickPoint("Front", { 0.3, 0.4, 0 }, 500)
        .pickPoint("Rear", { -0.3, 0, 0 }, 500)
        .splay(SplayMode::compression, "2", 2)
        .splay(SplayMode::compression, "4", 4);
}

// One thread splays, moves and re-activates pick points of a cabinet in a stack while others read
// its bounds, points, splay and neighbours. Run under ThreadSanitizer this shows the component's
// lock order (component, then placement) holds against the placement hook that updates the bounds.
TEST(ComponentConcurrency, SplayingAndMovingWhileOthersRead)
{
    Node parent;
    const auto top = stackedCabinet("Top").build();
    const auto bottom = stackedCabinet("Bottom").build();
    // Stacking links top's lower joint to bottom's upper joint; the readers' neighbour queries and
    // the final check rely on that link.
    ASSERT_TRUE(stack(parent, { top, bottom }));
    top->setActiveConnectionOption("Link", All);
    ChangeRecorder recorder;
    // Counts change notifications; the end of the test uses them to show that splay changes were
    // reported.
    top->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());

    constexpr int rounds = 400;
    std::atomic<bool> writing{ true };
    std::thread writer([&] {
        for (int i = 0; i < rounds; ++i)
        {
            top->setSplayAngle(degrees(i % 2 == 0 ? 2 : 4));
            top->setLocation({ 0.001 * i, 0, 0 });
            top->setPickpointsToActive({ i % 2 == 0 ? "Front" : "Rear" });
            // Every tenth round resets the splay, so the readers also meet the reset state.
            if (i % 10 == 0)
                top->resetSplay();
        }
        writing = false;
    });

    std::atomic<int> badBoxes{ 0 };
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back([&] {
            int reads = 0;
            // Each reader keeps reading while the writer runs, and it makes at least 10 reads even
            // if the writer has already finished.
            while (writing || reads < 10)
            {
                const auto box = top->getBounds();
                // The box spans 0.8 in x and 0.35 in z, so any read where max does not exceed min
                // on either axis counts as a bad box.
                if (!(box.max.x > box.min.x && box.max.z > box.min.z))
                    ++badBoxes;
                top->getHeight();
                top->getConnectionPoints(All, true);
                top->getPickPoints(false);
                top->getActivePickPoints();
                top->getSplayValue();
                top->getSplayAngle();
                top->getNeighbors(Below);
                bottom->getNeighbors(Above);
                ++reads;
            }
        });
    }
    writer.join();
    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ(badBoxes.load(), 0) << "a box read while the component moved was not a box";
    EXPECT_GT(recorder.count(hardware::ASPECT_COMPONENT_SPLAY), 0u);
    // After 400 moves and splays the stack link is still there: top has exactly one neighbour
    // below.
    EXPECT_EQ(top->getNeighbors(Below).size(), 1u);
    top->RemoveListener(&recorder);
}

} // namespace
} // namespace velmora::testing
