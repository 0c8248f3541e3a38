#pragma once

#include "hardware/model/Amplifier.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::hardware {

// The amplifier. Every member is guarded by the component lock. Link changes run under
// linkMutex() and call the loudspeaker side without this amplifier's lock held.
class AmpImpl : public virtual HardwareComponentImpl, public virtual Amplifier
{
public:
    AmpImpl();
    // New uid, no parent; the configuration records shared, channel count and links copied.
    AmpImpl(const AmpImpl& other);
    AmpImpl& operator=(const AmpImpl&) = delete;
    ~AmpImpl() override;

    AmpImpl* clone(bool flag) const override;

    bool isLoudspeakerSupported(const std::string& model) const override;
    bool isLoudspeakerConnected(uint64_t loudspeakerId) const override;
    std::vector<std::string> getSupportedLoudspeakerNames() const override;
    AmpConfigMap getSupportedLoudspeakerConfigs() const override;
    std::shared_ptr<AmpConfig> getSupportedLoudspeakerConfig(const std::string& model) const override;
    uint64_t getChannelCount() const override;
    std::vector<uint64_t> getConnectedLoudspeakers() const override;
    bool canConnectToLoudspeaker(const std::string& model) const override;
    bool setConnectedLoudspeaker(uint64_t loudspeakerId, bool notify) override;
    bool removeConnectedLoudspeakers(bool notify) override;
    bool removeConnectedLoudspeaker(uint64_t loudspeakerId, bool notify) override;

    // Write access to what the hardware database fills; holds the component lock.
    class AmpFields
    {
    public:
        explicit AmpFields(AmpImpl& amp);
        AmpFields(const AmpFields&) = delete;
        AmpFields& operator=(const AmpFields&) = delete;

    private:
        std::unique_lock<const Lock> guard;

    public:
        AmpConfigMap& supportedLoudspeakers;
        double& ratedVoltage;
        double& ratedPower;
        uint64_t& channelCount;
    };

private:
    AmpConfigMap supportedLoudspeakers;
    double ratedVoltage = 0.0;
    double ratedPower = 0.0;
    uint64_t channelCount = 4;
    std::vector<uint64_t> connectedLoudspeakers;
};

} // namespace velmora::hardware
