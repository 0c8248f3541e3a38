#pragma once

#include "acoustics/MemoryBlock.h"

#include <cstdint>

namespace velmora::acoustics {

// A complex spectrum as two parallel arrays read according to its form. Point i is
// (first[i], second[i]); phases are radians and are never wrapped here. Not locked.
class Complex
{
public:
    enum Form : std::int32_t
    {
        Rectangular = 0, // real part, imaginary part
        Polar = 1,       // linear magnitude, phase
        Normal = 2       // power (magnitude squared), phase
    };

    enum Operation : std::int32_t
    {
        Divide = 0
    };

    // count points of (firstValue, secondValue) in the given form.
    explicit Complex(Form form = Rectangular, unsigned long count = 0, double firstValue = 0.0,
                     double secondValue = 0.0);

    // Takes both arrays. When their lengths differ, the non-empty first array wins and second
    // becomes zeros of its length; otherwise first becomes zeros of second's length.
    Complex(Form form, MemoryBlock<double> first, MemoryBlock<double> second);

    Complex(const Complex&) = default;
    Complex(Complex&&) noexcept = default;
    Complex& operator=(const Complex&) = default;
    Complex& operator=(Complex&&) noexcept = default;
    ~Complex() = default;

    // Converts c in place; a spectrum with empty or unequal arrays, or a conversion to its own
    // form, is left as it is. From Rectangular, an imaginary -0.0 is first made +0.0 so that a
    // negative real number gets the phase +pi.
    static Complex& convert(Complex& c, Form to);

    // a <- a op b in a's form. Spectra of different lengths leave a unchanged. A zero divisor
    // gives a zero quotient, never an infinity or NaN.
    static Complex& math(Complex& a, Operation op, const Complex& b);

    // Element-wise converters: false, with nothing done, for a null array they need or count 0.
    static bool convertRectangularToPolar(double* first, double* second, unsigned long count);
    static bool convertRectangularToNormal(double* first, double* second, unsigned long count);
    static bool convertPolarToRectangular(double* first, double* second, unsigned long count);
    static bool convertPolarToNormal(double* first, double* second, unsigned long count);
    static bool convertNormalToRectangular(double* first, double* second, unsigned long count);
    static bool convertNormalToPolar(double* first, double* second, unsigned long count);

    // Element-wise divisions a <- a / b, written into the a arrays.
    static bool divRectangular(double* aFirst, double* aSecond, const double* bFirst,
                               const double* bSecond, unsigned long count);
    static bool divPolar(double* aFirst, double* aSecond, const double* bFirst,
                         const double* bSecond, unsigned long count);
    static bool divNormal(double* aFirst, double* aSecond, const double* bFirst,
                          const double* bSecond, unsigned long count);

    Form form = Rectangular;
    MemoryBlock<double> first;  // real parts, magnitudes or powers
    MemoryBlock<double> second; // imaginary parts or phases
};

} // namespace velmora::acoustics
