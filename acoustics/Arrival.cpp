/*
 * Builds an Arrival by converting its response to magnitude and delay units. It then derives, per
 * band, the initial phases and the total delays in band-centre periods that a coherent sum reads.
 */
#include "acoustics/Arrival.h"

#include "acoustics/CepstralBasisTables.h"

#include <utility>

namespace velmora::acoustics {

Arrival::Arrival(math::Vector3T<double> sourceIn, math::Vector3T<double> receiverIn,
                 CepstralBasis responseIn, std::uint64_t idIn, std::string nameIn,
                 std::shared_ptr<hardware::Loudspeaker> loudspeakerIn)
    : source(sourceIn), receiver(receiverIn), name(std::move(nameIn)), id(idIn),
      loudspeaker(std::move(loudspeakerIn)), response(std::move(responseIn))
{
    CepstralBasis::convert(response, CepstralBasis::magnitude, CepstralBasis::delay);

    MemoryBlock<double> total(response.getTimes());
    const MemoryBlock<double> minPhase = CepstralBasis::calcMinPhaseDelay(response);
    // The minimum-phase delay is added only when both blocks have the same band count; otherwise
    // the total stays the plain band delays.
    if (!total.empty() && total.size() == minPhase.size())
        total += minPhase;

    // Phases are taken from the total delay in seconds, so this must run before the multiply by
    // the band centres.
    initialPhases = CepstralBasis::calcInitialPhase(total, Bandwidth::ThirdOctave);

    const MemoryBlock<double>& centres = detail::bandTables().freqsThird;
    if (!total.empty() && total.size() == centres.size())
        total *= centres;
    delayPeriods = std::move(total);
}

Arrival::~Arrival() = default;

} // namespace velmora::acoustics
