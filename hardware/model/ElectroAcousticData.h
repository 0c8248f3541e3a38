#pragma once

#include "hardware/model/FilterScope.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::measurement {
class Polar;
}

namespace velmora::hardware {
class Transducer;
class Transformer;
} // namespace velmora::hardware

namespace velmora::acoustics {

class UniversalFilter;

using FilterMap = std::unordered_map<FilterScope, std::vector<std::shared_ptr<UniversalFilter>>>;

// One acoustic data set of a loudspeaker model (one SPM entry of its file): balloons, transformers
// and drivers, and the model's factory EQ presets. Filled once while the model is loaded and only
// read afterwards: no lock of its own, no notifications. The presets are the same objects in every
// data set of a model, and the lookups hand out those objects, not copies.
class ElectroAcousticData
{
public:
    // Nulls dropped, each list sorted by index, and every driver whose polar and transformer are
    // both found linked to the polar and made the last child of the transformer. When any list is
    // empty the data set stays empty, name included.
    ElectroAcousticData(const std::string& name, std::vector<std::shared_ptr<measurement::Polar>> polars,
                        std::vector<std::shared_ptr<hardware::Transducer>> transducers,
                        std::vector<std::shared_ptr<hardware::Transformer>> transformers);
    virtual ~ElectroAcousticData();

    // Replaces the presets: in each scope nulls dropped and the rest sorted by index.
    void setUniversalFilters(FilterMap filters);

    // The presets of scope whose type and preset name equal type and name ignoring case, in index
    // order.
    std::vector<std::shared_ptr<UniversalFilter>> getEQPreset(FilterScope scope, std::string type,
                                                              std::string name) const;
    // The presets of scope in the category type (every category when type is empty), only the
    // defaults when defaultsOnly is set, in index order.
    std::vector<std::shared_ptr<UniversalFilter>> getEQPresets(FilterScope scope, std::string type,
                                                               bool defaultsOnly) const;

    std::string name;
    std::vector<std::shared_ptr<measurement::Polar>> polars;
    std::vector<std::shared_ptr<hardware::Transformer>> transformers;
    std::vector<std::shared_ptr<hardware::Transducer>> transducers;
    FilterMap universalFilters;
    double effectiveEQPowerRatio = 0.0;
};

// The data sets of a model by SPM name (byte-wise order).
using ElectroAcousticMap = std::map<std::string, std::shared_ptr<ElectroAcousticData>>;

} // namespace velmora::acoustics
