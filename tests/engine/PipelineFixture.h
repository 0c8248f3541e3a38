/*
 * Sets up each test so the engine calculates through a PipelineView whose sources are
 * SetArrivalSource doubles, so a test can choose the clusters, pool size and job queue the
 * pipeline sees. SetUp puts the view in place after the base fixture has built the engine, and
 * TearDown empties the view's queue before the base teardown runs. The helpers then cover a test's
 * usual order: add field point sets and doubled clusters, start a calculation for a measurement
 * id, and read back its DataSet or count logged events.
 */
#pragma once

// An engine that calculates through a view whose sources are doubles of clusters.

#include "CalculationFixture.h"
#include "PipelineDoubles.h"

#include "engine/DataSet.h"
#include "engine/FieldPointsData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

using Vec = math::Vector3T<double>;

// The engine calculates through a view whose sources are doubles of clusters.
class PipelineTest : public CalculationTest
{
protected:
    void SetUp() override
    {
        CalculationTest::SetUp();
        // The view keeps the calc model the engine has at construction as its real model, so it is
        // built before setCalcModel installs it.
        view = std::make_shared<PipelineView>(*engine);
        engine->setCalcModel(view);
    }
    void TearDown() override
    {
        // Only a Manual queue holds waiting jobs; in Engine and Inline mode nothing waits and this
        // returns at once.
        view->runAll();
        CalculationTest::TearDown();
    }

    uint64_t addPoints(const std::vector<Vec>& positions)
    {
        auto set = std::make_shared<simulation::FieldPoints>();
        for (const Vec& p : positions)
            set->emplace_back(p.x, p.y, p.z);
        // The uid is read before returning so the test still gets an id when AddFieldPoints fails;
        // the EXPECT only records that failure.
        const uint64_t uid = set->getUid();
        EXPECT_TRUE(engine->AddFieldPoints(uid, set));
        return uid;
    }

    uint64_t linePoints(std::size_t n, double spacing = 1.0)
    {
        std::vector<Vec> positions;
        // With n = 3 and spacing 1 the points are x = 1, 2, 3, all at y = 0 and z = 1.2.
        for (std::size_t i = 0; i < n; ++i)
            positions.push_back({ 1.0 + spacing * static_cast<double>(i), 0.0, 1.2 });
        return addPoints(positions);
    }

    std::shared_ptr<SetArrivalSource> addSource(std::vector<double> magnitudes = { 1.0 })
    {
        // The double takes a uid from CreateCluster, so its id is one the engine has issued.
        auto source = std::make_shared<SetArrivalSource>(engine->CreateCluster(), std::move(magnitudes));
        // getSources returns a copy, so the list is extended and set back as a whole.
        auto all = view->getSources();
        all.push_back(source);
        view->setSources(all);
        return source;
    }

    void calculate(uint64_t id, bool wait = true)
    {
        std::vector<uint64_t> start{ id };
        engine->Calculate(wait, &start, nullptr);
    }

    std::shared_ptr<measurement::DataSet> dataOf(uint64_t id, uint64_t field)
    {
        const auto record = engine->GetData(id, field);
        // Null when the engine holds no record for that measurement and field set.
        return record ? record->getDataSet() : nullptr;
    }

    std::size_t eventCount(const std::string& event) const
    {
        const auto events = log.events();
        // Counts only exact matches among the events the log has recorded.
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }

    std::shared_ptr<PipelineView> view;
};

// Broadband power level (dB, unreferenced) of every point, with its id.
inline measurement::DataSet::PointLevels broadband(measurement::DataSet& data)
{
    measurement::DataSet::PointLevels out;
    data.GetSPL(out, acoustics::Bandwidth::AllBands, {}, "", "", false);
    return out;
}

} // namespace velmora::testing
