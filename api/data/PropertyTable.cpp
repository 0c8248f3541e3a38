/*
 * Implements the column table. Each accessor and mutator holds the table's lock for its whole
 * body, and copy and move assignment hold both tables' locks. Rows enter only through addRow,
 * which checks their width against the header and each cell's alternative against row 0, so every
 * stored row has one shape. Column lookups go through findColumn and namesMatch, which compare
 * names code point by code point after upper-casing them with the C.UTF-8 character tables.
 */
#include "api/data/PropertyTable.h"

#include "core/ScopedLockPair.h"

#include <juce_core/juce_core.h>

#include <locale.h>
#include <wctype.h>

namespace velmora::data {

namespace {

// JUCE folds case through towupper, which in the process's "C" locale folds only ASCII letters
// on this platform. Column names fold every letter, so the character tables of C.UTF-8 are used
// directly, without touching the process's locale.
juce::juce_wchar upperCase(juce::juce_wchar c)
{
    // Static: the locale is created once per process. Where C.UTF-8 is unavailable newlocale
    // yields null and the call falls back to towupper.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const auto wide = static_cast<wint_t>(c);
    return static_cast<juce::juce_wchar>(unicode != nullptr ? towupper_l(wide, unicode) : towupper(wide));
}

// Decoded as UTF-8 by JUCE; the terminating zero of std::string ends the walk even on malformed
// input.
bool namesMatch(const std::string& a, const std::string& b)
{
    juce::CharPointer_UTF8 p(a.c_str());
    juce::CharPointer_UTF8 q(b.c_str());
    for (;;)
    {
        const juce::juce_wchar c1 = p.getAndAdvance();
        const juce::juce_wchar c2 = q.getAndAdvance();
        // Equal code points skip the folding; "Gain" and "GAIN" match through upperCase.
        if (c1 != c2 && upperCase(c1) != upperCase(c2))
            return false;
        // The end test follows the mismatch test, so a name that ends while the other goes on has
        // already returned false.
        if (c1 == 0)
            return true;
    }
}

} // namespace

PropertyTable::PropertyTable(const PropertyTable& other)
    : header(other.header), rows(other.rows)
{
}

PropertyTable& PropertyTable::operator=(const PropertyTable& other)
{
    if (this == &other)
        return *this;
    ScopedLockPair locks(other.lock, lock);
    header = other.header;
    rows = other.rows;
    return *this;
}

PropertyTable& PropertyTable::operator=(PropertyTable&& other)
{
    if (this == &other)
        return *this;
    ScopedLockPair locks(other.lock, lock);
    header = std::move(other.header);
    rows = std::move(other.rows);
    // A moved-from vector is valid but unspecified; clearing guarantees the source is empty.
    other.header.clear();
    other.rows.clear();
    return *this;
}

void PropertyTable::addHeader(std::initializer_list<std::string_view> names)
{
    std::lock_guard<const Lock> guard(lock);
    // Once set, the header is fixed; only a table without names accepts them.
    if (!header.empty())
        return;
    for (const auto& name : names)
        header.emplace_back(name);
}

bool PropertyTable::addRow(const Row& row)
{
    std::lock_guard<const Lock> guard(lock);
    // The width must equal the header's: with three names only three-cell rows enter.
    if (header.empty() || row.empty() || row.size() != header.size())
        return false;
    // Row 0 fixes each column's alternative: after an Int first cell, a Double in that column is
    // refused.
    if (!rows.empty())
    {
        const Row& first = rows.front();
        for (std::size_t c = 0; c < row.size(); ++c)
            if (row[c].index() != first[c].index())
                return false;
    }
    rows.push_back(row);
    return true;
}

bool PropertyTable::getHeader(std::vector<std::string>& out) const
{
    std::lock_guard<const Lock> guard(lock);
    // out is emptied even when the call fails.
    out.clear();
    if (header.empty())
        return false;
    out = header;
    return true;
}

bool PropertyTable::findColumn(const std::string& name, std::size_t& index) const
{
    for (std::size_t c = 0; c < header.size(); ++c)
    {
        // The first matching name wins when two names fold alike.
        if (namesMatch(header[c], name))
        {
            index = c;
            return true;
        }
    }
    return false;
}

bool PropertyTable::hasColumn(const std::string& name) const
{
    std::lock_guard<const Lock> guard(lock);
    std::size_t index = 0;
    return findColumn(name, index);
}

bool PropertyTable::getColumnIndex(const std::string& name, std::size_t& index) const
{
    std::lock_guard<const Lock> guard(lock);
    // index is 0 whenever no column matches.
    index = 0;
    return findColumn(name, index);
}

bool PropertyTable::getRow(std::size_t row, Row& out) const
{
    std::lock_guard<const Lock> guard(lock);
    out.clear();
    if (row >= rows.size())
        return false;
    out = rows[row];
    return true;
}

bool PropertyTable::getCell(std::size_t row, std::string column, PrimitiveVariant& out) const
{
    std::lock_guard<const Lock> guard(lock);
    Row cells;
    // A row past the end fails before any name is matched.
    if (!getRow(row, cells))
        return false;
    std::size_t index = 0;
    if (header.empty() || !findColumn(column, index) || index >= cells.size())
        return false;
    out = cells[index];
    return true;
}

std::size_t PropertyTable::getRowCount() const
{
    std::lock_guard<const Lock> guard(lock);
    return rows.size();
}

void PropertyTable::clear()
{
    std::lock_guard<const Lock> guard(lock);
    // The header stays, so the next row needs the same width but may fix new column types.
    rows.clear();
}

} // namespace velmora::data
