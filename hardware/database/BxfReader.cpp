#include "hardware/database/HwcFileParser.h"
#include "hardware/database/ReadingHelpers.h"

#include "hardware/model/DXFFace.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <vector>

namespace velmora {

void HwcFileParser::readBXF(std::unique_ptr<ZipFile::ZipStream>& stream, hardware::HardwareComponentImpl* component)
{
    if (stream == nullptr || component == nullptr)
        return;
    const std::int32_t count = stream->readInt();
    std::vector<hardware::DXFFace> faces;
    // A count far beyond the entry ends with the data: every record still owed would read as an
    // empty one (kind 0), so stopping stores the same faces.
    for (std::int32_t i = 0; i < count && !stream->isExhausted(); ++i)
    {
        switch (stream->readInt())
        {
        case 0:
            break;
        case 2:
        {
            stream->readInt();
            const std::int32_t id = stream->readInt();
            std::vector<math::Vector3T<double>> corners;
            for (int c = 0; c < 4; ++c)
                corners.push_back(readVec3(stream));
            stream->readInt();
            stream->readInt();
            faces.emplace_back(id, std::move(corners));
            break;
        }
        case 3:
            skipBounded(*stream, 11);
            break;
        case 4:
            skipBounded(*stream, 27);
            break;
        case 5:
            skipBounded(*stream, 12);
            break;
        default:
            return; // a stop record gives the whole block up
        }
    }
    component->setDXFFaces(faces);
}

} // namespace velmora
