#pragma once

#include "hardware/model/HardwareComponent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::hardware {

// How an amplifier model drives one loudspeaker model. Built once by the hardware database and
// shared, unchanged, by the catalogue amplifier and all its copies.
struct AmpConfig
{
    std::string configurationName;
    double inputGain = 1.0;
    // The most loudspeakers one amplifier takes in this configuration.
    uint64_t loudspeakersPerAmp = 0;
    std::vector<uint64_t> loudspeakerChannelsPerAmpChannel;
};

using AmpConfigMap = std::unordered_map<std::string, std::shared_ptr<AmpConfig>>;

// An amplifier in a rack: the loudspeaker models it can drive and the loudspeakers wired to it.
// AmpImpl is its one implementation.
class Amplifier : public virtual HardwareComponent
{
public:
    ~Amplifier() override = default;

    // Ignoring letter case.
    virtual bool isLoudspeakerSupported(const std::string& model) const = 0;
    virtual bool isLoudspeakerConnected(uint64_t loudspeakerId) const = 0;
    virtual std::vector<std::string> getSupportedLoudspeakerNames() const = 0;
    virtual AmpConfigMap getSupportedLoudspeakerConfigs() const = 0;
    // Exact name; empty when absent.
    virtual std::shared_ptr<AmpConfig> getSupportedLoudspeakerConfig(const std::string& model) const = 0;
    virtual uint64_t getChannelCount() const = 0;
    virtual std::vector<uint64_t> getConnectedLoudspeakers() const = 0;
    // Supported, configured, and fewer loudspeakers linked than the configuration allows.
    virtual bool canConnectToLoudspeaker(const std::string& model) const = 0;
    virtual bool setConnectedLoudspeaker(uint64_t loudspeakerId, bool notify) = 0;
    virtual bool removeConnectedLoudspeakers(bool notify) = 0;
    virtual bool removeConnectedLoudspeaker(uint64_t loudspeakerId, bool notify) = 0;
};

} // namespace velmora::hardware
