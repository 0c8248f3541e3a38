// The maximum gain of an amplifier channel per call (model root lookup, a new stimulus, the
// first EQ's response, the band arithmetic), beside a baseline in the same run: the same 28-band
// arithmetic on arrays prepared once (normalised stimulus voltages, the response with the EQ
// applied, driver gain and MIV). The ratio of the two times is the figure to watch.

#include "acoustics/StimulusFactory.h"
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/ClusterSystemImpl.h"
#include "hardware/model/FilterScope.h"
#include "hardware/model/Transducer.h"
#include "hardware/model/Transformer.h"
#include "hardware/model/UniversalFilter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace velmora;
using acoustics::CepstralBasis;

struct Channel
{
    Channel()
    {
        root->addChild(channel);
        auto transformer = std::make_shared<hardware::Transformer>("LF", 0, 70);
        channel->addChild(transformer);
        auto driver = std::make_shared<hardware::Transducer>();
        driver->setGain(0.8);
        transformer->addChild(driver);
        eq->setScope(acoustics::FilterScope::AmpChannel);
        eq->setType("LF");
        eq->setMiv(10.0);
        channel->setActiveEQs({ eq }, false);
    }

    std::shared_ptr<model::ClusterSystemImpl> root = std::make_shared<model::ClusterSystemImpl>();
    std::shared_ptr<hardware::AmpChanImpl> channel = std::make_shared<hardware::AmpChanImpl>("LF", 0);
    std::shared_ptr<acoustics::UniversalFilter> eq = std::make_shared<acoustics::UniversalFilter>();
};

CepstralBasis response()
{
    CepstralBasis r(CepstralBasis::magnitude, 1.0);
    for (size_t i = 0; i < r.getBandCount(); ++i)
        r.getGains()[i] = 0.5 + 0.02 * static_cast<double>(i);
    return r;
}

void BM_CalcMaxGain(benchmark::State& state)
{
    Channel c;
    const auto r = response();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.channel->calcMaxGain(r));
}
BENCHMARK(BM_CalcMaxGain);

void BM_PreparedBandArithmetic(benchmark::State& state)
{
    Channel c;
    // Everything that does not change between calls, computed once.
    auto stimulus = measurement::StimulusFactory::getStimulus(c.root->getStimulus());
    stimulus->setFreqs(hardware::AmpChanImpl::bandGrid());
    CepstralBasis s(CepstralBasis::decibel, 0.0);
    stimulus->apply(s.getGains());
    CepstralBasis m(s);
    CepstralBasis::convert(m, CepstralBasis::magnitude, m.getTimeUnit());
    const double root = std::sqrt(s.sum(CepstralBasis::power, s.getMask()));
    const double volts = 0.7746 * std::exp(c.root->getDriveLeveldBu() * 0.11512925464970229);
    CepstralBasis r = response();
    CepstralBasis::math(r, CepstralBasis::Multiply, c.eq->getFilter());
    std::vector<double> gains(r.getGains().size());
    std::vector<double> voltages(gains.size());
    for (size_t i = 0; i < gains.size(); ++i) {
        gains[i] = r.getGains()[i];
        voltages[i] = m.getGains()[i] == 0.0 ? 0.0 : volts * m.getGains()[i] / root;
    }
    const double driverGain = 0.8;
    const double miv = 10.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gains.data());
        double q = 0.0;
        for (size_t i = 0; i < gains.size(); ++i) {
            const double p = gains[i] * driverGain * voltages[i];
            q += p * p;
        }
        benchmark::DoNotOptimize(20.0 * std::log10(std::fabs(miv)) - 20.0 * std::log10(std::sqrt(q)));
    }
}
BENCHMARK(BM_PreparedBandArithmetic);

} // namespace

BENCHMARK_MAIN();
