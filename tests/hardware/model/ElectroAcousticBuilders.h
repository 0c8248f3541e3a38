#pragma once

// Builders of electro-acoustic test data: balloons whose values follow a formula of the grid
// indexes and the band, so that expected directivities can be computed, and drivers,
// transformers and presets with chosen indexes.

#include "hardware/model/Polar.h"
#include "hardware/model/Transducer.h"
#include "hardware/model/Transformer.h"
#include "hardware/model/UniversalFilter.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

// The resolution as the hardware reader derives it from the file's float step in degrees.
inline double resolutionOf(float stepDegrees)
{
    return static_cast<double>(stepDegrees) * 0.017453292519943295;
}

// Balloon values: pressure in pascals and band time of entry (a, p), band k.
inline double balloonGain(double a, double p, int k)
{
    return 2e-5 * (1.0 + a + 1000.0 * p + 0.001 * k);
}
inline double balloonTime(double a, double p, int k)
{
    return 0.5 * a + 0.25 * p + k;
}

// A polar of the given step whose balloon holds balloonGain and balloonTime. The on-axis level
// block is 0 dB, so the level difference of an entry is -20 log10(gain / 2e-5).
inline std::shared_ptr<measurement::Polar> formulaPolar(float stepDegrees, std::uint32_t index = 0)
{
    auto polar = std::make_shared<measurement::Polar>(index, resolutionOf(stepDegrees));
    polar->setBandBlock(1, MemoryBlock<double>(std::vector<double>(28, 0.0)));
    std::vector<double> levels;
    std::vector<double> times;
    for (int a = 0; a < polar->getAzimuthCount(); ++a)
        for (int p = 0; p < polar->getPolarCount(); ++p)
            for (int k = 0; k < 28; ++k)
            {
                levels.push_back(-20.0 * std::log10(balloonGain(a, p, k) / 2e-5));
                times.push_back(balloonTime(a, p, k));
            }
    polar->setBalloon(levels, times);
    return polar;
}

inline std::shared_ptr<measurement::Polar> polarWithIndex(std::uint32_t index)
{
    return std::make_shared<measurement::Polar>(index, resolutionOf(10.0f));
}

inline std::shared_ptr<hardware::Transformer> transformerWithIndex(std::uint32_t index, const std::string& name = "")
{
    return std::make_shared<hardware::Transformer>(name.empty() ? "T" + std::to_string(index) : name, index, 70);
}

inline std::shared_ptr<hardware::Transducer> driver(std::uint32_t index, std::int32_t polarIndex,
                                                    std::int32_t transformerIndex)
{
    auto d = std::make_shared<hardware::Transducer>();
    d->setName("D" + std::to_string(index));
    d->setIndex(index);
    d->setPolarIndex(polarIndex);
    d->setTransformerIndex(transformerIndex);
    return d;
}

inline std::shared_ptr<acoustics::UniversalFilter> preset(std::uint32_t index, const std::string& type,
                                                          const std::string& name, bool isDefault = false)
{
    auto f = std::make_shared<acoustics::UniversalFilter>();
    f->setIndex(index);
    f->setType(type);
    f->setPreset(name);
    f->setIsDefault(isDefault);
    return f;
}

} // namespace velmora::testing
