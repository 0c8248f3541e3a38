#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velmora {

// An owning, exactly sized numeric array: spectra, band levels, grids and curves.
// No capacity beyond size(); every new array starts as zeros. Operations that combine two
// blocks act only when both are non-empty and of equal length and otherwise leave the target
// unchanged (or return an empty block); nothing here throws for a shape mismatch.
// Not locked: a block belongs to whoever holds it.
template <typename T>
class MemoryBlock
{
public:
    MemoryBlock() noexcept = default;

    explicit MemoryBlock(std::size_t count) : count(count), values(allocate(count)) {}

    explicit MemoryBlock(const std::vector<T>& source) : MemoryBlock(source.size())
    {
        std::copy(source.begin(), source.end(), values.get());
    }

    MemoryBlock(const MemoryBlock& other) : MemoryBlock(other.count)
    {
        std::copy(other.begin(), other.end(), values.get());
    }

    MemoryBlock(MemoryBlock&& other) noexcept
        : count(std::exchange(other.count, 0)), values(std::move(other.values))
    {
    }

    MemoryBlock& operator=(const MemoryBlock& other)
    {
        if (this != &other)
        {
            if (count != other.count)
                *this = MemoryBlock(other);
            else
                std::copy(other.begin(), other.end(), values.get());
        }
        return *this;
    }

    MemoryBlock& operator=(MemoryBlock&& other) noexcept
    {
        if (this != &other)
        {
            values = std::move(other.values);
            count = std::exchange(other.count, 0);
        }
        return *this;
    }

    ~MemoryBlock() = default;

    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    T* data() noexcept { return values.get(); }
    const T* data() const noexcept { return values.get(); }
    T& operator[](std::size_t i) noexcept { return values[i]; }
    const T& operator[](std::size_t i) const noexcept { return values[i]; }
    T* begin() noexcept { return values.get(); }
    T* end() noexcept { return values.get() + count; }
    const T* begin() const noexcept { return values.get(); }
    const T* end() const noexcept { return values.get() + count; }

    // Element-wise; a block of another length (or an empty one) leaves this block unchanged.
    MemoryBlock& operator+=(const MemoryBlock& other) noexcept
    {
        if (matches(other))
        {
            T* __restrict a = values.get();
            const T* __restrict b = other.values.get();
            for (std::size_t i = 0; i < count; ++i)
                a[i] += b[i];
        }
        return *this;
    }

    MemoryBlock& operator*=(const MemoryBlock& other) noexcept
    {
        if (matches(other))
        {
            T* __restrict a = values.get();
            const T* __restrict b = other.values.get();
            for (std::size_t i = 0; i < count; ++i)
                a[i] *= b[i];
        }
        return *this;
    }

    MemoryBlock& operator*=(T scalar) noexcept
    {
        T* a = values.get();
        for (std::size_t i = 0; i < count; ++i)
            a[i] *= scalar;
        return *this;
    }

    // Summed in index order from 0: results are reproducible to the bit.
    T sum() const noexcept
    {
        T total = T(0);
        for (std::size_t i = 0; i < count; ++i)
            total += values[i];
        return total;
    }

    // False for an empty block; stops at the first element that fails.
    bool allOf(std::function<bool(T)> pred) const
    {
        if (count == 0)
            return false;
        for (std::size_t i = 0; i < count; ++i)
            if (!pred(values[i]))
                return false;
        return true;
    }

    void transform(std::function<T(T)> f)
    {
        for (std::size_t i = 0; i < count; ++i)
            values[i] = f(values[i]);
    }

    // Every element x with cmp(value, x) becomes with.
    void replaceIf(T value, T with, std::function<bool(T, T)> cmp)
    {
        for (std::size_t i = 0; i < count; ++i)
            if (cmp(value, values[i]))
                values[i] = with;
    }

    // Every element equals v, NaN matching NaN; an empty block equals nothing.
    bool operator==(T v) const noexcept
    {
        if (count == 0)
            return false;
        const bool nan = std::isnan(v);
        for (std::size_t i = 0; i < count; ++i)
            if (!(values[i] == v || (nan && std::isnan(values[i]))))
                return false;
        return true;
    }

    // Elements within tolerance of from become to; NaN is never replaced.
    void replace(T from, T to, T tolerance) noexcept
    {
        for (std::size_t i = 0; i < count; ++i)
            if (tolerance >= std::abs(from - values[i]))
                values[i] = to;
    }

    // Round half up to digits decimals: floor(x * 10^d + 0.5), then multiplied (not divided)
    // by the double nearest to 10^-d, so 2.25 becomes 2.3000000000000003 at one digit.
    MemoryBlock& roundTo(unsigned digits) noexcept
    {
        const T factor = powerOfTen(static_cast<int>(digits));
        const T inverse = powerOfTen(-static_cast<int>(digits));
        for (std::size_t i = 0; i < count; ++i)
            values[i] = std::floor(values[i] * factor + T(0.5)) * inverse;
        return *this;
    }

    static MemoryBlock interpolationLinear(const MemoryBlock& x, const MemoryBlock& y,
                                           const MemoryBlock& xi);

    static MemoryBlock interpolationBilinear(const MemoryBlock& q1, const MemoryBlock& q2,
                                             const MemoryBlock& q3, MemoryBlock q4, double fx,
                                             double fy);

private:
    static std::unique_ptr<T[]> allocate(std::size_t n)
    {
        return n == 0 ? nullptr : std::unique_ptr<T[]>(new T[n]());
    }

    bool matches(const MemoryBlock& other) const noexcept
    {
        return count != 0 && count == other.count;
    }

    // Exact decimal literals are the nearest doubles; pow covers what the table does not.
    static T powerOfTen(int e) noexcept
    {
        static constexpr double positive[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        static constexpr double negative[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,
                                              1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11,
                                              1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17,
                                              1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
        if (e >= 0 && e <= 22)
            return static_cast<T>(positive[e]);
        if (e < 0 && e >= -22)
            return static_cast<T>(negative[-e]);
        return static_cast<T>(std::pow(10.0, e));
    }

    std::size_t count = 0;
    std::unique_ptr<T[]> values;
};

// Copy of the left operand multiplied in place by the right: a plain copy of the left
// operand when the lengths differ.
template <typename T>
MemoryBlock<T> operator*(const MemoryBlock<T>& a, const MemoryBlock<T>& b)
{
    MemoryBlock<T> product(a);
    product *= b;
    return product;
}

// Samples the polyline (x[k], y[k]) at xi; x and xi ascending. The one target just below x[0]
// is extrapolated along the first segment and the targets before it repeat that value;
// targets above x's range repeat the last computed value. A one-point source is a constant
// curve; targets that all lie above the source range all get the last source value.
template <typename T>
MemoryBlock<T> MemoryBlock<T>::interpolationLinear(const MemoryBlock& x, const MemoryBlock& y,
                                                   const MemoryBlock& xi)
{
    if (x.empty() || y.empty() || xi.empty() || x.size() != y.size())
        return {};

    const std::size_t n = xi.size();
    MemoryBlock r(n);

    if (x.size() == 1)
    {
        for (std::size_t j = 0; j < n; ++j)
            r[j] = y[0];
        return r;
    }

    std::size_t first = 0;
    while (first < n && !(xi[first] >= x[0]))
        ++first;
    const std::size_t start = (first >= 1 && first < n) ? first - 1 : 0;

    std::size_t j = start;
    for (std::size_t k = 0; k + 1 < x.size() && j < n; ++k)
    {
        const T dx = x[k + 1] - x[k];
        const T dy = y[k + 1] - y[k];
        const T slope = (dx == T(0) || dy == T(0)) ? T(0) : dy / dx;
        while (j < n && xi[j] <= x[k + 1])
        {
            r[j] = (xi[j] - x[k]) * slope + y[k];
            ++j;
        }
    }

    if (j == start)
    {
        // Nothing at or below the last source abscissa: hold the last source value.
        for (std::size_t i = 0; i < n; ++i)
            r[i] = y[y.size() - 1];
        return r;
    }

    for (std::size_t i = 0; i < start; ++i)
        r[i] = r[start];
    for (std::size_t i = j; i < n; ++i)
        r[i] = r[j - 1];
    return r;
}

template <typename T>
MemoryBlock<T> MemoryBlock<T>::interpolationBilinear(const MemoryBlock& q1, const MemoryBlock& q2,
                                                     const MemoryBlock& q3, MemoryBlock q4,
                                                     double fx, double fy)
{
    const std::size_t n = q1.size();
    if (n == 0 || q2.size() != n || q3.size() != n || q4.size() != n)
        return {};
    MemoryBlock r(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const T l = (q2[i] - q1[i]) * fx + q1[i];
        const T m = (q4[i] - q3[i]) * fx + q3[i];
        r[i] = (m - l) * fy + l;
    }
    return r;
}

} // namespace velmora
