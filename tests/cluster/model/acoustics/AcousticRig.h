#pragma once

// A cluster with loudspeakers that radiate: each loudspeaker gets a data set of transformers
// (amp channels) driving one driver each, all sharing one balloon.
//
//   AcousticRig rig;                                  // a cluster under a system at 0 dBu
//   auto speaker = rig.add(flatPolar(), { { "HF", 0 } });

#include "cluster/model/LoudspeakerClusterImpl.h"
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/ClusterSystemImpl.h"
#include "hardware/model/ElectroAcousticData.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/Polar.h"
#include "hardware/model/Transducer.h"
#include "hardware/model/Transformer.h"
#include "tests/hardware/model/ElectroAcousticBuilders.h"
#include "tests/hardware/model/builder/SpeakerBuilder.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

// A balloon of gain 1 and time 0 in every direction and band (on-axis level 1 Pa).
inline std::shared_ptr<measurement::Polar> flatPolar()
{
    auto polar = std::make_shared<measurement::Polar>(0, resolutionOf(10.0f));
    polar->setBandBlock(1, MemoryBlock<double>(std::vector<double>(28, -20.0 * std::log10(2e-5))));
    const std::size_t values = static_cast<std::size_t>(polar->getAzimuthCount()) * polar->getPolarCount() * 28;
    polar->setBalloon(std::vector<double>(values, 0.0), {});
    return polar;
}

struct DriverSpec
{
    std::string channel;       // the transformer's (and amp channel's) name
    uint32_t channelIndex = 0; // its index
    math::Vector3T<double> at; // in the loudspeaker's frame
    Orientation turn;
    double level = 1.0;
    std::string name; // the driver's name; the channel's name when empty
};

// Gives the loudspeaker a current data set "Set" that holds the drivers; drivers of one channel
// index share its transformer.
inline void giveDrivers(hardware::LoudspeakerImpl& result, std::shared_ptr<measurement::Polar> polar, const std::vector<DriverSpec>& drivers)
{
    std::vector<std::shared_ptr<hardware::Transformer>> transformers;
    std::vector<std::shared_ptr<hardware::Transducer>> transducers;
    uint32_t driverIndex = 0;
    for (const auto& spec : drivers) {
        bool known = false;
        for (const auto& t : transformers)
            known = known || t->getIndex() == spec.channelIndex;
        if (!known)
            transformers.push_back(std::make_shared<hardware::Transformer>(spec.channel, spec.channelIndex, 70));
        auto d = driver(driverIndex++, 0, static_cast<int32_t>(spec.channelIndex));
        d->setName(spec.name.empty() ? spec.channel : spec.name);
        d->setGain(spec.level);
        d->setLocation(spec.at);
        d->setOrientation(spec.turn);
        transducers.push_back(std::move(d));
    }
    auto map = std::make_shared<hardware::LoudspeakerImpl::DataSetMap>();
    (*map)["Set"] = std::make_shared<acoustics::ElectroAcousticData>("Set", std::vector<std::shared_ptr<measurement::Polar>>{ std::move(polar) },
                                                                     transducers, transformers);
    result.setElectroAcousticMap(map);
    result.setElectroAcousticData("Set");
}

inline std::shared_ptr<hardware::LoudspeakerImpl> acousticSpeaker(const std::string& model, std::shared_ptr<measurement::Polar> polar,
                                                                   const std::vector<DriverSpec>& drivers)
{
    auto result = speaker(model);
    giveDrivers(*result, std::move(polar), drivers);
    return result;
}

inline void setExcessPhase(hardware::LoudspeakerImpl& speaker, int64_t start, int64_t stop, const std::string& name)
{
    hardware::LoudspeakerImpl::SpeakerFields fields(speaker);
    fields.excessPhaseParams = { start, stop, name };
}

inline std::shared_ptr<std::atomic<bool>> running()
{
    return std::make_shared<std::atomic<bool>>(false);
}

// A cluster, under a system at 0 dBu unless told otherwise.
struct AcousticRig
{
    explicit AcousticRig(bool underSystem = true)
    {
        system->setDriveLeveldBu(0.0);
        if (underSystem)
            system->addChild(cluster);
    }

    std::shared_ptr<hardware::LoudspeakerImpl> add(std::shared_ptr<measurement::Polar> polar, const std::vector<DriverSpec>& drivers,
                                                   const std::string& model = "LA")
    {
        auto s = acousticSpeaker(model, std::move(polar), drivers);
        cluster->addChild(s);
        return s;
    }

    model::LoudspeakerClusterImpl::ArrivalSlots at(const std::vector<simulation::FieldPoint>& points) const
    {
        return cluster->getArrivals(points, running());
    }

    const std::shared_ptr<model::ClusterSystemImpl> system = std::make_shared<model::ClusterSystemImpl>();
    const std::shared_ptr<model::LoudspeakerClusterImpl> cluster = std::make_shared<model::LoudspeakerClusterImpl>();
};

inline simulation::FieldPoint point(double x, double y, double z)
{
    return simulation::FieldPoint(x, y, z, 0);
}

} // namespace velmora::testing
