#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::model {

// One line of a bill of materials.
class BOMInfo
{
public:
    BOMInfo() = default;
    BOMInfo(std::string itemName, std::string itemSku, std::string itemDescription, int32_t itemQuantity = 1)
        : name(std::move(itemName)), sku(std::move(itemSku)), description(std::move(itemDescription)), quantity(itemQuantity)
    {
    }
    virtual ~BOMInfo() = default;
    BOMInfo(const BOMInfo&) = default;
    BOMInfo& operator=(const BOMInfo&) = default;

    std::string name;
    std::string sku;
    std::string description;
    int32_t quantity = 1; // count of identical items, at least 1
};

// A bill of materials: its lines in order of first appearance.
class BOM
{
public:
    virtual ~BOM() = default;

    // Adds the item's quantity to the first line whose name, SKU and description equal the
    // item's byte for byte, or appends the item as a new line. A sum beyond the int32 range stays
    // at its largest value.
    void addItem(const BOMInfo& item);

    std::vector<BOMInfo> items;
};

} // namespace velmora::model
