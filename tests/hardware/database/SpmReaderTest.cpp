/*
 * Checks the SPM and BXF readers of HwcFileParser against a JSON manifest that gives, for each
 * entry of the generated archives, the expected outcome and the fields to compare. Each case reads
 * into a fresh Speaker whose placeholder face 99 and weight 123 show which state the reader left
 * untouched. Results are then compared field by field through expectDataSet and expectPolar.
 * Entries marked hostile are read in a child process, where the exit status, the peak memory over
 * an idle child's baseline and the wall time are checked.
 */
#include "core/zip/ZipFile.h"
#include "hardware/database/HwcFileParser.h"
#include "hardware/model/ElectroAcousticData.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/Polar.h"
#include "hardware/model/Transducer.h"
#include "hardware/model/Transformer.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include "GeneratedFiles.h"

#include "ChildProcess.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

using namespace velmora;
using test_support::filesDir;

namespace {

const juce::var& binaryManifest()
{
    // A function-local static, so the manifest is parsed on the first call only and every later
    // call returns the same var.
    static const juce::var manifest = test_support::manifest("binary");
    return manifest;
}

const juce::var& cases(const char* file)
{
    // Indexing a juce::var with a missing key gives a void var instead of throwing, so an unknown
    // file name shows up as a null getDynamicObject().
    return binaryManifest()["files"][file]["cases"];
}

// A loudspeaker as the full load hands it over: a data-set map, one face standing for the faces
// an earlier entry left, weight 123.
struct Speaker
{
    // The map is created here and installed in the constructor, so tests can inspect exactly what
    // the reader stored without going through the loudspeaker's accessors.
    std::shared_ptr<hardware::LoudspeakerImpl> impl = std::make_shared<hardware::LoudspeakerImpl>();
    std::shared_ptr<hardware::LoudspeakerImpl::DataSetMap> map = std::make_shared<hardware::LoudspeakerImpl::DataSetMap>();

    Speaker()
    {
        impl->setElectroAcousticMap(map);
        // Face 99 is a sentinel: where a case expects { 99 }, the reader must not have replaced
        // the faces.
        impl->setDXFFaces({ hardware::DXFFace(99, {}) });
        // A manifest weight that is void means the reader must leave this 123 in place.
        hardware::HardwareComponentImpl::FileFields(*impl).weight = 123.0;
    }

    std::vector<int> faceIds() const
    {
        std::vector<int> ids;
        for (const auto& face : impl->getDXFFaces())
            ids.push_back(face.id);
        return ids;
    }
};

// A var that is not an array gives an empty list.
std::vector<int> ids(const juce::var& list)
{
    std::vector<int> out;
    if (const auto* array = list.getArray())
        for (const auto& v : *array)
            out.push_back(static_cast<int>(v));
    return out;
}

std::uint32_t word(const juce::var& v)
{
    // Going through a 64-bit integer keeps values above INT32_MAX, e.g. 4294967295 ends as
    // 0xFFFFFFFF rather than being lost in an int conversion.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(static_cast<juce::int64>(v)));
}

void expectPolar(const measurement::Polar& polar, const juce::var& expect, const std::string& where)
{
    EXPECT_EQ(polar.getIndex(), word(expect["id"])) << where;
    EXPECT_EQ(polar.getName(), expect["name"].toString().toStdString()) << where;
    EXPECT_EQ(polar.getLabel(), expect["label"].toString().toStdString()) << where;
    EXPECT_DOUBLE_EQ(polar.getResolution(), static_cast<double>(expect["resolution"])) << where;
    EXPECT_EQ(polar.getPolarCount(), static_cast<int>(expect["n_theta"])) << where;
    EXPECT_EQ(polar.getAzimuthCount(), static_cast<int>(expect["n_phi"])) << where;
    EXPECT_EQ(polar.getMask().mask, word(expect["mask"])) << where;
    EXPECT_NEAR(polar.getBandFactor(), static_cast<double>(expect["scale"]), 1e-12) << where;
    for (const auto& sample : *expect["samples"].getArray())
    {
        const auto entry = polar.getEntry(static_cast<int>(sample["phi"]), static_cast<int>(sample["theta"]));
        const int band = static_cast<int>(sample["band"]);
        // An ASSERT in a void helper returns only from expectPolar, so the caller still checks the
        // remaining polars.
        ASSERT_EQ(entry.getGains().size(), 28u) << where;
        const double gain = sample["gain"];
        // The tolerance is relative with a tiny absolute floor, so a gain of 2.0 allows 2e-9 +
        // 1e-15 and a gain of 0.0 still compares. Times must match exactly.
        EXPECT_NEAR(entry.getGains()[band], gain, 1e-9 * std::abs(gain) + 1e-15) << where;
        EXPECT_DOUBLE_EQ(entry.getTimes()[band], static_cast<double>(sample["time"])) << where;
        EXPECT_EQ(entry.getMask().mask, word(expect["mask"])) << where;
    }
}

void expectDataSet(const Speaker& speaker, const juce::var& expect, const std::string& where)
{
    // For an empty data set the reader still stores one entry, keyed by the empty string with no
    // polars, transducers or transformers, and selects nothing as the default.
    if (static_cast<bool>(expect["empty_data_set"]))
    {
        ASSERT_EQ(speaker.map->size(), 1u) << where;
        const auto& [key, data] = *speaker.map->begin();
        EXPECT_EQ(key, "") << where;
        EXPECT_TRUE(data->polars.empty() && data->transducers.empty() && data->transformers.empty()) << where;
        EXPECT_TRUE(speaker.impl->getElectroAcousticData("").expired()) << where << ": nothing selected";
        return;
    }
    ASSERT_EQ(speaker.map->count("set"), 1u) << where;
    const auto data = speaker.map->at("set");
    EXPECT_EQ(speaker.impl->getElectroAcousticData("").lock(), data) << where << ": selected as default";

    const auto& transformers = *expect["transformers"].getArray();
    ASSERT_EQ(data->transformers.size(), static_cast<std::size_t>(transformers.size())) << where;
    // Transformers, polars and transducers are compared by position, so the reader must keep the
    // order the manifest lists.
    for (int i = 0; i < transformers.size(); ++i)
    {
        EXPECT_EQ(data->transformers[i]->getName(), transformers[i]["name"].toString().toStdString()) << where;
        EXPECT_EQ(data->transformers[i]->getLineVoltage(), static_cast<int>(transformers[i]["line_voltage"])) << where;
        EXPECT_EQ(data->transformers[i]->getIndex(), word(transformers[i]["index"])) << where;
    }
    const auto& polars = *expect["polars"].getArray();
    ASSERT_EQ(data->polars.size(), static_cast<std::size_t>(polars.size())) << where;
    for (int i = 0; i < polars.size(); ++i)
        expectPolar(*data->polars[i], polars[i], where);
    const auto& transducers = *expect["transducers"].getArray();
    ASSERT_EQ(data->transducers.size(), static_cast<std::size_t>(transducers.size())) << where;
    for (int i = 0; i < transducers.size(); ++i)
    {
        const auto& t = data->transducers[i];
        const auto& e = transducers[i];
        EXPECT_EQ(t->getName(), e["name"].toString().toStdString()) << where;
        EXPECT_EQ(t->getIndex(), word(e["sequence"])) << where;
        EXPECT_EQ(t->getTransformerIndex(), static_cast<int>(e["transformer_index"])) << where;
        EXPECT_EQ(t->getPolarIndex(), static_cast<int>(e["polar_id"])) << where;
        // A linked transducer has both its polar and its parent set. An unlinked one has neither.
        const bool linked = e["linked"];
        EXPECT_EQ(t->getPolar() != nullptr, linked) << where << " " << t->getName();
        EXPECT_EQ(t->getParent() != nullptr, linked) << where << " " << t->getName();
    }
}

TEST(SpmReader, EveryGeneratedCaseReadsAsTheManifestSays)
{
    auto* all = cases("spm-cases.bsf").getDynamicObject();
    ASSERT_NE(all, nullptr);
    ZipFile archive(filesDir + "/binary/spm-cases.bsf");
    int checked = 0;
    for (const auto& property : all->getProperties())
    {
        const std::string entry = property.name.toString().toStdString();
        const juce::var& expect = property.value;
        const std::string outcome = expect["outcome"].toString().toStdString();
        // Bounded cases may not finish cleanly in-process, so only the child-process test reads
        // them.
        if (outcome == "bounded")
            continue; // the child-process test below
        Speaker speaker;
        auto stream = archive.createStreamForEntry(entry);
        ASSERT_NE(stream, nullptr) << entry;
        if (outcome == "polar-error")
        {
            try
            {
                // The return value is not used because this call is expected to throw. Reaching
                // the next line fails the case.
                HwcFileParser::readSPM(std::move(stream), "set", true, speaker.impl.get());
                ADD_FAILURE() << entry << ": no error";
            }
            catch (const std::invalid_argument& error)
            {
                EXPECT_STREQ(error.what(), "Invalid arguments Polar::ctor") << entry;
            }
            // After the exception, the map must still be empty and the sentinel face must remain,
            // so nothing of the entry was kept.
            EXPECT_TRUE(speaker.map->empty()) << entry;
            EXPECT_EQ(speaker.faceIds(), std::vector<int> { 99 }) << entry << ": outline not read";
            ++checked;
            continue;
        }
        const bool read = HwcFileParser::readSPM(std::move(stream), "set", true, speaker.impl.get());
        if (outcome == "refused")
        {
            EXPECT_FALSE(read) << entry;
            // A refused entry returns false and adds no data set to the map.
            EXPECT_TRUE(speaker.map->empty()) << entry;
            ++checked;
            continue;
        }
        ASSERT_TRUE(read) << entry;
        // Fields are checked only where the manifest lists them, and the description only
        // alongside a name.
        if (expect.hasProperty("name"))
        {
            EXPECT_EQ(speaker.impl->getName(), expect["name"].toString().toStdString()) << entry;
            if (expect.hasProperty("description"))
                EXPECT_EQ(speaker.impl->getDescription(), expect["description"].toString().toStdString()) << entry;
        }
        if (expect.hasProperty("weight"))
        {
            const double weight = expect["weight"].isVoid() ? 123.0 : static_cast<double>(expect["weight"]);
            EXPECT_DOUBLE_EQ(speaker.impl->getWeight(), weight) << entry;
        }
        if (expect.hasProperty("faces"))
            EXPECT_EQ(speaker.faceIds(), ids(expect["faces"])) << entry;
        if (expect.hasProperty("empty_data_set"))
            expectDataSet(speaker, expect, entry);
        ++checked;
    }
    // The count guards against a manifest that silently lost most of its cases.
    EXPECT_GT(checked, 30);
}

TEST(SpmReader, NullArgumentsAndRepeatedNamesChangeNothing)
{
    ZipFile archive(filesDir + "/binary/spm-cases.bsf");
    Speaker speaker;
    // A null stream and a null loudspeaker each return false and leave the map untouched.
    EXPECT_FALSE(HwcFileParser::readSPM(nullptr, "set", true, speaker.impl.get()));
    EXPECT_FALSE(HwcFileParser::readSPM(archive.createStreamForEntry("spm/v7.spm"), "set", true, nullptr));
    EXPECT_TRUE(speaker.map->empty());

    // The second entry of a name is dropped, and the name the loudspeaker had stays.
    ASSERT_TRUE(HwcFileParser::readSPM(archive.createStreamForEntry("spm/v7.spm"), "set", false, speaker.impl.get()));
    const auto first = speaker.map->at("set");
    // The second read under the same name "set" still returns true, but the map keeps its first
    // data set.
    ASSERT_TRUE(HwcFileParser::readSPM(archive.createStreamForEntry("spm/v5-delay1.spm"), "set", true,
                                       speaker.impl.get()));
    EXPECT_EQ(speaker.map->size(), 1u);
    EXPECT_EQ(speaker.map->at("set"), first);
    EXPECT_EQ(speaker.impl->getElectroAcousticData("").lock(), first);
    EXPECT_EQ(speaker.impl->getName(), "v7");
    // The first band's time stays 0.0, so nothing from the second entry was merged into the first
    // data set.
    EXPECT_EQ(first->polars.at(0)->getEntry(0, 0).getTimes()[0], 0.0);
}

TEST(BxfReader, EveryGeneratedBlockGivesTheManifestsFaces)
{
    ZipFile archive(filesDir + "/binary/bxf-cases.bsf");
    int checked = 0;
    for (const auto& property : cases("bxf-cases.bsf").getDynamicObject()->getProperties())
    {
        const std::string entry = property.name.toString().toStdString();
        Speaker speaker;
        auto stream = archive.createStreamForEntry(entry);
        ASSERT_NE(stream, nullptr) << entry;
        // The stream is passed as an lvalue unique_ptr, and the same call is made below with a
        // null one.
        HwcFileParser::readBXF(stream, speaker.impl.get());
        const bool keeps = property.value["keeps_previous_faces"];
        // When the manifest says the block keeps previous faces, only the sentinel may remain.
        EXPECT_EQ(speaker.faceIds(), keeps ? std::vector<int> { 99 } : ids(property.value["faces"])) << entry;
        ++checked;
    }
    EXPECT_EQ(checked, 9);

    std::unique_ptr<ZipFile::ZipStream> none;
    Speaker speaker;
    HwcFileParser::readBXF(none, speaker.impl.get());
    EXPECT_EQ(speaker.faceIds(), std::vector<int> { 99 });
}

TEST(SpmReader, FieldReadersOnANullStreamReadNothing)
{
    std::unique_ptr<ZipFile::ZipStream> none;
    // Each field reader given a null stream returns an empty or zero value instead of failing.
    EXPECT_EQ(readString(none), "");
    EXPECT_EQ(readVec3(none).x, 0.0);
    EXPECT_EQ(readCube(none).max.z, 0.0);
}

using velmora::test_support::inChild;

TEST(SpmReader, HostileEntriesAreRefusedOrReadInBoundedMemoryAndTime)
{
    // An idle child's peak memory is the baseline that each hostile read is measured against.
    const auto [baseStatus, baseline] = inChild([] { return 0; });
    ASSERT_EQ(baseStatus, 0);
    struct Case
    {
        std::string file, entry, outcome;
    };
    std::vector<Case> hostile;
    for (const auto& property : cases("spm-cases.bsf").getDynamicObject()->getProperties())
        if (property.name.toString().contains("hostile"))
            hostile.push_back({ "spm-cases.bsf", property.name.toString().toStdString(),
                                property.value["outcome"].toString().toStdString() });
    for (const auto& property : cases("spm-overstated.bsf").getDynamicObject()->getProperties())
        hostile.push_back({ "spm-overstated.bsf", property.name.toString().toStdString(),
                            property.value["outcome"].toString().toStdString() });
    ASSERT_GE(hostile.size(), 9u);

    for (const auto& c : hostile)
    {
        const std::string path = filesDir + "/binary/" + c.file;
        const auto started = std::chrono::steady_clock::now();
        // Inside the child, the exit code carries the verdict: 0 is a pass, 1 is a wrong outcome
        // and 2 is a missing entry (allowed only for bounded cases).
        const auto [status, peak] = inChild([&] {
            ZipFile archive(path);
            auto stream = archive.createStreamForEntry(c.entry);
            if (stream == nullptr)
                return c.outcome == "bounded" ? 0 : 2;
            Speaker speaker;
            const bool read = HwcFileParser::readSPM(std::move(stream), "set", true, speaker.impl.get());
            if (c.outcome == "refused")
                return read ? 1 : 0;
            if (c.outcome == "ok")
                return read ? 0 : 1;
            // For bounded cases any result is accepted. Only exiting normally within the memory
            // and time limits counts.
            return 0;
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // A status above 128 is reported as a signal ending the child, e.g. from a crash or a
        // memory kill.
        EXPECT_EQ(status, 0) << c.entry << " (" << c.outcome << ")" << (status > 128 ? " ended by a signal" : "");
        // The peak is in KiB, so a read may use at most 16 MiB above the idle child.
        EXPECT_LT(peak - baseline, 16 * 1024) << c.entry << ": peak " << peak << " KiB, baseline " << baseline;
        // The time is measured around the whole child, including its start-up, and must stay under
        // five seconds.
        EXPECT_LT(seconds, 5.0) << c.entry;
    }
}

} // namespace
