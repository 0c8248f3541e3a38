#pragma once

#include "core/ChangeAspect.h"
#include "core/ChangeSelfBroadcaster.h"
#include "core/IChangeListener.h"
#include "core/Lock.h"
#include "hardware/model/BeamAlgorithm.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora::hardware {
class LoudspeakerImpl;
}

namespace velmora::acoustics {

// Sent by a beam whose steering changed; a cluster recomputes its beam EQs on each of the three.
constexpr uint64_t ASPECT_BEAM_STEER = changeTag("bstr");
constexpr uint64_t ASPECT_BEAM_STEER_SHAPE = changeTag("bsts");
constexpr uint64_t ASPECT_BEAM_STEER_TRANSDUCERS = changeTag("bstt");

// One transducer of a beam: the cluster reads its delay (seconds), gain (linear; 0 stands for
// 1), amp-channel number within the loudspeaker and the loudspeaker's position among the
// cluster's children.
struct BeamTransducerInfo
{
    double delay = 0.0;
    double gain = 0.0;
    uint64_t channel = 0;
    uint64_t module = 0;
};

// What steers a beam. A cluster reads its value before it lists the beam's loudspeakers again
// and hands the value back afterwards.
class BeamSteeringSource
{
public:
    virtual ~BeamSteeringSource() = default;
    virtual double getSteeringValue() const = 0;
    virtual void setSteeringValue(const double& value) = 0;
};

// A steered beam as a cluster keeps it: the loudspeakers that form it (not owned; the cluster
// lists them again after every change of its stack), its transducers' gains and delays, its level
// and band shape. Nothing in the system creates beams yet: this holds what a cluster reads and
// writes, and computes nothing of its own. Every member is guarded by the beam's recursive lock;
// the cluster takes it for each read and write and never holds it while it locks a loudspeaker.
class BeamSteerImpl : public BeamSteer, public IChangeListener, public ChangeSelfBroadcaster
{
public:
    using LoudspeakerList = std::vector<hardware::LoudspeakerImpl*>;

    ~BeamSteerImpl() override;

    const Lock& getLock() const { return lock; }

    LoudspeakerList getLoudspeakers() const;
    void clearLoudspeakers();
    void addLoudspeaker(hardware::LoudspeakerImpl* loudspeaker);
    // Told the new length after every change of the loudspeaker list.
    virtual void setLoudspeakerCount(uint32_t count);
    uint32_t getLoudspeakerCount() const;
    // Called once the cluster has configured the beam.
    virtual void refresh();
    uint64_t getRefreshCount() const;

    std::shared_ptr<BeamSteeringSource> getSteeringSource() const;
    void setSteeringSource(std::shared_ptr<BeamSteeringSource> source);

    std::vector<BeamTransducerInfo> getTransducers() const;
    void setTransducers(std::vector<BeamTransducerInfo> transducers);
    double getLevel() const; // dB
    void setLevel(double levelDb);

    // s1, s2 and one factor per band; the cluster applies the factors when s1 is not 0, s2 is
    // positive and there is one factor per band.
    struct BandShape
    {
        double s1 = 0.0;
        double s2 = 0.0;
        std::vector<double> factors;
    };
    BandShape getBandShape() const;
    void setBandShape(BandShape shape);

    // Sends one of the three steering tags with this beam as source.
    void notifySteeringChanged(uint64_t tag = ASPECT_BEAM_STEER);

    // A beam listens to nothing it acts on.
    void OnChangeMsg(ChangeMsg* msg) override;

private:
    Lock lock;
    LoudspeakerList loudspeakers;
    uint32_t loudspeakerCount = 0;
    uint64_t refreshCount = 0;
    std::shared_ptr<BeamSteeringSource> steeringSource;
    std::vector<BeamTransducerInfo> transducers;
    double level = 0.0;
    BandShape bandShape;
};

} // namespace velmora::acoustics
