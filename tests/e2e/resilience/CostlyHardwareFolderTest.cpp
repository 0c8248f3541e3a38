#include "CommandKeys.h"
#include "CommandSession.h"
#include "RunnerSuite.h"

#include "api/CommandProperty.h"
#include "api/data/Triplet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t clusterProperty = 31;

// A folder of small files that cost a reader out of proportion unless it bounds its work (the
// costly set, linked in), a 3 GiB file of zeros made sparse, and one valid loudspeaker.
class CostlyHardwareFolder : public RunnerPerTest
{
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() / ("costly-folder-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::create_directory_symlink(fs::path(HWDB_FILES_DIR) / "costly", folder / "costly");
        std::ofstream(folder / "zeros.bsf").close();
        fs::resize_file(folder / "zeros.bsf", std::uintmax_t { 3 } << 30);
        RunnerPerTest::SetUp();
    }
    void TearDown() override
    {
        RunnerPerTest::TearDown();
        fs::remove_all(folder);
    }

    // Adds the loudspeaker to a cluster of its own, which fully loads it.
    Reply addToNewCluster(const std::string& name)
    {
        const Reply cluster = session.call(modelSubject, clusterProperty, CommandId::Add, [](Params& p) {
            p.add("Vertex", data::Triplet { 0.0, 0.0, 0.0 });
            p.add("ConfigurationName", std::string("Flown"));
        });
        EXPECT_EQ(cluster.result, 1u) << name;
        return session.call(clusterSubject, static_cast<std::uint32_t>(CommandProperty::Loudspeaker), CommandId::Add,
                            [&](Params& p) {
                                p.add("UID", cluster.value<std::uint64_t>("UID"));
                                p.add("LoudspeakerName", name);
                            });
    }

    fs::path folder;
    CommandSession session { client };
};

TEST_F(CostlyHardwareFolder, SetAnswersOneAndTheValidLoudspeakerLoads)
{
    const Reply set = session.call(factory, pathProperty, CommandId::Set,
                                   [&](Params& p) { p.add("HardwarePath", folder.string()); });
    ASSERT_EQ(set.result, 1u) << runner->standardError();

    // The costly loudspeakers that pass the scan each get an answer, whatever it is (the views
    // file, whose 64 MiB of pictures take long under the thread sanitizer, is loaded in process).
    for (const char* name : { "Entity-Beams", "Tail-Presets", "Many-Filters" })
        EXPECT_NE(addToNewCluster(name).result, 0u) << name << " unanswered";

    EXPECT_EQ(addToNewCluster("Calm-C").result, 1u);
    for (const char* file : { "/zeros.bsf", "/entity-main.bsf" })
        EXPECT_TRUE(runner->waitForStandardError(file + std::string("' file format does not match or is corrupted."),
                                                 std::chrono::seconds(5)))
            << runner->standardError();
}

} // namespace
} // namespace velmora::test
