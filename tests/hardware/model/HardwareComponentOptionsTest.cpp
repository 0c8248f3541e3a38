/*
 * Tests how HardwareComponentImpl works with its option manager: which option is active by
 * default, how activating one updates the component and announces the change, which activations
 * are refused, and how options are looked up, cleared and carried over by a clone. Each Fixture
 * builds the option tree name/hardware/spmfile with leaves a, b and plain, links the root into the
 * process-wide OptionCatalogue, and then hands it to the component's option manager.
 * ScriptedOption lets each test decide whether activation is allowed and what the update reports,
 * and it counts the updates.
 */
#include "ChangeRecorder.h"
#include "builder/ComponentBuilder.h"

#include "hardware/model/HardwareComponentImpl.h"
#include "options/tree/IHardwareUpdatableOption.h"
#include "options/tree/OptionCatalogue.h"
#include "options/tree/ParsableOption.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace velmora::hardware {
namespace {

using data::options::Option;
using testing::ChangeRecorder;

// An option whose answers the test sets, counting the updates it was asked for.
struct ScriptedOption : data::options::ParsableOption, data::options::IHardwareUpdatableOption
{
    // ParseOption and AddToPropertyTable do nothing; only the updatable-option side is scripted.
    explicit ScriptedOption(const juce::String& name) : ParsableOption(name, "scripted", false, "", false) {}
    bool ParseOption(const juce::XmlElement*) override { return true; }
    void AddToPropertyTable(data::PropertyTable&) override {}
    // Counts each call and remembers the component. Only a successful update writes tag into
    // aspect, so a failed one leaves the caller's aspect as it was.
    bool UpdateHardwareComponent(std::shared_ptr<HardwareComponent> component, std::uint64_t& aspect) override
    {
        ++updates;
        lastComponent = component.get();
        if (updateResult)
            aspect = tag;
        return updateResult;
    }
    bool CanSetAsActiveOption(std::shared_ptr<HardwareComponent>) const override { return canSet; }

    // Set by the tests: canSet gates activation, updateResult is what the update returns, and tag
    // is the aspect it reports.
    bool canSet = true;
    bool updateResult = true;
    std::uint64_t tag = ASPECT_COMPONENT_CHANGED;
    int updates = 0;
    const HardwareComponent* lastComponent = nullptr;
};

// comp/hardware/spmfile/{a (default), b} of scripted options, installed as the reader does.
struct Fixture
{
    std::shared_ptr<HardwareComponentImpl> component;
    std::shared_ptr<ScriptedOption> a = std::make_shared<ScriptedOption>("a");
    std::shared_ptr<ScriptedOption> b = std::make_shared<ScriptedOption>("b");
    Option::Ptr plain = std::make_shared<Option>("plain", "", false, "", false);

    Fixture()
    {
        // The counter gives each fixture a different root name, since every fixture links its root
        // into the same catalogue singleton.
        static std::atomic<int> counter { 0 };
        const juce::String name = "componentoptions" + juce::String(++counter);
        component = testing::ComponentBuilder(ComponentType::linearray, name.toStdString()).build();
        auto root = std::make_shared<Option>(name, "", false, "", false);
        auto group = std::make_shared<Option>("hardware", "", false, "", false);
        // The spmfile group names a as its default.
        auto type = std::make_shared<Option>("spmfile", "spmfile", false, "a", false);
        type->AddOption(a);
        type->AddOption(b);
        // plain is an ordinary Option rather than an updatable one, so it can be found but not
        // activated.
        type->AddOption(plain);
        group->AddOption(type);
        root->AddOption(group);
        data::options::OptionCatalogue::Instance().LinkComponentRoot(root);
        component->getOptionManager().SetRootOption(root);
    }
};

TEST(ComponentOptions, DefaultsAreRecordedNotApplied)
{
    Fixture f;
    // The default a is recorded as active, but its update is never called.
    EXPECT_EQ(f.component->getActiveOption("hardware/spmfile"), f.a);
    EXPECT_EQ(f.a->updates, 0);
    EXPECT_TRUE(f.component->hasOption("hardware/spmfile/b"));
}

TEST(ComponentOptions, ActivationAppliesAndAnnouncesWithTheManagerAsSource)
{
    Fixture f;
    ChangeRecorder recorder;
    f.component->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    // b's update runs once against this very component. One component-changed message follows,
    // sent by the option manager rather than by the component, and the short path "spmfile" then
    // finds b.
    EXPECT_TRUE(f.component->setActiveOption(f.b));
    EXPECT_EQ(f.b->updates, 1);
    EXPECT_EQ(f.b->lastComponent, f.component.get());
    ASSERT_EQ(recorder.count(ASPECT_COMPONENT_CHANGED), 1u);
    EXPECT_EQ(recorder.messages()[0].source, static_cast<const IChangeSubject*>(&f.component->getOptionManager()));
    EXPECT_EQ(f.component->getActiveOption("spmfile"), f.b);
    f.component->RemoveListener(&recorder);
}

TEST(ComponentOptions, RefusalsChangeNothing)
{
    Fixture f;
    // Three refusals: the option declines, the option is not updatable, or there is no option.
    // None of them runs an update or moves the active option off a.
    f.b->canSet = false;
    EXPECT_FALSE(f.component->setActiveOption(f.b));
    EXPECT_FALSE(f.component->setActiveOption(f.plain)) << "not an updatable option";
    EXPECT_FALSE(f.component->setActiveOption(nullptr));
    EXPECT_EQ(f.component->getActiveOption("spmfile"), f.a);
    EXPECT_EQ(f.b->updates, 0);
}

TEST(ComponentOptions, AnUpdateAnsweringFalseLeavesTheOptionActiveWithoutMessage)
{
    Fixture f;
    ChangeRecorder recorder;
    f.component->AddListener(&recorder, ChangeAspect::DefaultChangeAspect());
    // An update that answers false still makes b active, but no change message is sent.
    f.b->updateResult = false;
    EXPECT_TRUE(f.component->setActiveOption(f.b));
    EXPECT_EQ(f.component->getActiveOption("spmfile"), f.b);
    EXPECT_TRUE(recorder.messages().empty());
    f.component->RemoveListener(&recorder);
}

TEST(ComponentOptions, LookupsAndClearing)
{
    Fixture f;
    EXPECT_EQ(f.component->getOption("hardware/spmfile/b"), f.b);
    // Without a predicate, getOptions lists the three direct children of spmfile.
    EXPECT_EQ(f.component->getOptions("hardware/spmfile").size(), 3u);
    const auto always = [](const Option::Ptr&) { return true; };
    // With a predicate and true the start node itself is not matched: from spmfile the first match
    // is a, and from hardware there are four, spmfile plus its three leaves.
    EXPECT_EQ(f.component->getOption("hardware/spmfile", always, true), f.a);
    EXPECT_EQ(f.component->getOptions("hardware", always, true).size(), 4u);
    const auto validLeaves = f.component->getOptions("hardware/spmfile", &Option::IsValidLeafOption, true);
    // plain also counts as a valid leaf, which makes three.
    EXPECT_EQ(validLeaves.size(), 3u);
    EXPECT_EQ(f.component->getOption("hardware", &Option::IsValidLeafOption, true), f.a);
    EXPECT_EQ(f.component->getActiveOptions().size(), 1u);
    // The lookups treat case differently: getActiveOptions("SPMFILE") finds nothing,
    // getActiveOption("SPMFILE") still finds a, and clearActiveOption needs the exact path.
    EXPECT_TRUE(f.component->getActiveOptions("SPMFILE").empty());
    EXPECT_EQ(f.component->getActiveOption("SPMFILE"), f.a);
    EXPECT_FALSE(f.component->clearActiveOption("HARDWARE/SPMFILE"));
    EXPECT_TRUE(f.component->clearActiveOption("hardware/spmfile"));
    EXPECT_TRUE(f.component->getActiveOptions().empty());
}

TEST(ComponentOptions, ACopySharesTheActiveOptionsAndListensToItsManager)
{
    Fixture f;
    // The clone starts with the same option object active and listens to its own manager, not the
    // source's; activating b on the copy leaves the source on a.
    std::shared_ptr<HardwareComponentImpl> copy(f.component->clone(false));
    EXPECT_EQ(copy->getActiveOption("spmfile"), f.a);
    EXPECT_TRUE(copy->getOptionManager().HasListener(copy.get()));
    EXPECT_FALSE(f.component->getOptionManager().HasListener(copy.get()));
    EXPECT_TRUE(copy->setActiveOption(f.b));
    EXPECT_EQ(copy->getActiveOption("spmfile"), f.b);
    EXPECT_EQ(f.component->getActiveOption("spmfile"), f.a);
    // The templated lookup returns the active option as the requested type, and nullptr for a path
    // that has no active option.
    EXPECT_EQ(copy->getActiveOption<ScriptedOption>("hardware/spmfile"), f.b);
    EXPECT_EQ(copy->getActiveOption<data::options::ParsableOption>("cluster"), nullptr);
}

} // namespace
} // namespace velmora::hardware
