#include "ChildProcess.h"
#include "GeneratedFiles.h"
#include "StandardErrorCapture.h"

#include "core/logger/StandardErrorWriter.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/LoudspeakerImpl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define COSTLY_FILES_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define COSTLY_FILES_HEAP_HOOKS 1
#endif
#endif
#ifdef COSTLY_FILES_HEAP_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

using namespace velmora;
using namespace velmora::hardware;

// Each small file of the costly set is loaded beside a valid one, in a process of its own (the
// database loads once per process). The load must return, refuse the bad file with its line,
// still give the valid model, and leave the process holding little more memory than before.
namespace costly_files {

namespace fs = std::filesystem;

using test_support::filesDir;

constexpr std::uintmax_t sparseBytes = std::uintmax_t { 3 } << 30;
// The growth of the peak memory a row may cause. The valid file and the views the bad one
// may keep (64 MiB at most) fit well inside; what the files cost before they were bounded (the
// 3 GiB file read whole, 40 copies of a 6 MiB picture, thousands of 100 kB responses) does not.
constexpr long maxGainedKiB = 192 * 1024;
// Only against a hang: the slowest row takes a few seconds under the sanitizers.
constexpr auto hangGuard = std::chrono::minutes(2);

constexpr const char* corrupted = "' file format does not match or is corrupted.\n";

#ifdef COSTLY_FILES_HEAP_HOOKS
// Under the address sanitizer freed memory stays resident for a while (its quarantine), so the
// resident size tells how much was ever allocated, not how much was held at once. The live heap
// is counted instead, from the allocator's own hooks.
std::atomic<long long> liveBytes { 0 };
std::atomic<long long> peakBytes { 0 };

void onAllocate(const volatile void*, std::size_t size)
{
    const long long live = liveBytes += static_cast<long long>(size);
    long long peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live))
    {
    }
}

void onFree(const volatile void* pointer)
{
    liveBytes -= static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer)));
}

// Starts counting; returns the heap held now, in KiB.
long startPeak()
{
    liveBytes = static_cast<long long>(__sanitizer_get_current_allocated_bytes());
    peakBytes = liveBytes.load();
    __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree);
    return static_cast<long>(liveBytes / 1024);
}

long peakKiB()
{
    return static_cast<long>(peakBytes / 1024);
}
#else
// A field of /proc/self/status in KiB; -1 when it is not there.
long statusKiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Sets the peak resident size back to the current one, so that VmHWM tells what follows; returns
// the resident size.
long startPeak()
{
    const long now = statusKiB("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";
    return now;
}

long peakKiB()
{
    return statusKiB("VmHWM");
}
#endif

// The real standard error while standardErrorOf holds it, so that the hang guard can still speak.
int savedStandardError = -1;

// Runs action on a thread of its own and ends the process when it does not return in time: a
// hung reader cannot be stopped from outside.
void withinGuard(const std::string& row, const std::function<void()>& action)
{
    std::packaged_task<void()> task(action);
    auto done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(hangGuard) != std::future_status::ready)
    {
        if (savedStandardError >= 0)
            ::dup2(savedStandardError, STDERR_FILENO);
        std::fprintf(stderr, "%s: the load did not return\n", row.c_str());
        std::_Exit(2);
    }
    worker.join();
    done.get();
}

// The folder of one row: the row's file (or the 3 GiB file of zeros, made sparse) beside the
// valid file.
fs::path rowFolder(const std::string& row, const std::string& file)
{
    const fs::path folder = fs::temp_directory_path() / ("hwdb-costly-" + std::to_string(::getpid()) + "-" + row);
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path generated = fs::path(filesDir) / "costly";
    fs::create_symlink(generated / "valid.bsf", folder / "valid.bsf");
    if (file.empty())
    {
        std::ofstream(folder / "zeros.bsf").close();
        fs::resize_file(folder / "zeros.bsf", sparseBytes);
    }
    else
        fs::create_symlink(generated / file, folder / file);
    return folder;
}

std::shared_ptr<LoudspeakerImpl> loudspeaker(const std::string& name)
{
    return std::dynamic_pointer_cast<LoudspeakerImpl>(HardwareComponentFactory::instance().getLoudspeaker(name, true));
}

std::size_t presetCount(const std::shared_ptr<LoudspeakerImpl>& speaker)
{
    const auto active = speaker == nullptr ? nullptr : speaker->getElectroAcousticData("").lock();
    return active == nullptr ? 0 : active->getEQPresets(acoustics::FilterScope::Loudspeaker, "", false).size();
}

struct Row
{
    const char* name;
    const char* file; // in the costly set; empty for the sparse 3 GiB file
    // The line the bad file must cause, after the file's full path and a quote; none when empty.
    const char* line;
    // Loads the bad file's model fully (nothing for a file the scan refuses) and checks it.
    std::function<void()> loadAndCheck;
};

const Row rows[] = {
    { "entity-lower-case", "entity-main.bsf", corrupted, [] {} },
    { "entity-mixed-case", "entity-mixed.bsf", corrupted, [] {} },
    { "entity-in-beam-table", "entity-beams.bsf", "",
      [] {
          const auto speaker = loudspeaker("Entity-Beams");
          ASSERT_NE(speaker, nullptr);
          LoudspeakerImpl::SpeakerFields fields(*speaker);
          ASSERT_EQ(fields.shelfEQData.size(), 1u);
          EXPECT_EQ(fields.shelfEQData.begin()->second, nullptr) << "the table that declares entities is refused";
      } },
    { "one-picture-many-views", "many-views.bsf",
      "' component views hold more than 67108864 bytes; the views past the limit are not read.\n",
      [] {
          const auto component = HardwareComponentFactory::instance().getHardwareComponent("Many-Views", true);
          ASSERT_NE(component, nullptr);
          const auto views = std::dynamic_pointer_cast<HardwareComponentImpl>(component)->getComponentViewsPtr();
          ASSERT_NE(views, nullptr);
          EXPECT_EQ(views->size(), 10u) << "as many 6 MiB views as 64 MiB hold";
      } },
    { "no-zip-3-gib", "", corrupted, [] {} },
    { "presets-of-a-cut-transfer-function", "transfer-tail.bsf", "",
      [] { EXPECT_EQ(presetCount(loudspeaker("Tail-Presets")), 3000u); } },
    { "three-thousand-filters", "many-filters.bsf", "",
      [] { EXPECT_EQ(presetCount(loudspeaker("Many-Filters")), 3000u); } },
};

class CostlyFiles : public ::testing::TestWithParam<Row>
{
};

TEST_P(CostlyFiles, BadFileRefusedOrBoundedValidFileLoads)
{
    const Row& row = GetParam();
    test_support::runAlone([&] {
        const fs::path folder = rowFolder(row.name, row.file);
        const std::string badFile = (folder / (*row.file != 0 ? row.file : "zeros.bsf")).string();
        auto& factory = HardwareComponentFactory::instance();
        std::shared_ptr<LoudspeakerImpl> valid;
        const long before = startPeak();
        const std::string captured = test_support::standardErrorOf([&] {
            withinGuard(row.name, [&] {
                ASSERT_TRUE(factory.initialize(folder.string()));
                row.loadAndCheck();
                valid = loudspeaker("Calm-C");
            });
        }, &savedStandardError);
        const long gained = peakKiB() - before;
        fs::remove_all(folder);

        if (*row.line != 0)
            EXPECT_NE(captured.find("'" + badFile + row.line), std::string::npos) << captured;
        else
            EXPECT_EQ(captured.find(badFile), std::string::npos) << captured;
        ASSERT_NE(valid, nullptr) << "the valid file is kept";
        EXPECT_FALSE(valid->getElectroAcousticMap()->empty());
        EXPECT_EQ(valid->getComponentViewsPtr()->size(), 1u);
        EXPECT_LT(gained, maxGainedKiB) << "KiB the load added to the memory held at its peak";
    });
}

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, CostlyFiles, ::testing::ValuesIn(rows),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace costly_files
