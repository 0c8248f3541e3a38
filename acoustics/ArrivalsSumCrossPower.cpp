#include "acoustics/ArrivalsSumCrossPower.h"

#include "acoustics/CepstralBasisTables.h"

#include <cmath>

namespace velmora::acoustics {

namespace {

// Offsets at or beyond this many periods have no coherence left (entry 551 of the envelope on).
constexpr double coherenceLimit = 5.508932669994414;
constexpr double twoPi = 6.283185307179586;

double coherence(double periods, const MemoryBlock<double>& envelope)
{
    const double offset = std::abs(periods);
    if (!(offset < coherenceLimit))
        return 0.0; // also NaN
    // Rounds half to even in the default rounding mode.
    const double entry = std::nearbyint(100.0 * offset);
    const auto e = static_cast<std::size_t>(entry);
    return e < envelope.size() ? envelope[e] : 0.0;
}

bool carriesBands(const Arrival& a, std::size_t n)
{
    return a.getResponse().getGains().size() == n && a.getDelayPeriods().size() == n
           && a.getInitialPhases().size() == n;
}

} // namespace

CepstralBasis ArrivalsSumCrossPower::sumArrivals(const std::shared_ptr<ArrivalList>& arrivals)
{
    CepstralBasis result(CepstralBasis::power, CepstralBasis::delay, 0.0, 0.0);
    if (!arrivals || arrivals->empty() || !arrivals->at(0)
        || !arrivals->at(0)->getResponse().isWellFormed())
        return result;
    const std::size_t n = arrivals->at(0)->getResponse().getBandCount();
    if (n != result.getBandCount())
        return result;

    const MemoryBlock<double>& envelope = detail::bandTables().autoCorrelationEnvThird;
    MemoryBlock<double>& total = result.getGains();

    for (std::size_t i = 0; i < arrivals->size(); ++i)
    {
        const std::shared_ptr<Arrival>& ai = arrivals->at(i);
        if (!ai)
            continue;

        CepstralBasis powerTerm(ai->getResponse());
        CepstralBasis::convert(powerTerm, CepstralBasis::power, powerTerm.getTimeUnit());
        if (powerTerm.getBandCount() == n)
            total += powerTerm.getGains();

        if (!carriesBands(*ai, n))
            continue;
        const double* mi = ai->getResponse().getGains().data();
        const double* ci = ai->getDelayPeriods().data();
        const double* phi = ai->getInitialPhases().data();
        const std::uint32_t maskI = ai->getResponse().getMask().mask;

        for (std::size_t j = i + 1; j < arrivals->size(); ++j)
        {
            const std::shared_ptr<Arrival>& aj = arrivals->at(j);
            if (!aj || !carriesBands(*aj, n) || (maskI & aj->getResponse().getMask().mask) == 0)
                continue;
            const double* mj = aj->getResponse().getGains().data();
            const double* cj = aj->getDelayPeriods().data();
            const double* phj = aj->getInitialPhases().data();
            for (std::size_t k = 0; k < n; ++k)
            {
                const double dc = ci[k] - cj[k];
                const double rho = coherence(dc, envelope);
                const double w = rho > 0.0 ? rho * std::cos((phi[k] - phj[k]) - twoPi * dc) : rho;
                total[k] += 2.0 * mi[k] * mj[k] * w;
            }
        }
    }
    return result;
}

} // namespace velmora::acoustics
