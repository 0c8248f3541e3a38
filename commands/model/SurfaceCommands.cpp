/*
 * Adds, reads, lists and removes the engine's flat polygonal surfaces. Add accepts either one
 * surface as separate keys or a "Surfaces" list of tuples, and turns each into a Description.
 * Readable descriptions become Parts, with angles converted from degrees to radians; each is built
 * into a Polygon and checked by polygonRejection. Only the survivors are inserted, each under its
 * own lock. polygonRejection checks the corner count, then planarity against a normal from three
 * spread corners, then self-crossing in the plane's own coordinates through PolygonCrossing.
 */
#include "commands/model/SurfaceCommands.h"

#include "api/data/Properties.h"
#include "commands/model/PolygonCrossing.h"
#include "commands/utils/CommandsUtils.h"
#include "core/math/Units.h"
#include "engine/EngineFactory.h"
#include "engine/Polygon.h"

#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace velmora::commands::model {

namespace {

using Vec = math::Vector3T<double>;


constexpr const char* notPlanar = "3 or more non-colinear coplanar vertices required.";
constexpr const char* selfIntersecting = "The vertexes create a polygon that self-intersects.";

constexpr const char* tooManyCorners = "Too many vertices.";

// Both a corner's offset from the plane and the cosine of its direction with the normal must stay
// below this.
constexpr double planeTolerance = 1e-8;

// One surface as a client described it; a value of the wrong alternative is absent.
struct Description
{
    std::optional<data::Triplet> location;
    std::optional<data::Triplet> orientation;
    std::optional<std::vector<data::Triplet>> vertices;
    double audienceHeight = 0.0;
};

// Copies the value when the variant holds T and is otherwise empty, so a wrong type reads as
// absent instead of throwing.
template <typename T>
std::optional<T> alternative(const ComplexVariant& value)
{
    if (const T* held = std::get_if<T>(&value))
        return *held;
    return std::nullopt;
}

// A tuple with fewer than three values describes nothing readable.
Description fromTuple(const data::PropertyTuple& tuple)
{
    Description description;
    const std::size_t size = tuple.size();
    if (size < 3)
        return description;
    description.location = alternative<data::Triplet>(tuple[0]);
    description.orientation = alternative<data::Triplet>(tuple[1]);
    description.vertices = alternative<std::vector<data::Triplet>>(tuple[2]);
    // A fourth value that is not a double leaves the audience height at 0. A wrong type in the
    // first three leaves that part empty and the description unreadable.
    if (size >= 4)
        description.audienceHeight = alternative<double>(tuple[3]).value_or(0.0);
    return description;
}

// The polygon of a readable description, or nothing when a value is missing or not all doubles.
struct Parts
{
    Vec location;
    Orientation orientation;
    std::vector<Vec> vertices;
};

std::optional<Parts> toParts(const Description& description)
{
    // Every part must be present and the vertex list non-empty. A single vertex that is not three
    // doubles makes the whole description unreadable.
    if (!description.location || !description.orientation || !description.vertices || description.vertices->empty())
        return std::nullopt;
    Parts parts;
    for (const data::Triplet& vertex : *description.vertices)
    {
        const std::optional<Vec> v = CommandsUtils::doublesOf(vertex);
        if (!v)
            return std::nullopt;
        parts.vertices.push_back(*v);
    }
    const std::optional<Vec> location = CommandsUtils::doublesOf(*description.location);
    const std::optional<Vec> angles = CommandsUtils::doublesOf(*description.orientation);
    if (!location || !angles)
        return std::nullopt;
    parts.location = *location;
    // Degrees to radians per axis, e.g. (0, 90, 0) becomes (0, pi / 2, 0); Get multiplies back.
    parts.orientation = Orientation(angles->x * math::radiansPerDegree, angles->y * math::radiansPerDegree,
                                    angles->z * math::radiansPerDegree);
    return parts;
}

} // namespace

SurfaceCommands::~SurfaceCommands() = default;

// Returns one of the three messages, or nullptr when the polygon is accepted. The checks run
// cheapest first (count, plane, then the crossing sweep), so an oversized outline never reaches
// edgesCross.
const char* SurfaceCommands::polygonRejection(const std::vector<Vec>& world)
{
    const std::size_t n = world.size();
    if (n == 0)
        return notPlanar;
    if (n > maxPolygonCorners)
        return tooManyCorners;
    const Vec& p0 = world[0];
    // Three corners spread over the outline span the plane, e.g. n = 9 takes corners 0, 3 and 6.
    // For n below 3, n / 3 is 0 and all three picks are corner 0.
    const Vec& p1 = world[n / 3];
    const Vec& p2 = world[2 * (n / 3)];
    const Vec normal = (p2 - p1).normalized().cross((p0 - p1).normalized()).normalized();
    if (normal == Vec())
        return notPlanar;

    for (const Vec& corner : world)
    {
        const Vec d = p0 - corner;
        // Each corner must lie on the plane both in distance and in direction from corner 0.
        // Written as a negated less-than, so a NaN, which compares false, also refuses.
        if (!(std::fabs(normal.dot(d)) < planeTolerance && std::fabs(normal.dot(d.normalized())) < planeTolerance))
            return notPlanar;
    }
    // Crossing is judged in the plane itself, so that the answer does not depend on where the
    // polygon lies or how it is turned.
    return edgesCross(planeCoordinates(world, normal)) ? selfIntersecting : nullptr;
}

ResultCodes SurfaceCommands::executeGet(const data::Properties& request, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    if (!request.contains({ "UID" }))
        return ResultCodes::BadRequest;
    uint64_t uid = 0;
    if (!request.getValue("UID", uid))
        return ResultCodes::InvalidArgument;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    // A surface that is not a Polygon answers NotFound, just as an unknown UID does.
    const auto polygon = std::dynamic_pointer_cast<velmora::model::Polygon>(engine->GetSurface(uid));
    if (!polygon)
        return ResultCodes::NotFound;

    const Vec location = polygon->getLocation();
    const Orientation orientation = polygon->getOrientation();
    std::vector<data::Triplet> vertices;
    for (const Vec& vertex : polygon->getVertices(false))
        vertices.push_back(data::Properties::Vector3TToTriplet(vertex));
    response.add("Vertex", data::Properties::Vector3TToTriplet(location));
    // Angles go back out in degrees, undoing the conversion toParts applies on Add.
    response.add("Orientation", data::Triplet(orientation.roll * math::degreesPerRadian, orientation.pitch * math::degreesPerRadian,
                                              orientation.yaw * math::degreesPerRadian));
    response.add("Vertices", std::move(vertices));
    return ResultCodes::Ok;
}

ResultCodes SurfaceCommands::executeGetList(const data::Properties&, data::Properties& response) const
{
    std::lock_guard<const Lock> guard(lock);
    response.clear();
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    response.add("UIDs", engine->GetSurfaceList());
    return ResultCodes::Ok;
}

ResultCodes SurfaceCommands::executeAdd(const data::Properties& request, data::Properties& response)
{
    response.clear();
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;

    std::vector<Description> descriptions;
    // The single form is chosen only when all three keys are present; with any one missing, the
    // request is read as a "Surfaces" list instead.
    if (request.contains({ "Vertices" }) && request.contains({ "Vertex" }) && request.contains({ "Orientation" }))
    {
        Description single;
        single.vertices.emplace();
        single.location.emplace();
        single.orientation.emplace();
        // A key of the wrong type drops the single surface, which leaves descriptions empty and
        // the answer InvalidArgument.
        if (request.getValue("Vertices", *single.vertices) && request.getValue("Vertex", *single.location)
            && request.getValue("Orientation", *single.orientation))
        {
            request.getValue("AudienceHeight", single.audienceHeight);
            descriptions.push_back(std::move(single));
        }
    }
    else
    {
        std::vector<data::ComplexTupleVariant> list;
        // A missing or mistyped "Surfaces" leaves the list empty, which ends as InvalidArgument
        // below.
        request.getValue("Surfaces", list);
        // The whole list is refused when one element is no tuple.
        for (const data::ComplexTupleVariant& element : list)
            if (!std::holds_alternative<data::PropertyTuple>(element))
                return ResultCodes::InvalidArgument;
        for (const data::ComplexTupleVariant& element : list)
            descriptions.push_back(fromTuple(std::get<data::PropertyTuple>(element)));
    }
    if (descriptions.empty())
        return ResultCodes::InvalidArgument;

    std::vector<std::shared_ptr<velmora::model::Polygon>> accepted;
    bool rejected = false;
    for (const Description& description : descriptions)
    {
        // Unreadable descriptions are skipped without setting rejected. Only a built polygon that
        // fails polygonRejection, or whose construction or check throws a std::exception, sets it.
        const std::optional<Parts> parts = toParts(description);
        if (!parts)
            continue;
        std::shared_ptr<velmora::model::Polygon> polygon;
        try
        {
            polygon = std::make_shared<velmora::model::Polygon>(parts->location, parts->orientation,
                                                                description.audienceHeight, parts->vertices);
            if (polygonRejection(polygon->getVertices(true)) != nullptr)
                polygon.reset();
        }
        catch (const std::exception&)
        {
            polygon.reset();
        }
        if (!polygon)
        {
            rejected = true;
            continue;
        }
        accepted.push_back(std::move(polygon));
    }

    // One insertion at a time, so that another request's surface waits for one at most.
    std::vector<uint64_t> added;
    for (const auto& polygon : accepted)
    {
        std::lock_guard<const Lock> guard(lock);
        engine->AddSurface(polygon);
        added.push_back(polygon->getUid());
    }

    // One surface answers "UID" and several answer "UIDs"; when none was added, neither key is
    // written.
    if (added.size() == 1)
        response.add("UID", added.front());
    else if (added.size() > 1)
        response.add("UIDs", added);
    // Worked case: three descriptions, one unreadable and one rejected, add one surface, answer
    // its "UID" and return ValueRejected. If only the unreadable one failed, the code would be
    // InvalidArgument. Surfaces already added stay added.
    if (added.size() == descriptions.size())
        return ResultCodes::Ok;
    return rejected ? ResultCodes::ValueRejected : ResultCodes::InvalidArgument;
}

ResultCodes SurfaceCommands::executeRemove(const data::Properties& request, data::Properties&)
{
    std::lock_guard<const Lock> guard(lock);
    std::vector<uint64_t> uids;
    // "UID" wins whenever it is present. If it is not a number, "UIDs" is not tried, and the empty
    // list answers BadRequest.
    if (request.contains({ "UID" }))
    {
        uint64_t uid = 0;
        if (request.getValue("UID", uid))
            uids.push_back(uid);
    }
    else
    {
        request.getValue("UIDs", uids);
    }
    if (uids.empty())
        return ResultCodes::BadRequest;
    const std::shared_ptr<ITAVO> engine = EngineFactory::GetEngine();
    if (!engine)
        return ResultCodes::InternalError;
    std::size_t removed = 0;
    for (const uint64_t uid : uids)
    {
        if (const std::shared_ptr<velmora::model::Surface> surface = engine->GetSurface(uid))
        {
            engine->RemoveSurface(surface);
            ++removed;
        }
    }
    // Found surfaces stay removed even when another UID was not found, and that mix answers
    // InternalError.
    return removed == uids.size() ? ResultCodes::Ok : ResultCodes::InternalError;
}

} // namespace velmora::commands::model
