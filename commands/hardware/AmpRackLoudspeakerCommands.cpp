/*
 * Lists which loudspeakers are connected to each amplifier, one table row per rack, amp and
 * loudspeaker. The list covers either the one rack named by "AmpRackUID" or every rack the engine
 * lists.
 */
#include "commands/hardware/AmpRackLoudspeakerCommands.h"

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"
#include "engine/EngineFactory.h"
#include "hardware/model/AmpRack.h"
#include "hardware/model/Amplifier.h"

#include <mutex>
#include <vector>

namespace velmora::commands::hardware {

AmpRackLoudspeakerCommands::~AmpRackLoudspeakerCommands() = default;

ResultCodes AmpRackLoudspeakerCommands::executeGetList(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    std::vector<uint64_t> racks;
    // An absent "AmpRackUID" means every rack. A key that is present but not a uint64 is
    // InvalidArgument rather than a fall back to all racks.
    if (request.contains({ "AmpRackUID" }))
    {
        uint64_t rackUid = 0;
        if (!request.getValue("AmpRackUID", rackUid))
            return ResultCodes::InvalidArgument;
        racks.push_back(rackUid);
    }
    else
        racks = engine->GetAmpRackList();

    data::PropertyTable table;
    table.addHeader({ "AmpRackUID", "AmpUID", "LoudspeakerUID" });
    for (const uint64_t rackUid : racks)
    {
        const auto rack = engine->GetAmpRack(rackUid);
        // An unknown rack UID, even one sent explicitly, is skipped, so the reply is still Ok with
        // a header-only table.
        if (!rack)
            continue;
        for (const auto& amp : rack->getAmps())
        {
            if (!amp)
                continue;
            const uint64_t ampUid = amp->getUid();
            // An amplifier with no loudspeakers adds no row. One with two loudspeakers adds two
            // rows that repeat its rack and amp UIDs.
            for (const uint64_t speaker : amp->getConnectedLoudspeakers())
                table.addRow({ rackUid, ampUid, speaker });
        }
    }
    response.add("ConnectedLoudspeakersTable", std::move(table));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::hardware
