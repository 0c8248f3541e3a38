#pragma once

#include "acoustics/CepstralBasis.h"
#include "hardware/model/ElectroAcousticData.h"
#include "hardware/model/HardwareComponentImpl.h"
#include "hardware/model/Loudspeaker.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::acoustics {
class IShelfEQData;
class UniversalFilter;
} // namespace velmora::acoustics

namespace velmora::hardware {

class AmpChanImpl;
class Transformer;
class Amplifier;

// The loudspeaker. Every member is guarded by the component lock (the node lock). Its amplifier
// channels are its children, one per transformer of the current data set, each the parent of its
// transformer; the loudspeaker listens to them and passes their ASPECT_AMP_EQ on.
//
// Amplifier links: every link change runs under linkMutex() (taken before the component locks)
// and looks the other side up before it takes its own lock, so a link change never holds a
// component lock while the model tree is searched.
class LoudspeakerImpl : public virtual HardwareComponentImpl, public virtual Loudspeaker
{
public:
    using DataSetMap = std::map<std::string, std::shared_ptr<acoustics::ElectroAcousticData>>;
    using ShelfEQMap = std::unordered_map<acoustics::BeamSteer::BeamAlgorithm, std::shared_ptr<acoustics::IShelfEQData>>;

    LoudspeakerImpl();
    // Shares data sets, map, shelf tables, filter objects and the amplifier with the source; a
    // current data set's transformers (and drivers) are cloned, with channels of their own.
    LoudspeakerImpl(const LoudspeakerImpl& other);
    LoudspeakerImpl& operator=(const LoudspeakerImpl&) = delete;
    // Dismantles the channels of the current data set; does not unlink its amplifier.
    ~LoudspeakerImpl() override;

    LoudspeakerImpl* clone(bool flag) const override;

    bool addFilter(acoustics::FilterDataSet set) override;
    std::vector<acoustics::FilterDataCore> listFilters() override;
    bool removeFilter(std::string type) override;
    void removeAllFilters() override;

    uint32_t getIndex() const override;
    void setIndex(uint32_t value);
    void setMute(bool mute) override;
    bool getMute() const override;
    void toggleMute() override;
    bool setBasicFilter(double gainDb, double delay) override;
    bool getBasicFilterValues(double& gainDb, double& delay) override;
    bool isBeamSteerable() const override;
    uint32_t getMaxBeamsAllowed() const override;
    const std::vector<acoustics::BeamSteer::BeamAlgorithm>& getAlgorithmTypes() const override;
    double getEffectiveEQPowerRatio() const override;
    void setVerticalCoverageAngle(math::Angle angle) override;
    void setHorizontalCoverageAngle(math::Angle angle) override;
    math::Angle getVerticalCoverageAngle() const override;
    math::Angle getHorizontalCoverageAngle() const override;
    math::Ray getAxialRay() const override;
    void setTransducerCount(uint32_t count) override;
    uint32_t getTransducerCount() const override;
    std::unordered_map<std::string, std::vector<math::Vector3T<double>>> getTransducerLocsPerAmpChan() const override;
    bool isFullyLoaded() const override;
    void setAllowControlOfGain(bool allow) override;
    void setAllowControlOfDelay(bool allow) override;
    void setAllowControlOfPolarity(bool allow) override;
    bool getAllowControlOfGain() const override;
    bool getAllowControlOfDelay() const override;
    bool getAllowControlOfPolarity() const override;
    std::vector<uint64_t> getSpeakerAmpResolution() const override;
    void syncSpm() override;
    ExcessPhaseParams getExcessPhaseParams() const override;

    bool isAmpSupported(const std::string& ampModel) const override;
    bool isAmpConnected(uint64_t ampId) const override;
    std::vector<std::string> getSupportedAmps() const override;
    uint64_t getConnectedAmpId() const override;
    bool canConnectToAmp(uint64_t ampId) const override;
    bool setConnectedAmp(uint64_t ampId, bool notify) override;
    bool removeConnectedAmp(bool notify) override;

    // Passes the channels' ASPECT_AMP_EQ on unchanged; the rest goes to the component's handler.
    void OnChangeMsg(ChangeMsg* msg) override;

    // Data sets and active EQs.
    void setElectroAcousticMap(std::shared_ptr<DataSetMap> map);
    std::shared_ptr<DataSetMap> getElectroAcousticMap() const;
    // The current data set for an empty name, else the map's entry of exactly that name.
    std::weak_ptr<acoustics::ElectroAcousticData> getElectroAcousticData(const std::string& name) const;
    // Files a data set under its own name unless a data set of that name is filed (then the
    // filed one stays); under the node lock. Whether it was filed.
    bool fileElectroAcousticData(std::shared_ptr<acoustics::ElectroAcousticData> data);
    // Selects a data set by exact name (an empty name clears the selection).
    bool setElectroAcousticData(std::string name);
    // Loudspeaker-scope filters here, amp-channel-scope filters to the channel their type names.
    bool setActiveEQs(std::vector<std::shared_ptr<acoustics::UniversalFilter>> filters, bool replace);
    void removeActiveEQs(std::string scope, std::string type, std::string preset);
    std::vector<std::shared_ptr<acoustics::UniversalFilter>> getActiveEQs() const;
    // Converts basis to magnitude and multiplies the loudspeaker-scope EQs into it.
    void combineWithActiveEqs(acoustics::CepstralBasis& basis) const;
    acoustics::CepstralBasis getBeamEQ(uint64_t beam, uint64_t channel) const;
    // The channel children, in child order.
    std::vector<std::shared_ptr<AmpChanImpl>> getAmpChannels() const;

    // Write access to what the hardware database fills; holds the component lock.
    class SpeakerFields
    {
    public:
        explicit SpeakerFields(LoudspeakerImpl& speaker);
        SpeakerFields(const SpeakerFields&) = delete;
        SpeakerFields& operator=(const SpeakerFields&) = delete;

    private:
        std::unique_lock<const Lock> guard;

    public:
        uint32_t& maxBeamsAllowed;
        std::vector<acoustics::BeamSteer::BeamAlgorithm>& algorithmTypes;
        ShelfEQMap& shelfEQData;
        std::vector<uint64_t>& speakerAmpResolution;
        std::vector<std::string>& supportedAmps;
        ExcessPhaseParams& excessPhaseParams;
    };

private:
    // Lock held by the caller.
    void swapInNewElectroAcousticDataAmpChannels(std::shared_ptr<acoustics::ElectroAcousticData> next);
    void removeListenerFromElectroAcoustic(bool flag = false);
    void buildChannel(const std::shared_ptr<Transformer>& transformer);
    void dismantleChannel(const std::shared_ptr<AmpChanImpl>& channel);
    std::shared_ptr<AmpChanImpl> channelOfIndex(uint32_t index) const;
    void notifyEQChange();
    // Sets or clears the link on this side only.
    bool storeAmp(std::shared_ptr<Amplifier> amp);

    std::weak_ptr<acoustics::ElectroAcousticData> currentElectroAcousticData;
    std::shared_ptr<DataSetMap> electroAcousticMap = std::make_shared<DataSetMap>();
    uint32_t index = 0;
    bool mute = false;
    uint32_t maxBeamsAllowed = 0;
    std::vector<acoustics::BeamSteer::BeamAlgorithm> algorithmTypes;
    ShelfEQMap shelfEQData;
    std::vector<std::shared_ptr<acoustics::UniversalFilter>> activeEQs;
    math::Angle verticalCoverageAngle;
    math::Angle horizontalCoverageAngle;
    bool allowControlOfGain = false;
    bool allowControlOfDelay = false;
    bool allowControlOfPolarity = false;
    std::vector<uint64_t> speakerAmpResolution{ 1 };
    std::vector<std::string> supportedAmps;
    std::shared_ptr<Amplifier> connectedAmp;
    ExcessPhaseParams excessPhaseParams;
    uint32_t transducerCount = 0;
};

} // namespace velmora::hardware
