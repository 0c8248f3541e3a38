/*
 * Holds one process-wide cluster finder behind a mutex; findCluster returns null until a finder
 * has been installed.
 */
#include "hardware/model/ComponentCluster.h"

#include <mutex>

namespace velmora::model {

namespace {
std::mutex finderMutex;
ClusterFinder& installedFinder()
{
    static ClusterFinder finder;
    return finder;
}
} // namespace

void installClusterFinder(ClusterFinder finder)
{
    std::lock_guard<std::mutex> guard(finderMutex);
    installedFinder() = std::move(finder);
}

std::shared_ptr<ComponentCluster> findCluster(std::uint64_t uid)
{
    ClusterFinder finder;
    {
        std::lock_guard<std::mutex> guard(finderMutex);
        // Copied out so the finder runs without finderMutex held and may itself install or find.
        finder = installedFinder();
    }
    return finder ? finder(uid) : nullptr;
}

} // namespace velmora::model
