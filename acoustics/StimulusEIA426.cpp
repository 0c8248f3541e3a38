/*
 * The EIA426B stimulus: clone copies it, and curve maps a fixed programme spectrum onto the
 * caller's grid.
 */
#include "acoustics/StimulusEIA426.h"

#include "acoustics/PgmSpectrum.h"

namespace velmora::measurement {

StimulusEIA426::StimulusEIA426() : Stimulus("EIA426B") {}

std::unique_ptr<Stimulus> StimulusEIA426::clone() const
{
    return std::make_unique<StimulusEIA426>(*this);
}

MemoryBlock<double> StimulusEIA426::curve(const MemoryBlock<double>& freqs) const
{
    // Pairs of frequency in Hz and level in dB from 20 Hz to 20 kHz; as a function-local static it
    // is built once, on the first call, and shared by every instance.
    static const PgmSpectrum spectrum = {
        {20, -18},   {25, -14},   {31.5, -10}, {40, -6},     {50, 0},      {63, 0},
        {80, 0},     {100, 0},    {125, 0},    {160, 0},     {200, 0},     {250, 0},
        {315, 0},    {400, 0},    {500, 0},    {630, 0},     {800, 0},     {1000, 0},
        {1250, -1},  {1600, -2},  {2000, -3},  {2500, -4},   {3150, -5},   {4000, -6},
        {5000, -7},  {6300, -8},  {8000, -9},  {10000, -15}, {12500, -18}, {16000, -21},
        {20000, -24}};
    // How grid points between or beyond the table's rows get their levels is decided by
    // pgmSpectrumCurve.
    return pgmSpectrumCurve(spectrum, freqs);
}

} // namespace velmora::measurement
