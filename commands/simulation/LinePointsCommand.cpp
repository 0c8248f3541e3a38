/*
 * Turns a table of segments into points along them. Each complete row adds one segment, its UID
 * and its ear height to three parallel vectors. The vectors go, with the spacing and offset
 * options, to the engine's GetLinePoints. The points that come back become triplets, sent with the
 * UID of the segment each lies on.
 */
#include "commands/simulation/LinePointsCommand.h"

#include "api/data/Properties.h"
#include "commands/utils/CommandsUtils.h"
#include "engine/EngineFactory.h"
#include "engine/TAVOImpl.h"

#include <array>
#include <mutex>
#include <vector>

namespace velmora::commands::simulation {

namespace {

// The double cells of a row, in reading order: two segment ends, then the ear height.
constexpr std::array<const char*, 7> doubleColumns{ "LocX", "LocY", "LocZ", "LocX2", "LocY2", "LocZ2", "EarHeight" };

} // namespace

LinePointsCommand::~LinePointsCommand() = default;

ResultCodes LinePointsCommand::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    data::PropertyTable table;
    const ResultCodes read = CommandsUtils::getRequiredArgument(request, "SegmentsAndHeightTable", table);
    if (read != ResultCodes::Ok)
        return read;

    // Options of another type keep their defaults without an error.
    double resolution = 2.0;
    double endOffset = 0.0;
    double startOffset = 0.0;
    request.getValue("Resolution", resolution);
    request.getValue("EndOffset", endOffset);
    request.getValue("StartOffset", startOffset);

    // GetLinePoints is reached only through the concrete TAVOImpl, so any other engine, like none
    // at all, gives InternalError.
    const std::shared_ptr<TAVOImpl> engine = std::dynamic_pointer_cast<TAVOImpl>(EngineFactory::GetEngine());
    if (!engine)
        return ResultCodes::InternalError;
    const std::size_t rows = table.getRowCount();
    // An empty table fails before any row is read.
    if (rows == 0)
        return ResultCodes::Failed;

    std::vector<math::Segment> segments;
    std::vector<uint64_t> uids;
    std::vector<double> earHeights;
    for (std::size_t row = 0; row < rows; ++row)
    {
        uint64_t uid = 0;
        // A row whose UID is missing or not a uint64 is dropped whole, without reading its
        // doubles.
        if (!table.getCell(row, "UID", uid))
            continue;
        std::array<double, doubleColumns.size()> cells{};
        bool complete = true;
        // The loop stops at the first cell that fails to read, and that row then adds nothing, so
        // segments, uids and earHeights always grow together.
        for (std::size_t i = 0; i < doubleColumns.size() && complete; ++i)
            complete = table.getCell(row, doubleColumns[i], cells[i]);
        if (!complete)
            continue;
        segments.emplace_back(math::Vector3T<double>(cells[0], cells[1], cells[2]),
                              math::Vector3T<double>(cells[3], cells[4], cells[5]));
        uids.push_back(uid);
        earHeights.push_back(cells[6]);
    }
    // A table whose every row was incomplete fails the same way as an empty one.
    if (segments.empty())
        return ResultCodes::Failed;

    auto [points, pointUids, success] =
        engine->GetLinePoints(std::move(segments), std::move(uids), std::move(earHeights), resolution, startOffset,
                              endOffset);
    // On failure nothing is added to the response.
    if (!success)
        return ResultCodes::Failed;
    std::vector<data::Triplet> vertices;
    vertices.reserve(points.size());
    for (const math::Vector3T<double>& point : points)
        vertices.push_back(data::Properties::Vector3TToTriplet(point));
    response.add("Vertices", std::move(vertices));
    response.add("UIDs", std::move(pointUids));
    return ResultCodes::Ok;
}

} // namespace velmora::commands::simulation
