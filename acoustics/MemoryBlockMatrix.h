#pragma once

#include "acoustics/MemoryBlock.h"

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace velmora {

// A matrix of MemoryBlock rows. Valid when it has a row, the first row is non-empty and every
// row has the first row's length. Shape mismatches are never reported: they leave the matrix
// as it was, or make it empty, as each operation says. Not locked.
template <typename T>
class MemoryBlockMatrix
{
public:
    MemoryBlockMatrix() = default;

    MemoryBlockMatrix(std::initializer_list<MemoryBlock<T>> list, bool asRows)
    {
        set(list, asRows);
    }

    MemoryBlockMatrix(const std::vector<MemoryBlock<T>>& list, bool asRows) { set(list, asRows); }

    // A source without rows or with an empty first row copies as an empty matrix; otherwise
    // every row is copied with its own length.
    MemoryBlockMatrix(const MemoryBlockMatrix& other)
    {
        if (!other.rows.empty() && !other.rows.front().empty())
            rows = other.rows;
    }

    MemoryBlockMatrix(MemoryBlockMatrix&&) noexcept = default;

    MemoryBlockMatrix& operator=(const MemoryBlockMatrix& other)
    {
        MemoryBlockMatrix copy(other);
        rows.swap(copy.rows);
        return *this;
    }

    MemoryBlockMatrix& operator=(MemoryBlockMatrix&&) noexcept = default;
    ~MemoryBlockMatrix() = default;

    std::size_t rowCount() const noexcept { return rows.size(); }
    std::size_t columnCount() const noexcept { return rows.empty() ? 0 : rows.front().size(); }

    bool isValid() const noexcept
    {
        if (rows.empty() || rows.front().empty())
            return false;
        const std::size_t n = rows.front().size();
        for (const auto& row : rows)
            if (row.data() == nullptr || row.size() != n)
                return false;
        return true;
    }

    MemoryBlock<T>& operator[](std::size_t row) noexcept { return rows[row]; }
    const MemoryBlock<T>& operator[](std::size_t row) const noexcept { return rows[row]; }
    T& operator()(std::size_t row, std::size_t column) noexcept { return rows[row][column]; }
    const T& operator()(std::size_t row, std::size_t column) const noexcept
    {
        return rows[row][column];
    }

    // Reshapes to rowsWanted x columns of zeros unless the shape already matches and the matrix
    // is valid, in which case the contents stay. Returns whether the result is valid.
    bool resize(std::size_t rowsWanted, std::size_t columns)
    {
        if (rowCount() != rowsWanted || columnCount() != columns)
            rows.clear();
        if (rowsWanted == 0 || columns == 0)
            return isValid();
        if (isValid())
            return true;
        while (rows.size() < rowsWanted)
            rows.emplace_back(columns);
        rows.resize(rowsWanted);
        if (!isValid())
        {
            rows.clear();
            return false;
        }
        return true;
    }

    // Fills from equal-length blocks, as rows or as columns; blocks of unequal length leave the
    // matrix unchanged, and an empty list or empty blocks leave it empty.
    void set(std::initializer_list<MemoryBlock<T>> list, bool asRows)
    {
        set(list.begin(), list.size(), asRows);
    }

    void set(const std::vector<MemoryBlock<T>>& list, bool asRows)
    {
        set(list.data(), list.size(), asRows);
    }

    void transpose() noexcept
    {
        MemoryBlockMatrix t;
        if (t.resize(columnCount(), rowCount()) && !rows.empty())
        {
            for (std::size_t i = 0; i < rows.size(); ++i)
            {
                const MemoryBlock<T>& row = rows[i];
                // Rows longer than the first have no place in the transpose and are skipped.
                if (i < t.columnCount() && row.size() >= 1 && row.size() <= t.rowCount())
                    for (std::size_t k = 0; k < row.size(); ++k)
                        t.rows[k][i] = row[k];
            }
        }
        rows.swap(t.rows);
    }

    template <typename U>
    friend MemoryBlockMatrix<U> operator*(const MemoryBlockMatrix<U>& a,
                                          MemoryBlockMatrix<U> b) noexcept;

private:
    void set(const MemoryBlock<T>* list, std::size_t size, bool asRows)
    {
        const std::size_t n = size == 0 ? 0 : list[0].size();
        for (std::size_t i = 1; i < size; ++i)
            if (list[i].size() != n)
                return;
        if (!(asRows ? resize(size, n) : resize(n, size)))
            return;
        for (std::size_t r = 0; r < size; ++r)
            for (std::size_t m = 0; m < n; ++m)
            {
                if (asRows)
                    rows[r][m] = list[r][m];
                else
                    rows[m][r] = list[r][m];
            }
    }

    std::vector<MemoryBlock<T>> rows;
};

// a x b. Operands that cannot be multiplied (invalid, or inner dimensions that differ) give a
// copy of a. b is a copy that is transposed so that every term is a dot product of two
// contiguous rows, summed in index order from 0.
template <typename T>
MemoryBlockMatrix<T> operator*(const MemoryBlockMatrix<T>& a, MemoryBlockMatrix<T> b) noexcept
{
    if (!a.isValid() || !b.isValid() || a.columnCount() != b.rowCount())
        return a;

    MemoryBlockMatrix<T> p;
    p.resize(a.rowCount(), b.columnCount());
    b.transpose();

    const std::size_t inner = a.columnCount();
    for (std::size_t i = 0; i < a.rowCount(); ++i)
    {
        const T* ai = a.rows[i].data();
        for (std::size_t j = 0; j < b.rowCount(); ++j)
        {
            const T* bj = b.rows[j].data();
            T dot = T(0);
            for (std::size_t k = 0; k < inner; ++k)
                dot += ai[k] * bj[k];
            p.rows[i][j] = p.rows[i][j] + dot;
        }
    }
    return p;
}

} // namespace velmora
