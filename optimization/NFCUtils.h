#pragma once

#include <memory>
#include <string>
#include <vector>

namespace velmora::hardware {
class LoudspeakerImpl;
}

namespace velmora::optimization {

struct NFCGroup;

// Near-field corrections of loudspeakers: factory EQ presets of the type "NearFieldCorrection"
// whose names are whole numbers, 0 meaning none. A loudspeaker carries at most one of them.
class NFCUtils
{
public:
    // 0 removes the active correction. Any other value activates the preset named by the value
    // truncated towards zero (-2.5 gives "-2"); a value the factory has no preset for leaves the
    // loudspeaker's correction as it was. Nothing for a null loudspeaker.
    static void setNFC(std::shared_ptr<hardware::LoudspeakerImpl> speaker, double nfc);
    // Puts back a correction read with getCurrentNFC: "0" removes the active one, any other name
    // activates the factory preset of exactly that name (when there is one). This is how a saved
    // correction whose name is no number comes back unchanged.
    static void setNFCPreset(const std::shared_ptr<hardware::LoudspeakerImpl>& speaker, const std::string& name);
    // The name of the active correction; "0" when there is none or no loudspeaker.
    static std::string getCurrentNFC(std::shared_ptr<hardware::LoudspeakerImpl> speaker);
    // Every loudspeaker of every group gets its group's value, in group order.
    static void setClusterNFCs(std::vector<NFCGroup> groups);
};

} // namespace velmora::optimization
