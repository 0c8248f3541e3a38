/*
 * Runs a component's option tree under concurrent use. A writer switches the cluster configuration
 * and a dependent assembly option, while the main thread keeps reading until the writer sets done.
 * The reads add into seen only so that they have an effect. After join, the test checks that every
 * configuration switch was accepted and that the final round left flown active.
 */
#include "OptionTreeFromXml.h"

#include "options/OptionFactory.h"

#include "tests/hardware/model/builder/ComponentBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmora::data::options {
namespace {

// One thread switches a component's options (configuration, and an assembly that depends on it)
// while another lists them, tests their validity and reads their dependency texts.
TEST(OptionConcurrency, ActivatingWhileOthersListAndValidate)
{
    auto component = testing::ComponentBuilder(hardware::ComponentType::linearray, "OptionConcurrencyBox").build();
    // The default is flown, and each assembly row depends on its matching configuration being
    // active.
    ASSERT_TRUE(testing::installOptions(*component, R"(<Options><OptionGroup name="cluster">
        <OptionGroup name="clusterconfig" datatype="clusterconfig" default="flown">
          <Option name="flown"/><Option name="ground"/></OptionGroup>
        <OptionGroup name="assemblyorientation" datatype="assemblyorientation">
          <Option name="flownrow"><Dependencies><Dependency>
            <Option path="cluster/clusterconfig" name="flown"/></Dependency></Dependencies></Option>
          <Option name="groundrow"><Dependencies><Dependency>
            <Option path="cluster/clusterconfig" name="ground"/></Dependency></Dependencies></Option>
        </OptionGroup></OptionGroup></Options>)"));
    const auto flown = component->getOption("cluster/clusterconfig/flown");
    const auto ground = component->getOption("cluster/clusterconfig/ground");
    const auto flownRow = component->getOption("cluster/assemblyorientation/flownrow");
    const auto groundRow = component->getOption("cluster/assemblyorientation/groundrow");
    ASSERT_TRUE(flown && ground && flownRow && groundRow);

    std::atomic<bool> done { false };
    std::atomic<int> activated { 0 };
    std::thread writer([&] {
        for (int round = 0; round < 300; ++round) {
            const bool even = round % 2 == 0;
            // Even rounds choose ground and odd rounds choose flown. Reaching 300 means every
            // switch was accepted, including the very first one away from the default.
            activated += component->setActiveOption(even ? ground : flown) ? 1 : 0;
            // Activates the row whose dependency was just met, then clears the assembly group, so
            // every round ends with no assembly option active.
            component->setActiveOption(even ? groundRow : flownRow);
            component->clearActiveOption("cluster/assemblyorientation");
        }
        done = true;
    });
    std::size_t seen = 0;
    while (!done) {
        for (const auto& option : component->getActiveOptions())
            seen += option->getName().length();
        seen += component->getOptions("cluster", &Option::IsValidLeafOption, true).size();
        seen += flownRow->GetDependencyListString().size();
        seen += component->getActiveOption("clusterconfig") ? 1 : 0;
        seen += component->hasOption("cluster/assemblyorientation/groundrow") ? 1 : 0;
    }
    writer.join();
    EXPECT_EQ(activated.load(), 300);
    EXPECT_GT(seen, 0u);
    // Round 299 is odd, so flown must be the active configuration at the end.
    EXPECT_EQ(component->getActiveOption("clusterconfig"), flown);
}

} // namespace
} // namespace velmora::data::options
