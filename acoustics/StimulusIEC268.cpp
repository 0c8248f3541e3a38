/*
 * The IEC268 stimulus: clone copies it, and curve maps a fixed programme spectrum onto the
 * caller's grid.
 */
#include "acoustics/StimulusIEC268.h"

#include "acoustics/PgmSpectrum.h"

namespace velmora::measurement {

StimulusIEC268::StimulusIEC268() : Stimulus("IEC268") {}

std::unique_ptr<Stimulus> StimulusIEC268::clone() const
{
    return std::make_unique<StimulusIEC268>(*this);
}

MemoryBlock<double> StimulusIEC268::curve(const MemoryBlock<double>& freqs) const
{
    // Frequency in Hz and level in dB from 20 Hz to 20 kHz, built once on first call; unlike the
    // EIA426B table, it falls gradually on both sides and is 0 dB only from 250 to 800 Hz.
    static const PgmSpectrum spectrum = {
        {20, -13.5},   {25, -10.2},   {31.5, -7.4},  {40, -5.2},    {50, -3.5},    {63, -2.3},
        {80, -1.4},    {100, -0.9},   {125, -0.5},   {160, -0.2},   {200, -0.1},   {250, 0},
        {315, 0},      {400, 0},      {500, 0},      {630, 0},      {800, 0},      {1000, -0.1},
        {1250, -0.3},  {1600, -0.6},  {2000, -1.0},  {2500, -1.6},  {3150, -2.5},  {4000, -3.7},
        {5000, -5.1},  {6300, -7.0},  {8000, -9.4},  {10000, -11.9}, {12500, -14.8},
        {16000, -18.2}, {20000, -21.6}};
    // How grid points between or beyond the table's rows get their levels is decided by
    // pgmSpectrumCurve.
    return pgmSpectrumCurve(spectrum, freqs);
}

} // namespace velmora::measurement
