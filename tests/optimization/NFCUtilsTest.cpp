/*
 * Tests NFCUtils on auto-splay cabinets. setNFC activates the near-field correction preset named
 * by the value's truncated integer, and setNFCPreset activates one by name. getCurrentNFC reads
 * the active preset, with "0" for none. A null loudspeaker is ignored, and setClusterNFCs applies
 * each group's value to that group's loudspeakers.
 */
#include "AutoSplayArray.h"

#include "hardware/model/UniversalFilter.h"
#include "optimization/NFCGroup.h"
#include "optimization/NFCUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora::optimization {
namespace {

using testing::makeAutoSplayCabinet;

class NFCUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The auto-splay files must load before a cabinet can be made, so a failure here stops the
        // test.
        ASSERT_TRUE(testing::loadAutoSplayFiles());
        speaker = makeAutoSplayCabinet();
        ASSERT_NE(speaker, nullptr);
    }

    // Counts active EQs of type NearFieldCorrection. The expected count is one while a preset is
    // set and none at "0".
    int correctionsHeld() const
    {
        int count = 0;
        for (const auto& filter : speaker->getActiveEQs())
            count += filter->getType() == "NearFieldCorrection" ? 1 : 0;
        return count;
    }

    std::shared_ptr<hardware::LoudspeakerImpl> speaker;
};

TEST_F(NFCUtilsTest, ZeroOnALoudspeakerWithoutCorrectionChangesNothing)
{
    const auto before = speaker->getActiveEQs();
    NFCUtils::setNFC(speaker, 0.0);
    EXPECT_EQ(speaker->getActiveEQs(), before);
    EXPECT_EQ(NFCUtils::getCurrentNFC(speaker), "0");
}

TEST_F(NFCUtilsTest, AValueActivatesThePresetOfItsTruncatedName)
{
    struct Case
    {
        double nfc;
        const char* active; // starting from "-5"
    };
    // Values truncate toward zero: -2.5 gives "-2" and -9.99 gives "-9". Values naming no preset,
    // such as -11, 1 or NaN, leave the previous one active.
    const Case cases[] = {
        { -3.0, "-3" },
        { -2.5, "-2" },
        { -10.0, "-10" },
        { -9.99, "-9" },
        { -0.5, "-5" }, // "-0": no such preset, the old one stays
        { -11.0, "-5" },
        { 1.0, "-5" },
        { std::numeric_limits<double>::quiet_NaN(), "-5" },
        { 0.0, "0" },
    };
    for (const Case& c : cases)
    {
        // Resetting to -5 first means every refused value is expected to read back "-5".
        NFCUtils::setNFC(speaker, -5.0);
        NFCUtils::setNFC(speaker, c.nfc);
        EXPECT_EQ(NFCUtils::getCurrentNFC(speaker), c.active) << c.nfc;
        EXPECT_EQ(correctionsHeld(), std::string(c.active) == "0" ? 0 : 1) << c.nfc;
    }
}

TEST_F(NFCUtilsTest, APresetNamePutsBackWhatWasRead)
{
    NFCUtils::setNFCPreset(speaker, "-7");
    EXPECT_EQ(NFCUtils::getCurrentNFC(speaker), "-7");
    NFCUtils::setNFCPreset(speaker, "0");
    EXPECT_EQ(NFCUtils::getCurrentNFC(speaker), "0");
    EXPECT_EQ(correctionsHeld(), 0);
}

TEST_F(NFCUtilsTest, NoLoudspeakerReadsZeroAndIsLeftAlone)
{
    // Both setters are called with null and are expected to return without effect.
    NFCUtils::setNFC(nullptr, -3.0);
    NFCUtils::setNFCPreset(nullptr, "-3");
    EXPECT_EQ(NFCUtils::getCurrentNFC(nullptr), "0");
}

TEST_F(NFCUtilsTest, ClusterCorrectionsGoToEveryLoudspeakerOfEachGroup)
{
    const auto other = makeAutoSplayCabinet();
    const auto third = makeAutoSplayCabinet();
    NFCGroup first;
    first.speakers = { speaker, other };
    first.nfc = -4.0;
    NFCGroup second;
    second.speakers = { third };
    second.nfc = -1.0;
    // Each group's value goes to every loudspeaker in it, so speaker and other get -4 and third
    // gets -1.
    NFCUtils::setClusterNFCs({ first, second });
    EXPECT_EQ(NFCUtils::getCurrentNFC(speaker), "-4");
    EXPECT_EQ(NFCUtils::getCurrentNFC(other), "-4");
    EXPECT_EQ(NFCUtils::getCurrentNFC(third), "-1");
}

} // namespace
} // namespace velmora::optimization
