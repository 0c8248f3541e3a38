#pragma once

#include "core/Lock.h"
#include "core/Orientation.h"
#include "core/math/Angle.h"
#include "optimization/AutoSplayFieldpoint.h"
#include "optimization/CabinetConfig.h"
#include "optimization/CurveAlongS.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace velmora::hardware {
class LoudspeakerImpl;
}
namespace velmora::model {
class LoudspeakerClusterImpl;
}

namespace velmora::optimization {

class OptimizationParams;
struct NFCGroup;

// Checks a splay configuration acoustically and chooses near-field corrections for groups of
// cabinets. It puts the configuration under test on the live cluster and its mirror twin, asks the
// engine for the levels at the probe points and, per group, searches the correction that brings
// the levels along the arc length closest to the target curve.
//
// Engaging saves, once, everything it will change (the orientation of both clusters and of each
// of their cabinets, and each cabinet's correction by preset name); restore puts exactly that
// back. Lock order: this optimiser, then the parameters, then the clusters and their cabinets.
// The level probe runs with the lock held.
class AcousticOptimizer
{
public:
    using LevelProbe = std::function<void(std::vector<uint64_t> clusterIds, std::vector<AutoSplayFieldpoint>& points)>;

    // Rounds of the correction search after the sensitivities are measured; each is a full
    // calculation. A search whose error keeps equal could otherwise go on for ever.
    static constexpr int maxNfcIterations = 20;

    // An optimiser with nothing to work on: every operation does nothing.
    AcousticOptimizer() = default;
    AcousticOptimizer(LevelProbe computeLevels, std::shared_ptr<model::LoudspeakerClusterImpl> cluster,
                      std::shared_ptr<model::LoudspeakerClusterImpl> partnerCluster);
    AcousticOptimizer(const AcousticOptimizer&) = delete;
    AcousticOptimizer& operator=(const AcousticOptimizer&) = delete;

    // The inputs the handler gives after construction.
    void setParams(std::shared_ptr<OptimizationParams> params);
    void setTargetCurve(CurveAlongS curve); // levels relative to the reference target
    void setReferenceS(double s); // NaN when the reference could not be placed
    void setProbePoints(std::vector<AutoSplayFieldpoint> points);
    void setOtherClusterIds(std::vector<uint64_t> ids);

    std::vector<AutoSplayFieldpoint> getProbePoints() const;
    bool isEngaged() const;
    // Filled at the first engagement: per loudspeaker its uid and correction value, and below the
    // top one its splay name and splay value.
    std::vector<CabinetConfig> getSavedCabinets() const;
    Orientation getSavedOrientation() const;

    // Takes the configuration when it has one entry per loudspeaker of the cluster; otherwise
    // nothing changes.
    void setWorkingResult(std::vector<CabinetConfig> cabinets, math::Angle pitch);
    // Applies the working configuration to the cluster and the twin: the pitch to each cluster
    // (keeping its own roll and yaw), each entry's angle as the pitch of the cabinet of its index
    // below the top one, and each entry's correction. Only cabinets that have an entry are
    // touched. The first call saves the state first.
    void engageClusters();
    // Puts back what engaging changed, each cluster and cabinet from its own record, and ends the
    // engaged state. Cabinets that have left their cluster since are not touched. Nothing when not
    // engaged. A setter that throws does not stop the rest: every orientation and correction that
    // can be put back is, and the first exception is then rethrown.
    void restore();
    // The level at every probe point as a curve over s (decreasing s), measured with the cluster,
    // the twin and, when asked, the other clusters. Levels are cleared to NaN before each probe,
    // so a point the engine answers nothing for reads NaN. An empty curve without a cluster.
    CurveAlongS runSPLComputation(bool withOtherClusters);
    // The working configuration with the chosen correction of each grouped cabinet. The
    // loudspeakers are left with the values of the last applied round. Every correction is NaN
    // when a probe answered no level at all; the working configuration comes back unchanged when
    // not engaged or when the grouping does not describe the cluster. Empty without a cluster,
    // a level probe or parameters. The error searched is taken over the probe points where the
    // target curve is defined; with none of them defined, or a missing level or reference at one
    // of them, no correction is searched.
    std::vector<CabinetConfig> computeNFCs();
    // The groups of the parameters' grouping as computeNFCs forms them, at NFC 0 and without
    // sensitivities: consecutive cabinets from the top, each cabinet's loudspeaker followed by the
    // twin's of the same index. None when the sizes do not add up to the working configuration's
    // cabinet count (an oversized entry or a sum that would wrap included) or without parameters.
    std::vector<NFCGroup> buildGroups() const;

private:
    struct SavedCabinet
    {
        std::shared_ptr<hardware::LoudspeakerImpl> speaker;
        Orientation orientation;
        std::string nfcPreset;
    };
    struct SavedCluster
    {
        Orientation orientation;
        std::vector<SavedCabinet> cabinets;
    };

    // Callers hold the lock.
    void saveState();
    void engage(const std::shared_ptr<model::LoudspeakerClusterImpl>& target, const Orientation& own);
    // Keeps the first exception of a setter in firstFailure and goes on with the next.
    static void restoreCluster(const std::shared_ptr<model::LoudspeakerClusterImpl>& target, const SavedCluster& saved,
                               std::exception_ptr& firstFailure);

    bool engaged = false;
    std::vector<uint64_t> otherClusterIds;
    CurveAlongS targetCurve;
    double referenceS = std::numeric_limits<double>::quiet_NaN();
    std::vector<AutoSplayFieldpoint> probePoints;
    std::shared_ptr<OptimizationParams> params;
    LevelProbe computeLevels;
    std::shared_ptr<model::LoudspeakerClusterImpl> cluster;
    std::shared_ptr<model::LoudspeakerClusterImpl> partnerCluster;
    std::vector<CabinetConfig> savedCabinets;
    std::vector<CabinetConfig> workingCabinets;
    Orientation savedOrientation;
    math::Angle workingPitch;
    SavedCluster savedClusterState;
    SavedCluster savedPartnerState;
    mutable Lock lock;
};

} // namespace velmora::optimization
