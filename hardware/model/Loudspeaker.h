#pragma once

#include "core/ChangeAspect.h"
#include "core/math/Angle.h"
#include "core/math/Ray.h"
#include "core/math/Vector3T.h"
#include "hardware/model/BeamAlgorithm.h"
#include "hardware/model/FilterInterface.h"
#include "hardware/model/HardwareComponent.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::hardware {

// Sent by a loudspeaker whose mute changed.
constexpr uint64_t ASPECT_SPEAKER_MUTE = changeTag("spk");
// Sent by a loudspeaker whose active EQs (or data set) changed.
constexpr uint64_t ASPECT_SPEAKER_EQ = changeTag("spl");
// Sent by an amplifier channel whose active EQs changed; its loudspeaker passes it on.
constexpr uint64_t ASPECT_AMP_EQ = changeTag("Amp");

// The excess-phase window of a loudspeaker model; only stored and returned.
struct ExcessPhaseParams
{
    int64_t startIndex = 0;
    int64_t stopIndex = 0;
    std::string transducerName;
};

// A loudspeaker cabinet placed in a cluster: its filters and EQs, mute, beams, coverage, control
// flags, driver layout and its link to the amplifier that drives it. LoudspeakerImpl is its one
// implementation.
class Loudspeaker : public acoustics::FilterInterface, public virtual HardwareComponent
{
public:
    ~Loudspeaker() override = default;

    // Filters of loudspeaker scope (and amp-channel scope, routed to the channel named by type).
    bool addFilter(acoustics::FilterDataSet set) override = 0;
    std::vector<acoustics::FilterDataCore> listFilters() override = 0;
    bool removeFilter(std::string type) override = 0;
    void removeAllFilters() override = 0;

    // Position among the loudspeakers of its cluster.
    virtual uint32_t getIndex() const = 0;
    virtual void setMute(bool mute) = 0;
    virtual bool getMute() const = 0;
    virtual void toggleMute() = 0;
    // Gain clamped to [-60, 60] dB, delay to [0, 10]; activates one filter of type "basic".
    virtual bool setBasicFilter(double gainDb, double delay) = 0;
    // False, outputs untouched, without a basic filter.
    virtual bool getBasicFilterValues(double& gainDb, double& delay) = 0;
    virtual bool isBeamSteerable() const = 0;
    virtual uint32_t getMaxBeamsAllowed() const = 0;
    virtual const std::vector<acoustics::BeamSteer::BeamAlgorithm>& getAlgorithmTypes() const = 0;
    // The current data set's ratio; 0.0 without a data set.
    virtual double getEffectiveEQPowerRatio() const = 0;
    // Stored clamped to [0, pi].
    virtual void setVerticalCoverageAngle(math::Angle angle) = 0;
    virtual void setHorizontalCoverageAngle(math::Angle angle) = 0;
    virtual math::Angle getVerticalCoverageAngle() const = 0;
    virtual math::Angle getHorizontalCoverageAngle() const = 0;
    // Origin (0, 0, 0), direction (1, 0, 0), in the loudspeaker's own frame.
    virtual math::Ray getAxialRay() const = 0;
    virtual void setTransducerCount(uint32_t count) = 0;
    virtual uint32_t getTransducerCount() const = 0;
    // Channel connection name to the positions of its drivers in the frame the loudspeaker is
    // placed in.
    virtual std::unordered_map<std::string, std::vector<math::Vector3T<double>>> getTransducerLocsPerAmpChan() const = 0;
    // True while a current data set is selected and alive.
    virtual bool isFullyLoaded() const = 0;
    virtual void setAllowControlOfGain(bool allow) = 0;
    virtual void setAllowControlOfDelay(bool allow) = 0;
    virtual void setAllowControlOfPolarity(bool allow) = 0;
    virtual bool getAllowControlOfGain() const = 0;
    virtual bool getAllowControlOfDelay() const = 0;
    virtual bool getAllowControlOfPolarity() const = 0;
    virtual std::vector<uint64_t> getSpeakerAmpResolution() const = 0;
    // Makes sure a loudspeaker with several data sets has a valid data-set option active.
    virtual void syncSpm() = 0;
    virtual ExcessPhaseParams getExcessPhaseParams() const = 0;

    // Amplifier link. The link is held on both sides; with notify set an operation also changes
    // the amplifier's side (telling it with notify cleared).
    virtual bool isAmpSupported(const std::string& ampModel) const = 0;
    virtual bool isAmpConnected(uint64_t ampId) const = 0;
    virtual std::vector<std::string> getSupportedAmps() const = 0;
    // 0 without an amplifier.
    virtual uint64_t getConnectedAmpId() const = 0;
    virtual bool canConnectToAmp(uint64_t ampId) const = 0;
    virtual bool setConnectedAmp(uint64_t ampId, bool notify) = 0;
    virtual bool removeConnectedAmp(bool notify) = 0;
};

} // namespace velmora::hardware
