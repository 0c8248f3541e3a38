/*
 * Converts complex spectra in place among rectangular, polar and normal (power, phase) forms, and
 * divides one spectrum by another. convert picks the element-wise converter for the pair of forms
 * and updates the form tag only when that converter succeeds. math brings the divisor to the
 * dividend's form on a copy, then divides directly for rectangular or phase-free spectra and
 * otherwise goes through rectangular form and back. Both operations first require arrays that
 * exist and share one non-zero length, and return the input unchanged otherwise.
 */
#include "acoustics/Complex.h"

#include <cmath>
#include <utility>

namespace velmora::acoustics {

namespace {

using Converter = bool (*)(double*, double*, unsigned long);
using Divider = bool (*)(double*, double*, const double*, const double*, unsigned long);

// Negative powers, and NaN because the comparison is false for it, map to 0 instead of the NaN
// that sqrt would give.
double powerToMagnitude(double p) { return p > 0.0 ? std::sqrt(p) : 0.0; }

// Keeps the form usable as an index into the dividers table in math.
bool isValidForm(Complex::Form form) { return form >= Complex::Rectangular && form <= Complex::Normal; }

// Both arrays present, non-empty and of one length: the only spectra that are worked on.
bool isConsistent(const Complex& c)
{
    return c.first.data() != nullptr && c.second.data() != nullptr && !c.first.empty()
           && c.first.size() == c.second.size();
}

// Returns null for a conversion to the same form or from an unknown form, so convert leaves the
// form tag as it is.
Converter converterFor(Complex::Form from, Complex::Form to)
{
    switch (from)
    {
        case Complex::Rectangular:
            if (to == Complex::Polar)
                return &Complex::convertRectangularToPolar;
            if (to == Complex::Normal)
                return &Complex::convertRectangularToNormal;
            return nullptr;
        case Complex::Polar:
            if (to == Complex::Rectangular)
                return &Complex::convertPolarToRectangular;
            if (to == Complex::Normal)
                return &Complex::convertPolarToNormal;
            return nullptr;
        case Complex::Normal:
            if (to == Complex::Rectangular)
                return &Complex::convertNormalToRectangular;
            if (to == Complex::Polar)
                return &Complex::convertNormalToPolar;
            return nullptr;
    }
    return nullptr;
}

} // namespace

Complex::Complex(Form form, unsigned long count, double firstValue, double secondValue)
    : form(form), first(count), second(count)
{
    for (unsigned long i = 0; i < count; ++i)
    {
        first[i] = firstValue;
        second[i] = secondValue;
    }
}

Complex::Complex(Form form, MemoryBlock<double> firstIn, MemoryBlock<double> secondIn)
    : form(form), first(std::move(firstIn)), second(std::move(secondIn))
{
    if (first.size() == second.size())
        return;
    if (!first.empty())
        second = MemoryBlock<double>(first.size());
    else
        first = MemoryBlock<double>(second.size());
}

Complex& Complex::convert(Complex& c, Form to)
{
    if (!isConsistent(c) || to == c.form)
        return c;

    if (c.form == Rectangular)
    {
        for (double& imaginary : c.second)
            if (imaginary == 0.0 && std::signbit(imaginary))
                imaginary = 0.0;
    }

    const Converter converter = converterFor(c.form, to);
    if (converter != nullptr && converter(c.first.data(), c.second.data(), c.first.size()))
        c.form = to;
    return c;
}

Complex& Complex::math(Complex& a, Operation op, const Complex& b)
{
    // Only Divide exists; mismatched lengths, empty or unequal arrays, or a form outside the three
    // known ones return a unchanged.
    if (op != Divide || a.first.size() != b.first.size() || !isConsistent(a) || !isConsistent(b)
        || !isValidForm(a.form) || !isValidForm(b.form))
        return a;

    // For different forms, a copy of the divisor is converted to a's form and the call recurses
    // once; if that conversion fails, a is returned unchanged rather than recursing again.
    if (a.form != b.form)
    {
        Complex divisor(b);
        convert(divisor, a.form);
        if (divisor.form != a.form)
            return a;
        return math(a, op, divisor);
    }

    // Indexed by form, so the order must follow the Form values: Rectangular 0, Polar 1, Normal 2.
    static constexpr Divider dividers[] = {&divRectangular, &divPolar, &divNormal};
    const unsigned long n = a.first.size();

    if (a.form == Rectangular
        || (a.second == 0.0 && b.second == 0.0)) // no phase: magnitudes or powers divide directly
    {
        dividers[a.form](a.first.data(), a.second.data(), b.first.data(), b.second.data(), n);
        return a;
    }

    // With real phases, division goes through rectangular form and back, so a's phases come back
    // from atan2 in the range -pi to pi and any earlier unwrapping is lost.
    const Form original = a.form;
    Complex divisor(b);
    convert(a, Rectangular);
    convert(divisor, Rectangular);
    divRectangular(a.first.data(), a.second.data(), divisor.first.data(), divisor.second.data(), n);
    convert(a, original);
    return a;
}

bool Complex::convertRectangularToPolar(double* first, double* second, unsigned long count)
{
    if (first == nullptr || second == nullptr || count == 0)
        return false;
    for (unsigned long i = 0; i < count; ++i)
    {
        const double x = first[i];
        const double y = second[i];
        first[i] = std::sqrt(x * x + y * y); // as written: no overflow-safe hypot
        second[i] = std::atan2(y, x);
    }
    return true;
}

bool Complex::convertRectangularToNormal(double* first, double* second, unsigned long count)
{
    if (!convertRectangularToPolar(first, second, count))
        return false;
    // The power is the square of the rounded magnitude, not x*x + y*y.
    for (unsigned long i = 0; i < count; ++i)
        first[i] = first[i] * first[i];
    return true;
}

bool Complex::convertPolarToRectangular(double* first, double* second, unsigned long count)
{
    if (first == nullptr || second == nullptr || count == 0)
        return false;
    for (unsigned long i = 0; i < count; ++i)
    {
        const double m = first[i];
        const double phase = second[i];
        first[i] = m * std::cos(phase);
        second[i] = m * std::sin(phase);
    }
    return true;
}

// Only the magnitudes are squared; the phases in second stay as they are.
bool Complex::convertPolarToNormal(double* first, double*, unsigned long count)
{
    if (first == nullptr || count == 0)
        return false;
    for (unsigned long i = 0; i < count; ++i)
        first[i] = first[i] * first[i];
    return true;
}

// Goes through polar form: powers become magnitudes, then magnitude and phase become real and
// imaginary parts.
bool Complex::convertNormalToRectangular(double* first, double* second, unsigned long count)
{
    if (!convertNormalToPolar(first, second, count))
        return false;
    return convertPolarToRectangular(first, second, count);
}

bool Complex::convertNormalToPolar(double* first, double*, unsigned long count)
{
    if (first == nullptr || count == 0)
        return false;
    for (unsigned long i = 0; i < count; ++i)
        first[i] = powerToMagnitude(first[i]);
    return true;
}

bool Complex::divRectangular(double* aFirst, double* aSecond, const double* bFirst,
                             const double* bSecond, unsigned long count)
{
    if (aFirst == nullptr || aSecond == nullptr || bFirst == nullptr || bSecond == nullptr
        || count == 0)
        return false;
    for (unsigned long i = 0; i < count; ++i)
    {
        const double ar = aFirst[i];
        const double ai = aSecond[i];
        const double br = bFirst[i];
        const double bi = bSecond[i];
        if (ar == 0.0 && ai == 0.0)
            continue; // zero stays zero, signs of its zeros included
        if (br == 0.0 && bi == 0.0)
        {
            aFirst[i] = 0.0;
            aSecond[i] = 0.0;
            continue;
        }
        // Multiplies a by the conjugate of b and divides by |b|^2. For (1+2i)/(1+1i), d is 0.5,
        // the real part is 0.5*(1+2) = 1.5 and the imaginary part is 0.5*(2-1) = 0.5.
        const double d = 1.0 / (br * br + bi * bi);
        aFirst[i] = d * (ar * br + ai * bi);
        aSecond[i] = d * (ai * br - ar * bi);
    }
    return true;
}

bool Complex::divPolar(double* aFirst, double* aSecond, const double* bFirst,
                       const double* bSecond, unsigned long count)
{
    if (aFirst == nullptr || aSecond == nullptr || bFirst == nullptr || bSecond == nullptr
        || count == 0)
        return false;
    for (unsigned long i = 0; i < count; ++i)
    {
        // Magnitudes divide and phases subtract: 4 at 1.0 rad over 2 at 0.25 rad gives 2 at 0.75
        // rad. A zero magnitude on either side gives 0, while the phase is still subtracted.
        aFirst[i] = (aFirst[i] == 0.0 || bFirst[i] == 0.0) ? 0.0 : aFirst[i] / bFirst[i];
        aSecond[i] = aSecond[i] - bSecond[i];
    }
    return true;
}

bool Complex::divNormal(double* aFirst, double* aSecond, const double* bFirst,
                        const double* bSecond, unsigned long count)
{
    // Powers follow the magnitude rule: a zero on either side gives a zero quotient.
    return divPolar(aFirst, aSecond, bFirst, bSecond, count);
}

} // namespace velmora::acoustics
