/*
 * Tests PropertyTable, a grid of primitive cells under a header of column names. The first
 * addHeader fixes the columns, and later calls are ignored. A row must match the header's width,
 * and after the first row each cell must also match that column's alternative. clear drops the
 * rows and the fixed types but keeps the header. Columns are looked up by name without regard to
 * case, and the fold covers non-ASCII letters too. Failed lookups either keep or empty the output,
 * depending on the method.
 */
#include "api/data/PropertyTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using velmora::PrimitiveVariant;
using velmora::data::PropertyTable;

namespace {

// Builds a two-row table whose columns are Index (int32) and Name (string). The EXPECTs inside
// make a refused row fail whichever test called the helper.
PropertyTable nameCountTable()
{
    PropertyTable table;
    table.addHeader({ "Index", "Name" });
    EXPECT_TRUE(table.addRow({ std::int32_t(0), std::string("top") }));
    EXPECT_TRUE(table.addRow({ std::int32_t(1), std::string("bottom") }));
    return table;
}

} // namespace

TEST(PropertyTable, AddRow_RefusesRowsThatDoNotFitTheHeader)
{
    PropertyTable table;
    // Without a header the width is unknown, so every row is refused.
    EXPECT_FALSE(table.addRow({ std::int32_t(1), std::string("a") })) << "row before any header";

    table.addHeader({ "Index", "Name" });
    // The three misfits have zero, one and three cells against the header's two. Each is refused,
    // and none of them is counted.
    const std::vector<PropertyTable::Row> misfits = {
        {},
        { std::int32_t(1) },
        { std::int32_t(1), std::string("a"), 2.0 },
    };
    for (const auto& row : misfits)
        EXPECT_FALSE(table.addRow(row)) << "row of " << row.size() << " cells";
    EXPECT_EQ(table.getRowCount(), 0u);
}

// The first row's alternatives become the column types. An int64 in a column fixed as int32 is
// refused. After clear, the int64 row is accepted and fixes the types anew, so the old int32 row
// is then refused in turn.
TEST(PropertyTable, FirstRowFixesColumnTypesUntilClear)
{
    PropertyTable table;
    table.addHeader({ "Index", "Name" });
    ASSERT_TRUE(table.addRow({ std::int32_t(1), std::string("a") }));

    const PropertyTable::Row int64Row = { std::int64_t(2), std::string("b") };
    EXPECT_FALSE(table.addRow(int64Row)) << "an Int64 cell in an Int column";

    table.clear();
    EXPECT_EQ(table.getRowCount(), 0u);
    std::vector<std::string> header;
    EXPECT_TRUE(table.getHeader(header)) << "clear keeps the header";
    EXPECT_TRUE(table.addRow(int64Row)) << "after clear the next row fixes the types anew";
    EXPECT_FALSE(table.addRow({ std::int32_t(3), std::string("c") }));
}

// The second addHeader changes nothing. getHeader overwrites the "stale" entry with the first
// header, A and B.
TEST(PropertyTable, SecondHeaderIsIgnored)
{
    PropertyTable table;
    table.addHeader({ "A", "B" });
    table.addHeader({ "C" });
    std::vector<std::string> header{ "stale" };
    ASSERT_TRUE(table.getHeader(header));
    EXPECT_EQ(header, (std::vector<std::string>{ "A", "B" }));
}

// With no header, getHeader fails and clears its output rather than leaving the old content.
TEST(PropertyTable, GetHeader_WithoutHeaderEmptiesOutputAndFails)
{
    PropertyTable table;
    std::vector<std::string> header{ "stale" };
    EXPECT_FALSE(table.getHeader(header));
    EXPECT_TRUE(header.empty());
}

// Matching is case-insensitive and covers the whole name. "Indexes" does not match "Index" even
// though it begins with it.
TEST(PropertyTable, ColumnNamesMatchWithoutRegardToCase)
{
    PropertyTable table = nameCountTable();
    std::size_t index = 7;
    EXPECT_TRUE(table.getColumnIndex("NAME", index));
    EXPECT_EQ(index, 1u);

    index = 7;
    EXPECT_FALSE(table.getColumnIndex("Gain", index));
    // The index is reset to 0 before the search, so a failed lookup still overwrites the caller's
    // 7.
    EXPECT_EQ(index, 0u) << "the index is reset before the search";

    EXPECT_TRUE(table.hasColumn("index"));
    EXPECT_FALSE(table.hasColumn("Indexes"));
}

// Unlike Properties keys, column names fold non-ASCII letters as well, so "Änderung" matches an
// all-capital spelling with "Ä" written in lowercase.
TEST(PropertyTable, ColumnNamesFoldNonAsciiLetters)
{
    PropertyTable table;
    table.addHeader({ "\xC3\x84nderung" }); // "Änderung"
    EXPECT_TRUE(table.hasColumn("\xC3\xA4NDERUNG"));
}

// getCell fails for row 5 of a two-row table, for an unknown column, and for a table without a
// header. Unlike getHeader and getRow, a failed getCell keeps the prior output.
TEST(PropertyTable, GetCell_FailsForMissingRowOrColumn)
{
    const PropertyTable table = nameCountTable();
    PrimitiveVariant cell = 9.0;
    EXPECT_FALSE(table.getCell(5, "Name", cell));
    EXPECT_FALSE(table.getCell(0, "Gain", cell));
    EXPECT_EQ(std::get<double>(cell), 9.0) << "a failed lookup leaves the output alone";

    ASSERT_TRUE(table.getCell(1, "name", cell));
    EXPECT_EQ(std::get<std::string>(cell), "bottom");

    PropertyTable noHeader;
    EXPECT_FALSE(noHeader.getCell(0, "Name", cell));
}

// The typed overload needs the cell's exact alternative. Index holds an int32, so reading it into
// a string fails and keeps "unchanged".
TEST(PropertyTable, TypedGetCell_NeedsTheExactAlternative)
{
    const PropertyTable table = nameCountTable();
    std::string text = "unchanged";
    EXPECT_FALSE(table.getCell(0, "Index", text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(table.getCell(0, "Name", text));
    EXPECT_EQ(text, "top");
}

// A row index equal to the row count is out of range. The output, seeded with one cell, is
// emptied.
TEST(PropertyTable, GetRow_OutOfRangeEmptiesOutput)
{
    const PropertyTable table = nameCountTable();
    PropertyTable::Row row{ true };
    EXPECT_FALSE(table.getRow(2, row));
    EXPECT_TRUE(row.empty());
}

// Copy assignment replaces the target's own header "Other" as well as its rows. Move assignment
// leaves the source with no header and no rows.
TEST(PropertyTable, AssignmentsCopyOrMoveHeaderAndRows)
{
    PropertyTable source = nameCountTable();
    PropertyTable copy;
    copy.addHeader({ "Other" });
    copy = source;
    EXPECT_EQ(copy.getRowCount(), 2u);
    EXPECT_TRUE(copy.hasColumn("Name"));
    EXPECT_FALSE(copy.hasColumn("Other"));

    copy = copy; // self-assignment leaves the table as it is
    EXPECT_EQ(copy.getRowCount(), 2u);

    PropertyTable moved;
    moved = std::move(source);
    EXPECT_EQ(moved.getRowCount(), 2u);
    std::vector<std::string> header;
    EXPECT_FALSE(source.getHeader(header)) << "a moved-from table has no header";
    EXPECT_EQ(source.getRowCount(), 0u);
}
