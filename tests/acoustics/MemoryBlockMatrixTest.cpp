/*
 * Tests MemoryBlockMatrix, a matrix held as MemoryBlock rows: building from blocks read as rows or
 * columns, resizing, deep copying, transposing and multiplying. Several cases break the
 * equal-length rule on purpose by replacing a row, to fix what each operation does with a ragged
 * matrix.
 */
#include "acoustics/MemoryBlockMatrix.h"

#include <gtest/gtest.h>

#include <vector>

using velmora::MemoryBlock;
using velmora::MemoryBlockMatrix;
using Block = MemoryBlock<double>;
using Matrix = MemoryBlockMatrix<double>;

namespace {

Block row(std::vector<double> v) { return Block(v); }

// Copies every row separately, so rows of unequal length show exactly as stored instead of being
// forced into a rectangle.
std::vector<std::vector<double>> cells(const Matrix& m)
{
    std::vector<std::vector<double>> out;
    for (std::size_t r = 0; r < m.rowCount(); ++r)
        out.emplace_back(m[r].begin(), m[r].end());
    return out;
}

} // namespace

TEST(MemoryBlockMatrix, Set_AsRowsOrColumns)
{
    const Matrix byRows({row({1, 2, 3}), row({4, 5, 6})}, true);
    EXPECT_EQ(cells(byRows), (std::vector<std::vector<double>>{{1, 2, 3}, {4, 5, 6}}));
    // With false each block becomes a column: two blocks of three give three rows of two.
    const Matrix byColumns({row({1, 2, 3}), row({4, 5, 6})}, false);
    EXPECT_EQ(cells(byColumns), (std::vector<std::vector<double>>{{1, 4}, {2, 5}, {3, 6}}));
    EXPECT_TRUE(byColumns.isValid());
}

TEST(MemoryBlockMatrix, Set_UnequalBlocksLeaveMatrixAsItWas)
{
    Matrix m({row({1, 2})}, true);
    // Blocks of lengths 3 and 4 are refused and the earlier single row stays; equal but empty
    // blocks clear the matrix instead.
    m.set({row({1, 2, 3}), row({1, 2, 3, 4})}, true);
    EXPECT_EQ(cells(m), (std::vector<std::vector<double>>{{1, 2}}));
    m.set({row({}), row({})}, true);
    EXPECT_EQ(m.rowCount(), 0u);
}

TEST(MemoryBlockMatrix, Resize_KeepsMatchingShapeElseZeros)
{
    Matrix m({row({1, 2, 3}), row({4, 5, 6})}, true);
    EXPECT_TRUE(m.resize(2, 3));
    EXPECT_EQ(cells(m), (std::vector<std::vector<double>>{{1, 2, 3}, {4, 5, 6}}));
    // A change of shape discards the contents and fills with zeros; a zero row or column count
    // returns false and leaves no rows.
    EXPECT_TRUE(m.resize(3, 3));
    EXPECT_EQ(cells(m), (std::vector<std::vector<double>>(3, {0, 0, 0})));
    EXPECT_FALSE(m.resize(0, 3));
    EXPECT_EQ(m.rowCount(), 0u);
    EXPECT_FALSE(m.resize(2, 0));
}

TEST(MemoryBlockMatrix, Resize_InconsistentMatrixOfSameShapeIsRebuiltEmpty)
{
    Matrix m({row({1, 2}), row({3, 4})}, true);
    m[1] = row({9}); // a row of another length: the matrix is no longer valid
    EXPECT_FALSE(m.isValid());
    // Although 2 by 2 matches the counts, the ragged row makes resize fail and empty the matrix.
    EXPECT_FALSE(m.resize(2, 2));
    EXPECT_EQ(m.rowCount(), 0u);
}

TEST(MemoryBlockMatrix, Copy_IsDeepAndKeepsRowLengths)
{
    Matrix m({row({1, 2}), row({3, 4})}, true);
    Matrix copy(m);
    copy(0, 0) = 7;
    EXPECT_EQ(m(0, 0), 1.0);
    m[1] = row({5});
    EXPECT_EQ(cells(Matrix(m)), (std::vector<std::vector<double>>{{1, 2}, {5}}));
    EXPECT_EQ(Matrix(Matrix()).rowCount(), 0u);
}

TEST(MemoryBlockMatrix, Transpose_EmptyStaysEmpty_RowBecomesColumn)
{
    Matrix empty;
    empty.transpose();
    EXPECT_EQ(empty.rowCount(), 0u);

    Matrix m({row({1, 2, 3})}, true);
    m.transpose();
    EXPECT_EQ(cells(m), (std::vector<std::vector<double>>{{1}, {2}, {3}}));
    m.transpose();
    EXPECT_EQ(cells(m), (std::vector<std::vector<double>>{{1, 2, 3}}));
}

TEST(MemoryBlockMatrix, Transpose_SkipsRowsLongerThanTheFirst)
{
    Matrix m({row({1, 2}), row({3, 4})}, true);
    m[1] = row({3, 4, 5});
    // The first row's length sets the column count; the three-value row is longer, so it
    // contributes nothing and its slots stay 0.
    m.transpose();
    EXPECT_EQ(cells(m), (std::vector<std::vector<double>>{{1, 0}, {2, 0}}));
}

TEST(MemoryBlockMatrix, Product_MultipliesInIndexOrder)
{
    const Matrix a({row({1, 2, 3}), row({4, 5, 6})}, true);
    const Matrix b({row({7, 8}), row({9, 10}), row({11, 12})}, true);
    // Row times column: 58 = 1·7 + 2·9 + 3·11 and 154 = 4·8 + 5·10 + 6·12.
    EXPECT_EQ(cells(a * b), (std::vector<std::vector<double>>{{58, 64}, {139, 154}}));
    // Summed from k = 0 upward: (1e16 + 1) + 1 loses both ones.
    const Matrix big({row({1e16, 1, 1})}, true);
    const Matrix ones({row({1}), row({1}), row({1})}, true);
    EXPECT_EQ((big * ones)(0, 0), 1e16);
}

TEST(MemoryBlockMatrix, Product_MismatchReturnsLeftAndNeverChangesRight)
{
    const Matrix a({row({1, 2}), row({3, 4})}, true);
    const Matrix b({row({1, 2, 3})}, true);
    // Two columns against one row cannot multiply, so the result is a copy of the left operand; an
    // empty right operand does the same.
    EXPECT_EQ(cells(a * b), cells(a));
    EXPECT_EQ(cells(b), (std::vector<std::vector<double>>{{1, 2, 3}}));
    const Matrix square({row({0, 1}), row({1, 0})}, true);
    // The swap matrix exchanges columns, so row 1, 2 becomes 2, 1.
    EXPECT_EQ(cells(a * square), (std::vector<std::vector<double>>{{2, 1}, {4, 3}}));
    EXPECT_EQ(cells(square), (std::vector<std::vector<double>>{{0, 1}, {1, 0}}));
    EXPECT_EQ(cells(a * Matrix()), cells(a));
}
