/*
 * Merges items into existing bill-of-materials lines or appends them, keeping quantity sums within
 * the int32 range.
 */
#include "hardware/model/BOM.h"

#include <algorithm>
#include <limits>

namespace velmora::model {

void BOM::addItem(const BOMInfo& item)
{
    const auto same = std::find_if(items.begin(), items.end(), [&item](const BOMInfo& line) {
        return line.name == item.name && line.sku == item.sku && line.description == item.description;
    });
    if (same == items.end())
    {
        items.push_back(item);
        return;
    }
    // Summed in 64 bits so the addition itself cannot overflow; the clamp also holds a negative
    // sum at the int32 minimum.
    const int64_t sum = int64_t(same->quantity) + item.quantity;
    same->quantity = int32_t(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace velmora::model
