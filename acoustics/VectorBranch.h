#pragma once

namespace velmora::acoustics {

// Which branch the loops that have a wide form (four bands or rows at a time, AVX2) take: the
// pair terms of ArrivalsSumCrossPower::sumRows and the minimum-phase delays of ArrivalRows. Both
// branches give the same figures to the bit; the processor decides, once per process. Tests
// force each branch in turn, so that the plain one, which a processor without AVX2 takes, is
// checked on every machine.
class VectorBranch
{
public:
    enum class Choice
    {
        Automatic, // the wide branch where the processor has it
        Plain,
        Wide
    };

    // Whether the processor runs the wide branch.
    static bool wideAvailable();
    // For tests only: every later call takes the chosen branch, process-wide, until Automatic
    // restores the processor's choice. Wide is refused (false, nothing changes) where the
    // processor does not run it.
    static bool force(Choice choice);
    // Whether the wide branch is taken now.
    static bool wide();
};

} // namespace velmora::acoustics
