#pragma once

#include "acoustics/Bandwidth.h"
#include "acoustics/FrequencyMask.h"
#include "acoustics/MemoryBlock.h"

#include <cstddef>
#include <cstdint>

namespace velmora::measurement {
class FrequencyResponse;
}

namespace velmora::acoustics {

// A transfer function as one gain and one time per third-octave band (28 bands, 31.5 Hz to
// 16 kHz, the grid freqsThird). A plain value: no lock, one thread at a time.
//
// Well-formed: gains and times have the same non-zero length (28). Operations on a basis that is
// not well-formed leave it as it is.
class CepstralBasis
{
public:
    enum Gain : std::int32_t
    {
        magnitude = 0, // linear amplitude ratio
        power = 1,     // magnitude squared
        decibel = 2    // 20 log10(magnitude)
    };

    enum Time : std::int32_t
    {
        delay = 0, // seconds
        phase = 1  // radians: 2 pi f delay, f the band's grid frequency
    };

    enum Operation : std::int32_t
    {
        Multiply = 0 // cascade: gains multiply (add in dB), delays add
    };

    // Every band set to gain and time, all mask bits set.
    CepstralBasis(Gain g, Time t, double gain, double time);
    // Every gain set to gain, unit delay, times 0.
    CepstralBasis(Gain g, double gain);
    // Gains and times 0.
    CepstralBasis(Gain g, Time t);
    CepstralBasis(const CepstralBasis& other);
    CepstralBasis(CepstralBasis&& other) noexcept;
    CepstralBasis& operator=(const CepstralBasis& other);
    CepstralBasis& operator=(CepstralBasis&& other) noexcept;
    ~CepstralBasis();

    // Changes b's units in place (gains first, then times); a basis that is not well-formed, or a
    // unit it does not know, is left unchanged.
    static void convert(CepstralBasis& b, Gain g, Time t);

    // Combines rhs into lhs band by band in lhs's units; lhs's mask is kept. Different band counts
    // leave lhs unchanged. Throws std::invalid_argument("Invalid arguments CepstralBasis::math")
    // when equal-unit times in phase units would have to be added.
    static CepstralBasis& math(CepstralBasis& lhs, Operation op, const CepstralBasis& rhs);

    // 28 band magnitudes and band delays of a 4097-point response on the grid k * 24000 / 4096 Hz
    // (any other length gives magnitude 1 and delay 0 in every band). Safe on several threads.
    static CepstralBasis encode(measurement::FrequencyResponse response);

    // Extra group delay per band (seconds) of a minimum-phase system with b's band gains; empty
    // for a basis that is not well-formed.
    static MemoryBlock<double> calcMinPhaseDelay(CepstralBasis b);

    // Phase offset per band (radians) for band delays in seconds, so that every band's phase is a
    // straight line joining the phase the lower bands have accumulated. Always third octaves.
    static MemoryBlock<double> calcInitialPhase(const MemoryBlock<double>& delays, Bandwidth bw);

    // Sum of the power gains of the bands selected by mask (every caller asks for power); 0 for a
    // basis that is not well-formed or an empty mask.
    double sum(Gain g, const FrequencyMask& mask) const;

    bool isWellFormed() const noexcept;

    const FrequencyMask& getMask() const noexcept { return mask; }
    void setMask(const FrequencyMask& m) noexcept { mask = m; }
    Gain getGainUnit() const noexcept { return gainUnit; }
    Time getTimeUnit() const noexcept { return timeUnit; }
    std::size_t getBandCount() const noexcept { return gains.size(); }
    MemoryBlock<double>& getGains() noexcept { return gains; }
    const MemoryBlock<double>& getGains() const noexcept { return gains; }
    MemoryBlock<double>& getTimes() noexcept { return times; }
    const MemoryBlock<double>& getTimes() const noexcept { return times; }
    const MemoryBlock<double>* getGrid() const noexcept { return grid; }

    // Replaces units and values together (the encoder and readers of stored responses).
    void assign(Gain g, Time t, MemoryBlock<double> newGains, MemoryBlock<double> newTimes);

private:
    FrequencyMask mask;
    Gain gainUnit;
    Time timeUnit;
    MemoryBlock<double> gains;
    MemoryBlock<double> times;
    const MemoryBlock<double>* grid;
};

} // namespace velmora::acoustics
