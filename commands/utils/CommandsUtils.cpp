/*
 * Implements the helpers of CommandsUtils that need no template: reading UIDs from a request,
 * turning triplets into vectors, the dry-run flag and one-level group expansion. The argument
 * readers fill the caller's outputs and report a ResultCodes. doublesOf is the first check of
 * finiteDoublesOf. flattenGroupUids is what the header's flattenUidsToClusterObjects runs before
 * it resolves the UIDs.
 */
#include "commands/utils/CommandsUtils.h"

#include "api/data/Properties.h"

#include <cmath>
#include <variant>

namespace velmora::commands {

ResultCodes CommandsUtils::getUidsFromArguments(const data::Properties& request, std::vector<uint64_t>& out)
{
    // Cleared so that a single-UID result never carries entries left from an earlier use of out.
    out.clear();
    uint64_t uid = 0;
    // When both keys are present, "UID" wins and "UIDs" is not read.
    if (request.getValue("UID", uid))
    {
        out.push_back(uid);
        return ResultCodes::Ok;
    }
    if (request.getValue("UIDs", out))
        return ResultCodes::Ok;
    return ResultCodes::InvalidArgument;
}

ResultCodes CommandsUtils::getUidWithUidsAndEngine(const data::Properties& request, uint64_t& uid,
                                                   std::vector<uint64_t>& uids, std::shared_ptr<ITAVO>& engine)
{
    // Unlike getUidsFromArguments, where either key suffices, both keys are required here.
    return getArgumentsAndEngine(request, "UID", uid, "UIDs", uids, engine);
}

std::optional<math::Vector3T<double>> CommandsUtils::doublesOf(const data::Triplet& triplet)
{
    const double* x = std::get_if<double>(&triplet.x);
    const double* y = std::get_if<double>(&triplet.y);
    const double* z = std::get_if<double>(&triplet.z);
    // A component that holds any alternative other than double rejects the whole triplet.
    if (x == nullptr || y == nullptr || z == nullptr)
        return std::nullopt;
    return math::Vector3T<double>(*x, *y, *z);
}

std::optional<math::Vector3T<double>> CommandsUtils::finiteDoublesOf(const data::Triplet& triplet)
{
    const std::optional<math::Vector3T<double>> v = doublesOf(triplet);
    // For example, (1.0, NaN, 0.0) passes doublesOf but is rejected here; a triplet that is not
    // all doubles is rejected before any isfinite test.
    if (!v || !std::isfinite(v->x) || !std::isfinite(v->y) || !std::isfinite(v->z))
        return std::nullopt;
    return v;
}

bool CommandsUtils::isDryRun(const data::Properties& request)
{
    bool dryRun = false;
    // A missing "DryRun", or one of another type, makes getValue fail, so it counts as false.
    return request.getValue("DryRun", dryRun) && dryRun;
}

std::vector<uint64_t> CommandsUtils::flattenGroupUids(std::vector<uint64_t> uids)
{
    std::vector<uint64_t> result;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return result;
    // Up to the first group the list is its own result; a long list without groups is handed
    // back as it came, never copied.
    std::size_t next = 0;
    while (next < uids.size() && !engine->HasGroup(uids[next]))
        ++next;
    if (next == uids.size())
        return uids;
    // This is only a lower bound, since group members can make the result longer than the input.
    result.reserve(uids.size());
    // For example, [7, 9, G, 3], with G a group of [4, 5], copies 7 and 9 here and then adds 4, 5
    // and 3 in the loop, giving [7, 9, 4, 5, 3].
    result.insert(result.end(), uids.begin(), uids.begin() + static_cast<std::ptrdiff_t>(next));
    for (; next < uids.size(); ++next)
    {
        const uint64_t uid = uids[next];
        if (engine->HasGroup(uid))
        {
            // The list is fetched for each occurrence, so a group named twice contributes its
            // members twice.
            const std::vector<uint64_t> members = engine->GetGroupList(uid);
            result.insert(result.end(), members.begin(), members.end());
        }
        else
        {
            result.push_back(uid);
        }
    }
    return result;
}

} // namespace velmora::commands
