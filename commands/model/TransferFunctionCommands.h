#pragma once

#include "api/Command.h"
#include "api/data/PropertyTable.h"
#include "hardware/model/FilterData.h"

#include <memory>
#include <string>
#include <vector>

namespace velmora {

namespace hardware {
class AmpChannel;
class Loudspeaker;
} // namespace hardware

namespace commands::model {

// Client filters ("transfer functions") on one level of the signal chain: the system, a cluster, a
// loudspeaker or one amp channel of a loudspeaker. The command only finds the owner and passes
// the request on; each owner decides what it keeps and guards its list with its own lock.
//
// The owner of a scope other than System is found by "UID": a cluster with that UID owns the
// filters whatever the scope says (and refuses what is not its own level); else a loudspeaker,
// or for scope AmpChannel its channel named by "Connection" (letter case ignored).
class TransferFunctionCommands : public Command
{
public:
    ~TransferFunctionCommands() override;

    // "UniversalFilterTable" of the owner named by "Scope" (and "UID", "Connection"). Once "Scope"
    // was read as text the table is written with its six-column header whatever the result,
    // without rows unless the list was obtained. A loudspeaker is listed only for scope
    // Loudspeaker (NotFound for Cluster or an unknown scope).
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;
    // Adds the one row of "UniversalFilterTable" with the optional "TransferFunctionReals" and
    // "TransferFunctionImags"; Failed when the owner keeps it not. No reply keys.
    ResultCodes executeAdd(const data::Properties& request, data::Properties& response) override;
    // Removes the owner's filters named "Type" (letter case ignored); Failed when none was.
    ResultCodes executeRemove(const data::Properties& request, data::Properties& response) override;

    // The first amp channel among the loudspeaker's direct children whose connection name equals
    // connection ignoring case; null when there is none or no loudspeaker. The loudspeaker's node
    // lock is held only while the channels are collected, never while a channel is asked.
    static std::shared_ptr<::velmora::hardware::AmpChannel> findMatchingChannel(const std::shared_ptr<::velmora::hardware::Loudspeaker>& speaker,
                                                                     const std::string& connection);

    // The "UniversalFilterTable" codec. Columns in order: "Scope" (text), "Type", "Preset" (text),
    // "Gain", "Delay" (double), "Polarity" (bool).
    // The header and one row per filter, in the order given; an unknown scope is the empty text.
    static data::PropertyTable encodeFilters(const std::vector<acoustics::FilterDataCore>& filters);
    // Row 0 of the table into out: false when a column is missing. A cell of another alternative
    // leaves its field at the default (scope Unknown, empty texts, 0.0, polarity false).
    static bool decodeFilterRow(const data::PropertyTable& table, acoustics::FilterDataSet& out);
};

} // namespace commands::model
} // namespace velmora
