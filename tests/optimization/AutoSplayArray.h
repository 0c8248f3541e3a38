#pragma once

// Arrays of the generated "auto-splay" cabinet for the acoustic optimiser's tests, and a level
// probe that answers with an analytic field instead of the engine.

#include "cluster/model/LoudspeakerCluster.h"
#include "cluster/model/LoudspeakerClusterImpl.h"
#include "hardware/database/HardwareComponentFactory.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "optimization/AcousticOptimizer.h"
#include "optimization/NFCUtils.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

inline const std::string autoSplayCabinet = "Auto-LA";

// The factory reads the generated set once per process; presets need a live full instance.
inline bool loadAutoSplayFiles()
{
    return hardware::HardwareComponentFactory::instance().initialize(std::string(HWDB_FILES_DIR) + "/auto-splay");
}

inline std::shared_ptr<hardware::LoudspeakerImpl> makeAutoSplayCabinet()
{
    return std::dynamic_pointer_cast<hardware::LoudspeakerImpl>(
        hardware::HardwareComponentFactory::instance().getLoudspeaker(autoSplayCabinet, true));
}

inline std::shared_ptr<model::LoudspeakerClusterImpl> makeAutoSplayArray(std::size_t cabinets)
{
    auto cluster = std::dynamic_pointer_cast<model::LoudspeakerClusterImpl>(model::LoudspeakerCluster::create());
    for (std::size_t i = 0; i < cabinets; ++i)
        cluster->addChild(makeAutoSplayCabinet());
    return cluster;
}

inline std::vector<std::shared_ptr<hardware::LoudspeakerImpl>> cabinetsOf(const model::LoudspeakerClusterImpl& cluster)
{
    const auto children = cluster.getChildren<hardware::LoudspeakerImpl>();
    return { children.begin(), children.end() };
}

// Probe points on the floor in front of the arrays, s growing with the distance.
inline std::vector<optimization::AutoSplayFieldpoint> floorPoints(std::size_t count, double first = 4.0,
                                                                  double spacing = 1.0)
{
    std::vector<optimization::AutoSplayFieldpoint> points(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const double x = first + spacing * static_cast<double>(i);
        points[i].position = { x, 0.0, 0.0 };
        points[i].id = 7000 + i;
        points[i].s = x;
        points[i].xz = { x, 0.0 };
    }
    return points;
}

// The level probe of the tests. Every cabinet j of a listed cluster radiates from the cluster's
// location lowered by 0.3 m per cabinet: 100 - 20 log10 r dB plus the effect of its near-field
// correction (by default the correction's value in dB); the cabinets are summed by power. Silent:
// answers nothing, as a cancelled calculation does.
class AnalyticField
{
public:
    void add(const std::shared_ptr<model::LoudspeakerClusterImpl>& cluster) { clusters[cluster->getUid()] = cluster; }

    optimization::AcousticOptimizer::LevelProbe probe()
    {
        return [this](std::vector<uint64_t> ids, std::vector<optimization::AutoSplayFieldpoint>& points) {
            ++calls;
            askedIds.push_back(ids);
            if (silent)
                return;
            for (auto& point : points)
                point.level = levelAt(ids, point.position);
        };
    }

    double levelAt(const std::vector<uint64_t>& ids, const math::Vector3T<double>& p)
    {
        double power = 0.0;
        for (const uint64_t id : ids)
        {
            const auto found = clusters.find(id);
            if (found == clusters.end())
                continue;
            const auto origin = found->second->getLocation();
            const auto speakers = cabinetsOf(*found->second);
            for (std::size_t j = 0; j < speakers.size(); ++j)
            {
                const double nfc = std::stod(optimization::NFCUtils::getCurrentNFC(speakers[j]));
                seenNFCs.push_back(nfc);
                const double z = origin.z - 0.3 * static_cast<double>(j);
                const double r = std::hypot(p.x - origin.x, p.y - origin.y, p.z - z);
                power += std::pow(10.0, (100.0 - 20.0 * std::log10(r) + nfcEffect(nfc)) / 10.0);
            }
        }
        return 10.0 * std::log10(power);
    }

    std::map<uint64_t, std::shared_ptr<model::LoudspeakerClusterImpl>> clusters;
    std::function<double(double)> nfcEffect = [](double nfc) { return nfc; };
    bool silent = false;
    int calls = 0;
    std::vector<std::vector<uint64_t>> askedIds;
    std::vector<double> seenNFCs; // every cabinet's correction at every probe, in order
};

} // namespace velmora::testing
