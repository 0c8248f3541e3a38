/*
 * Supplies the default for every verb of Command. Each of the seven execute methods forwards to
 * notImplemented, which holds the command's lock for its body and returns NotImplemented. Neither
 * map is read or written, so a response stays as the caller built it.
 */
#include "api/Command.h"

#include <mutex>

namespace velmora {

ResultCodes Command::notImplemented() const
{
    // Taken and released like every operation, so a default verb waits for a running one.
    std::lock_guard<const Lock> guard(lock);
    return ResultCodes::NotImplemented;
}

// The parameters are unnamed because the default reads neither map; const and non-const verbs
// share the one body.
ResultCodes Command::executeGet(const data::Properties&, data::Properties&) const { return notImplemented(); }
ResultCodes Command::executeGetList(const data::Properties&, data::Properties&) const { return notImplemented(); }
ResultCodes Command::executeGetMin(const data::Properties&, data::Properties&) const { return notImplemented(); }
ResultCodes Command::executeGetMax(const data::Properties&, data::Properties&) const { return notImplemented(); }
ResultCodes Command::executeSet(const data::Properties&, data::Properties&) { return notImplemented(); }
ResultCodes Command::executeAdd(const data::Properties&, data::Properties&) { return notImplemented(); }
ResultCodes Command::executeRemove(const data::Properties&, data::Properties&) { return notImplemented(); }

} // namespace velmora
