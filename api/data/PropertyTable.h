#pragma once

#include "api/data/PrimitiveVariant.h"
#include "core/Lock.h"

#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::communication::data {
class PropertiesEx;
} // namespace velmora::communication::data

namespace velmora::data {

// A table of primitive cells under named columns. Every row has one cell per column name, and
// the first row added fixes the alternative of each column for every later row.
class PropertyTable
{
public:
    using Row = std::vector<PrimitiveVariant>;

    PropertyTable() = default;
    // Reads the source without its lock: the source must not change while it is copied.
    PropertyTable(const PropertyTable& other);
    PropertyTable& operator=(const PropertyTable& other);
    // Leaves the source without header and rows.
    PropertyTable& operator=(PropertyTable&& other);

    // Sets the column names, only while the table has none; a later call is ignored.
    void addHeader(std::initializer_list<std::string_view> names);

    // Appends a copy of the row when it fits the header and the column types of row 0.
    bool addRow(const Row& row);

    bool getHeader(std::vector<std::string>& out) const;
    // Column names match without regard to letter case, non-ASCII letters included.
    bool hasColumn(const std::string& name) const;
    bool getColumnIndex(const std::string& name, std::size_t& index) const;
    bool getRow(std::size_t row, Row& out) const;
    bool getCell(std::size_t row, std::string column, PrimitiveVariant& out) const;

    // As getCell, and true only when the cell holds exactly alternative T.
    template <typename T>
    bool getCell(std::size_t row, std::string column, T& out) const
    {
        std::lock_guard<const Lock> guard(lock);
        PrimitiveVariant cell;
        if (!getCell(row, std::move(column), cell))
            return false;
        const T* value = std::get_if<T>(&cell);
        if (value == nullptr)
            return false;
        out = *value;
        return true;
    }

    std::size_t getRowCount() const;

    // Removes every row; the header stays and the next row fixes the column types anew.
    void clear();

private:
    // The codec writes a table under its lock and fills a new one while reading.
    friend class communication::data::PropertiesEx;

    // First matching column; caller holds the lock.
    bool findColumn(const std::string& name, std::size_t& index) const;

    std::vector<std::string> header;
    std::vector<Row> rows;
    Lock lock;
};

} // namespace velmora::data
