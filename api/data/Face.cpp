/*
 * Builds the log text of a face: its mask, then each vertex as three numbers in braces.
 */
#include "api/data/Face.h"

#include "api/data/NumberText.h"

namespace velmora::data {

namespace {

// Only double components print; if any component is another type, that vertex's braces hold an
// error entry instead of numbers.
std::string vertexText(const Triplet& vertex)
{
    const double* x = std::get_if<double>(&vertex.x);
    const double* y = std::get_if<double>(&vertex.y);
    const double* z = std::get_if<double>(&vertex.z);
    if (x == nullptr || y == nullptr || z == nullptr)
        return "\"error\": \"Unable to obtain value from primitive.\"";
    return numberText(*x) + ", " + numberText(*y) + ", " + numberText(*z);
}

} // namespace

std::string Face::toString() const
{
    std::string text = "{\"mask\": " + numberText(mask) + ", \"vertices\": [";
    // Vertices are closed by "}," without a space, the last one by "}]".
    for (std::size_t i = 0; i < vertices.size(); ++i)
        text += "{" + vertexText(vertices[i]) + (i + 1 == vertices.size() ? "}]" : "},");
    // The loop never closes an empty list, so mask 3 with no vertices gives {"mask": 3,
    // "vertices": []}.
    if (vertices.empty())
        text += "]";
    return text + "}";
}

} // namespace velmora::data
