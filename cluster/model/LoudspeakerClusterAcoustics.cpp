// The cluster's acoustic controls (gain, delay, mute, cluster EQs, headroom) and what the
// acoustic simulation asks of a cluster: its arrivals at field points, their count, the
// propagation delay to a point and the beam algorithms its loudspeakers share.

#include "cluster/model/LoudspeakerClusterImpl.h"

#include "acoustics/ArrivalRows.h"
#include "acoustics/Environment.h"
#include "core/EqualIgnoreCase.h"
#include "core/math/Matrix4x4T.h"
#include "core/math/Tolerance.h"
#include "core/math/Units.h"
#include "hardware/model/ActiveFilterList.h"
#include "hardware/model/AmpChannelImpl.h"
#include "hardware/model/ClusterSystemImpl.h"
#include "hardware/model/LoudspeakerImpl.h"
#include "hardware/model/Polar.h"
#include "hardware/model/Transducer.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace velmora::model {

using acoustics::CepstralBasis;
using acoustics::UniversalFilter;
using hardware::AmpChanImpl;
using hardware::LoudspeakerImpl;
using hardware::Transducer;
using math::Matrix4x4T;
using math::Vector3T;

namespace {

using Guard = std::lock_guard<const Lock>;

// Floor for the cluster gain: a request of -80 dB is kept and returned as -60.
constexpr double minGainDb = -60.0;
// Ceiling for the cluster delay, in milliseconds.
constexpr double maxDelayMs = 10000.0;
// Headroom, in dB, used for a cluster without loudspeakers and for a loudspeaker without amp
// channels.
constexpr double headroomWithoutChannels = 60.0;
constexpr double minDistance = 0.01;  // m: spreading loss and air absorption never use less
constexpr double dBuReference = 0.7746; // V
// Start value of the minimum searches in getHeadroom and getPropagationDelay.
constexpr double largest = std::numeric_limits<double>::max();

// Factor that brings a value in the row unit to the column unit (seconds, ms, us).
constexpr double timeUnitFactor[3][3] = { { 1.0, 1000.0, 1000000.0 }, { 0.001, 1.0, 1000.0 }, { 0.000001, 0.001, 1.0 } };
// Row and column indices into timeUnitFactor.
constexpr int32_t seconds = 0;
constexpr int32_t milliseconds = 1;

double convertTime(double value, int32_t from, int32_t to)
{
    // A unit index outside 0 to 2 leaves the value unchanged; otherwise, for example, 250 ms to
    // seconds is 250 * 0.001 = 0.25.
    if (from < 0 || from > 2 || to < 0 || to > 2)
        return value;
    return value * timeUnitFactor[from][to];
}

double gainToDecibel(double value, int32_t unit)
{
    switch (unit) {
    // The absolute value keeps the logarithm defined for a negative factor: 0.5 in magnitude gives
    // about -6.02 dB, and zero gives minus infinity.
    case CepstralBasis::magnitude: return 20.0 * std::log10(std::fabs(value));
    case CepstralBasis::power: return 10.0 * std::log10(std::fabs(value));
    // Any other unit is taken to hold decibels already.
    default: return value;
    }
}

double decibelToGain(double db, int32_t unit)
{
    switch (unit) {
    // Inverse of gainToDecibel: -6 dB gives about 0.501 in magnitude and 0.251 in power.
    case CepstralBasis::magnitude: return std::pow(10.0, db / 20.0);
    case CepstralBasis::power: return std::pow(10.0, db / 10.0);
    default: return db;
    }
}

bool isFinite(const Vector3T<double>& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void addToTimes(CepstralBasis& basis, double seconds)
{
    for (double& t : basis.getTimes())
        t += seconds;
}

void scaleGains(CepstralBasis& basis, double factor)
{
    for (double& g : basis.getGains())
        g *= factor;
}

// Each filter's own delay, then its band response (gain and polarity, without the delay).
void applyFilters(CepstralBasis& response, const acoustics::ActiveFilters& filters)
{
    for (const auto& filter : filters) {
        if (!filter)
            continue;
        const double filterDelay = filter->getDelay();
        if (filterDelay != 0.0)
            addToTimes(response, filterDelay);
        CepstralBasis::math(response, CepstralBasis::Multiply, filter->getFilter());
    }
}

// Usable directivity: both blocks present and of one length.
bool isUsable(const CepstralBasis& response)
{
    return !response.getGains().empty() && response.getGains().size() == response.getTimes().size();
}

// Converts only when either unit differs, so a response already in magnitude and delay is left
// untouched.
void toMagnitudeAndDelay(CepstralBasis& response)
{
    if (response.getGainUnit() != CepstralBasis::magnitude || response.getTimeUnit() != CepstralBasis::delay)
        CepstralBasis::convert(response, CepstralBasis::magnitude, CepstralBasis::delay);
}

const ClusterSystemImpl* systemOf(const Node& cluster)
{
    // Null when the cluster has no parent or its parent is not a ClusterSystemImpl; callers then
    // skip the system filters and drive level.
    return dynamic_cast<const ClusterSystemImpl*>(cluster.getParent());
}

acoustics::ActiveFilters systemFilters(const ClusterSystemImpl* system)
{
    return system ? system->getFilters() : acoustics::ActiveFilters{};
}

} // namespace

// ---- Controls ----

void LoudspeakerClusterImpl::setMute(bool value)
{
    Guard guard(Node::lock);
    SetAndNotifyIfChanged(mute, value, ChangeAspect(ASPECT_CLUSTER_MUTE));
}

bool LoudspeakerClusterImpl::getMute() const
{
    Guard guard(Node::lock);
    return mute;
}

double LoudspeakerClusterImpl::setGain(double gainDb)
{
    Guard guard(Node::lock);
    // The floor is applied before conversion, so the stored factor never stands for less than -60
    // dB.
    const double g = std::max(minGainDb, gainDb);
    const double stored = decibelToGain(g, gainUnit);
    // A gain that is not finite, or whose factor overflows (above about 6165 dB), would make
    // every arrival non-finite.
    if (!std::isfinite(gainDb) || !std::isfinite(stored) || !std::isfinite(decibelToGain(g, CepstralBasis::magnitude)))
        return gainToDecibel(gain, gainUnit);
    SetAndNotifyIfChanged(gain, stored, ChangeAspect(ASPECT_CLUSTER_GAIN));
    // Returns the clamped request, not the stored value read back.
    return g;
}

double LoudspeakerClusterImpl::getGain() const
{
    Guard guard(Node::lock);
    return gainToDecibel(gain, gainUnit);
}

double LoudspeakerClusterImpl::setDelay(double delayMs)
{
    Guard guard(Node::lock);
    if (!std::isfinite(delayMs))
        return convertTime(delay, delayUnit, milliseconds);
    // Negative requests become 0 and requests above 10000 ms become 10000; the kept value is
    // stored in delayUnit, so 250 ms held in seconds is 0.25.
    const double d = delayMs < 0.0 ? 0.0 : std::min(maxDelayMs, delayMs);
    SetAndNotifyIfChanged(delay, convertTime(d, milliseconds, delayUnit), ChangeAspect(ASPECT_CLUSTER_DELAY));
    return d;
}

double LoudspeakerClusterImpl::getDelay() const
{
    Guard guard(Node::lock);
    return convertTime(delay, delayUnit, milliseconds);
}

// The EQ and filter changes are announced after the cluster lock is released (see core/Lock.h).

bool LoudspeakerClusterImpl::setActiveEQs(std::vector<std::shared_ptr<UniversalFilter>> filters, bool)
{
    bool applied = false;
    int changes = 0;
    {
        Guard guard(Node::lock);
        for (auto& filter : filters) {
            // Only filters of cluster scope are taken; null filters and other scopes are passed
            // over without counting as applied.
            if (!filter || filter->getScope() != acoustics::FilterScope::Cluster)
                continue;
            // The type name alone identifies an active EQ (exact letter case).
            const std::string type = filter->getType();
            const auto same = std::find_if(activeEqs.begin(), activeEqs.end(),
                                           [&](const std::shared_ptr<UniversalFilter>& active) {
                                               return active && active->getType() == type;
                                           });
            // A new type is appended and a different filter of a known type replaces the old one;
            // the very same filter again counts as applied but not as a change.
            if (same == activeEqs.end()) {
                activeEqs.push_back(filter);
                ++changes;
            } else if (*same != filter) {
                *same = filter;
                ++changes;
            }
            applied = true;
        }
    }
    // One EQ notification per change, sent after the guard's scope ends: two new types in one call
    // send two.
    for (; changes > 0; --changes)
        notify(ASPECT_CLUSTER_EQ);
    return applied;
}

bool LoudspeakerClusterImpl::addFilter(acoustics::FilterDataSet set)
{
    // A description with a value that is not finite makes no filter (as on every other level).
    auto filter = acoustics::makeClientFilter(std::move(set));
    // A null result from makeClientFilter gives false without touching the active EQs.
    return filter && setActiveEQs({ std::move(filter) }, false);
}

std::vector<acoustics::FilterDataCore> LoudspeakerClusterImpl::listFilters()
{
    Guard guard(Node::lock);
    return acoustics::describeFilters(activeEqs);
}

// A removed filter changes the sound as an added one does: running measurements are cancelled.
bool LoudspeakerClusterImpl::removeFilter(std::string type)
{
    bool removed = false;
    {
        Guard guard(Node::lock);
        removed = acoustics::eraseFiltersOfType(activeEqs, type);
    }
    // Notifies only when a filter of that type was actually erased.
    if (removed)
        notify(ASPECT_CLUSTER_EQ);
    return removed;
}

void LoudspeakerClusterImpl::removeAllFilters()
{
    bool hadAny = false;
    {
        Guard guard(Node::lock);
        hadAny = !activeEqs.empty();
        activeEqs.clear();
    }
    // Clearing an already empty list sends nothing.
    if (hadAny)
        notify(ASPECT_CLUSTER_EQ);
}

acoustics::ActiveFilters LoudspeakerClusterImpl::activeEqsCopy() const
{
    Guard guard(Node::lock);
    // Returns a copy so callers can walk the EQs without holding the cluster lock.
    return activeEqs;
}

void LoudspeakerClusterImpl::combineWithActiveEqs(CepstralBasis& response) const
{
    // The gain unit becomes magnitude and the time unit is kept, so the EQ products work on
    // amplitude factors.
    CepstralBasis::convert(response, CepstralBasis::magnitude, response.getTimeUnit());
    for (const auto& filter : activeEqsCopy())
        if (filter)
            CepstralBasis::math(response, CepstralBasis::Multiply, filter->getFilter());
}

double LoudspeakerClusterImpl::getHeadroom() const
{
    // The channels read the model root's stimulus and drive level under the root's lock, which the
    // root holds while it lets go of (and so may destroy) its clusters: the cluster lock is taken
    // only for each read of the cluster's own members, never around the channels.
    CepstralBasis base(CepstralBasis::power, CepstralBasis::delay, 1.0, 0.0);
    combineWithActiveEqs(base);
    const auto speakers = getChildren<LoudspeakerImpl>();
    double headroom = speakers.empty() ? headroomWithoutChannels : largest;
    for (const auto& speaker : speakers) {
        if (!speaker)
            continue;
        CepstralBasis response(base);
        // Each loudspeaker's own EQs come on top of the cluster EQs before its channels judge the
        // signal.
        speaker->combineWithActiveEqs(response);
        const auto channels = speaker->getDescendants<AmpChanImpl>();
        double h = channels.empty() ? headroomWithoutChannels : largest;
        for (const auto& channel : channels)
            if (channel)
                h = std::min(h, channel->calcMaxGain(CepstralBasis(response)));
        // The cluster's headroom is the smallest over all loudspeakers and, within each, over all
        // its channels.
        headroom = std::min(headroom, h);
    }
    const double x = headroom - getGain();
    // Subtracts the present gain: a channel that allows 12 dB with the gain at -6 dB leaves 18 dB.
    // Results within 1e-14 of zero are reported as exactly 0.
    return std::fabs(x) < 1e-14 ? 0.0 : x;
}

double LoudspeakerClusterImpl::gainFactor() const
{
    Guard guard(Node::lock);
    // Turns the stored gain into an amplitude factor whatever unit it is kept in: power takes its
    // square root (0 for a non-positive value), and decibels go through the exponential.
    switch (gainUnit) {
    case CepstralBasis::magnitude: return gain;
    case CepstralBasis::power: return gain > 0.0 ? std::sqrt(gain) : 0.0;
    case CepstralBasis::decibel: return std::exp(gain * math::amplitudeExponentPerDecibel);
    default: return gain;
    }
}

double LoudspeakerClusterImpl::delaySeconds() const
{
    Guard guard(Node::lock);
    return convertTime(delay, delayUnit, seconds);
}

// ---- Arrivals ----

// What one call of getArrivals reads once.
struct LoudspeakerClusterImpl::ArrivalContext
{
    // Points to the caller's vector, which must outlive the call; count is already clamped to the
    // points that exist.
    const std::vector<simulation::FieldPoint>* points = nullptr;
    std::size_t first = 0;
    std::size_t count = 0;
    CancelFlag cancel;
    const ClusterSystemImpl* system = nullptr;
    // Stays 1 V when the cluster has no system parent, so no drive level is applied.
    double driveVoltage = 1.0;
    double inverseSpeed = 0.0;
    // Per-band air absorption for third-octave bands, used only when its size matches a response's
    // band count.
    MemoryBlock<double> airLoss;
    double gainFactor = 1.0;
    double delay = 0.0;
    acoustics::ActiveFilters clusterEqs;
    acoustics::ActiveFilters systemFilters;
    // World to cluster frame; the transducer and loudspeaker inverses are put in front of it for
    // each transducer.
    Matrix4x4T<double> clusterInverse;
};

// Where collectTransducerArrivals puts each arrival it computes: an Arrival object in the point's
// list, or a row of a block.
struct LoudspeakerClusterImpl::ArrivalSink
{
    virtual ~ArrivalSink() = default;
    // Whether point i (of the call's points) takes arrivals.
    virtual bool wants(std::size_t i) const = 0;
    // The arrival of a transducer at point i; response may be taken over.
    virtual void take(std::size_t i, const Vector3T<double>& position, const Vector3T<double>& at,
                      CepstralBasis& response, const std::string& name,
                      const std::shared_ptr<hardware::Loudspeaker>& source) = 0;
};

namespace {

struct SlotSink : LoudspeakerClusterImpl::ArrivalSink
{
    // Holds references to the caller's slots, which must outlive the sink.
    SlotSink(LoudspeakerClusterImpl::ArrivalSlots& slots, uint64_t uid) : slots(slots), uid(uid) {}

    bool wants(std::size_t) const override { return true; }
    void take(std::size_t i, const Vector3T<double>& position, const Vector3T<double>& at, CepstralBasis& response,
              const std::string& name, const std::shared_ptr<hardware::Loudspeaker>& source) override
    {
        auto& slot = slots[i];
        // Lists are created on first arrival, so a point that gets none keeps a null slot.
        if (!slot)
            slot = std::make_shared<LoudspeakerClusterImpl::ArrivalList>();
        // The response is moved into the Arrival, which is why the caller refills its buffer for
        // each point.
        slot->push_back(std::make_shared<acoustics::Arrival>(position, at, std::move(response), uid, name, source));
    }

    LoudspeakerClusterImpl::ArrivalSlots& slots;
    const uint64_t uid;
};

struct RowSink : LoudspeakerClusterImpl::ArrivalSink
{
    RowSink(acoustics::ArrivalRows& rows, const std::vector<char>& visible) : rows(rows), visible(visible) {}

    // An empty visibility vector wants every point; an index past its end is not wanted.
    bool wants(std::size_t i) const override { return visible.empty() || (i < visible.size() && visible[i] != 0); }
    void take(std::size_t i, const Vector3T<double>&, const Vector3T<double>&, CepstralBasis& response,
              const std::string&, const std::shared_ptr<hardware::Loudspeaker>&) override
    {
        rows.add(i, response);
    }

    acoustics::ArrivalRows& rows;
    const std::vector<char>& visible;
};

} // namespace

LoudspeakerClusterImpl::ArrivalSlots LoudspeakerClusterImpl::getArrivals(const std::vector<simulation::FieldPoint>& points,
                                                                         CancelFlag cancel, uint64_t first, uint64_t count) const
{
    // Only points that exist are read.
    const uint64_t available = first < points.size() ? points.size() - first : 0;
    // Reads only points that exist: 10 points, first 8 and count 5 give 2 slots; allPoints takes
    // all from first on.
    const uint64_t n = count == allPoints ? available : std::min(count, available);
    ArrivalSlots slots(n);
    SlotSink sink(slots, getUid());
    collectArrivals(points, std::move(cancel), first, n, sink);
    return slots;
}

void LoudspeakerClusterImpl::getArrivalRows(const std::vector<simulation::FieldPoint>& points, CancelFlag cancel,
                                            uint64_t first, uint64_t count, const std::vector<char>& visible,
                                            acoustics::ArrivalRows& rows) const
{
    RowSink sink(rows, visible);
    // The count is passed unclamped; collectArrivals clamps it again.
    collectArrivals(points, std::move(cancel), first, count, sink);
}

uint64_t LoudspeakerClusterImpl::collectArrivals(const std::vector<simulation::FieldPoint>& points, CancelFlag cancel,
                                                 uint64_t first, uint64_t count, ArrivalSink& sink) const
{
    // Only points that exist are read.
    const uint64_t available = first < points.size() ? points.size() - first : 0;
    const uint64_t n = count == allPoints ? available : std::min(count, available);
    if (n == 0)
        return 0;

    ArrivalContext context;
    context.points = &points;
    context.first = first;
    context.count = n;
    context.cancel = std::move(cancel);
    context.system = systemOf(*this);
    if (context.system)
        context.driveVoltage = std::exp(context.system->getDriveLeveldBu() * math::amplitudeExponentPerDecibel) * dBuReference;
    auto& environment = acoustics::Environment::instance();
    context.inverseSpeed = environment.getSpeedOfSoundInverse();
    context.airLoss = environment.getAirLossCoefficients(acoustics::Bandwidth::ThirdOctave);
    context.gainFactor = gainFactor();
    context.delay = delaySeconds();
    context.clusterEqs = activeEqsCopy();
    context.systemFilters = systemFilters(context.system);
    // Everything above is read once, under the locks of its own getters, so the loops below touch
    // no cluster member.
    context.clusterInverse = getInverseTransform();

    for (const auto& speaker : getChildren<LoudspeakerImpl>()) {
        // Muted loudspeakers contribute no arrivals.
        if (!speaker || speaker->getMute())
            continue;
        const std::shared_ptr<hardware::Loudspeaker> source = speaker;
        for (const auto& channel : speaker->getChildren<AmpChanImpl>()) {
            if (!channel)
                continue;
            for (const auto& transducer : channel->getDescendants<Transducer>()) {
                if (!transducer)
                    continue;
                // A transducer is collected only while a cancel flag is present and still false;
                // with no flag, or once it is set, the remaining transducers are skipped.
                if (!context.cancel || context.cancel->load())
                    continue;
                collectTransducerArrivals(context, *speaker, source, *channel, *transducer, sink);
            }
        }
    }
    // Returns the clamped point count whether or not the loops ran to the end.
    return n;
}

void LoudspeakerClusterImpl::collectTransducerArrivals(const ArrivalContext& context, const LoudspeakerImpl& speaker,
                                                       const std::shared_ptr<hardware::Loudspeaker>& source,
                                                       const AmpChanImpl& channel, const Transducer& transducer,
                                                       ArrivalSink& sink) const
{
    // World point -> transducer frame, and the transducer's world position.
    const Matrix4x4T<double> toTransducer = transducer.getInverseTransform() * speaker.getInverseTransform() * context.clusterInverse;
    // The inverse maps the transducer's origin back into the world, giving its world position.
    const Vector3T<double> position = toTransducer.inverse().transformPoint({ 0.0, 0.0, 0.0 });
    const std::string name = transducer.getName();
    const std::shared_ptr<measurement::Polar> polar = transducer.getPolarRef().lock();
    // A polar that has expired or was never set yields no arrivals for this transducer.
    if (!polar)
        return;

    // The part of the chain that does not depend on the point, in the order it acts: level,
    // cluster delay, amp channel filters, limiter, loudspeaker filters, cluster EQs, system
    // filters and drive voltage.
    CepstralBasis chain(CepstralBasis::magnitude, CepstralBasis::delay, 1.0, 0.0);
    const double g = transducer.getGain() * context.gainFactor;
    if (g != 1.0 && g != 0.0)
        scaleGains(chain, g);
    if (context.delay > 0.0)
        addToTimes(chain, context.delay);
    applyFilters(chain, channel.getActiveEQs());
    const double limiter = channel.getLimiterGain();
    // The limiter scales only when it is strictly between 0 and 1.
    if (limiter > 0.0 && limiter < 1.0)
        scaleGains(chain, limiter);
    applyFilters(chain, speaker.getActiveEQs());
    applyFilters(chain, context.clusterEqs);
    // System filters and drive voltage apply only when the parent is a system.
    if (context.system) {
        applyFilters(chain, context.systemFilters);
        scaleGains(chain, context.driveVoltage);
    }
    const uint64_t channelNumber = channel.getChannelIndex();
    const std::size_t bands = chain.getBandCount();
    const double* chainGains = chain.getGains().data();
    const double* chainTimes = chain.getTimes().data();
    const uint64_t beams = getNumBeams();
    // With beams, the cluster's beam EQ basis, copied under the lock; without beams it is not
    // used.
    const CepstralBasis level = beams == 0 ? CepstralBasis(CepstralBasis::magnitude, CepstralBasis::delay)
                                           : beamEqBasisCopy();
    // Filled in place point by point: a lookup allocates only when the response was taken over.
    CepstralBasis response(CepstralBasis::magnitude, CepstralBasis::delay);

    for (std::size_t i = 0; i < context.count; ++i) {
        if (!sink.wants(i))
            continue;
        const auto& point = (*context.points)[context.first + i];
        const Vector3T<double> at{ point.x, point.y, point.z };
        // Points with a non-finite coordinate are skipped.
        if (!isFinite(at))
            continue;
        const Vector3T<double> v = toTransducer.transformPoint(at);
        // Directivity is looked up with the point in the transducer's own frame.
        polar->getDirectivity(v, response);
        if (!isUsable(response))
            continue;
        toMagnitudeAndDelay(response);
        const double r = v.length();
        const double t = r * context.inverseSpeed;
        const double d = std::max(minDistance, r);
        // Distance is floored at 0.01 m for the loss terms only: r = 4 m gives 0.25, and r = 0.001
        // m gives 100 instead of 1000. The travel time still uses the true r.
        const double spreading = 1.0 / d;
        double* gains = response.getGains().data();
        double* times = response.getTimes().data();
        const std::size_t n = response.getBandCount();
        // Air absorption and the point-independent chain are applied only when their band counts
        // match the directivity's.
        const bool airLoss = !context.airLoss.empty() && context.airLoss.size() == n;
        const bool chained = n == bands;
        for (std::size_t k = 0; k < n; ++k) {
            double gk = gains[k] * spreading;
            if (airLoss)
                gk *= std::exp(context.airLoss[k] * d * math::amplitudeExponentPerDecibel);
            double tk = times[k] + t;
            if (chained) {
                gk *= chainGains[k];
                tk += chainTimes[k];
            }
            gains[k] = gk;
            times[k] = tk;
        }

        // Without beams there is one arrival per transducer and point; with beams there is one per
        // beam.
        if (beams == 0) {
            sink.take(i, position, at, response, name, source);
            continue;
        }
        for (uint64_t b = 0; b < beams; ++b) {
            // Each beam works on its own copy, since the sink may take it over and response is
            // still needed for the next beam.
            CepstralBasis beam(response);
            CepstralBasis::math(beam, CepstralBasis::Multiply, speaker.getBeamEQ(b, channelNumber));
            if (beam.getBandCount() != 0 && level.getBandCount() == beam.getBandCount())
                for (std::size_t k = 0; k < beam.getBandCount(); ++k)
                    beam.getGains()[k] *= level.getGains()[k];
            sink.take(i, position, at, beam, name, source);
        }
    }
}

CepstralBasis LoudspeakerClusterImpl::beamEqBasisCopy() const
{
    Guard guard(Node::lock);
    return beamEqBasis;
}

std::shared_ptr<LoudspeakerClusterImpl::ArrivalList> LoudspeakerClusterImpl::getArrivals(simulation::FieldPoint point,
                                                                                        CancelFlag cancel) const
{
    const std::vector<simulation::FieldPoint> points{ point };
    auto slots = getArrivals(points, std::move(cancel), 0, allPoints);
    // A point that got no arrival returns an empty list, never null.
    return slots.front() ? slots.front() : std::make_shared<ArrivalList>();
}

uint64_t LoudspeakerClusterImpl::getNumArrivals() const
{
    Guard guard(Node::lock);
    // A muted cluster reports none; otherwise it counts the transducers of unmuted loudspeakers,
    // one each, regardless of beams.
    if (mute)
        return 0;
    uint64_t total = 0;
    for (const auto& speaker : getChildren<hardware::Loudspeaker>())
        if (speaker && !speaker->getMute())
            total += speaker->getDescendants<Transducer>().size();
    return total;
}

double LoudspeakerClusterImpl::getPropagationDelay(Vector3T<double> location) const
{
    if (!isFinite(location))
        return 0.0;
    const Matrix4x4T<double> cluster = getTransform();

    // The loudspeaker whose axis points closest at the location; the first on a tie.
    std::shared_ptr<LoudspeakerImpl> chosen;
    Matrix4x4T<double> chosenTransform;
    hardware::ExcessPhaseParams params;
    double best = largest;
    for (const auto& speaker : getChildren<LoudspeakerImpl>()) {
        if (!speaker)
            continue;
        const Matrix4x4T<double> w = cluster * speaker->getTransform();
        // The first column of the world transform: the loudspeaker's local x axis in world
        // coordinates.
        const Vector3T<double> axis{ w(0, 0), w(1, 0), w(2, 0) };
        const Vector3T<double> origin = w.transformPoint({ 0.0, 0.0, 0.0 });
        const Vector3T<double> dir = (location - origin).normalized();
        double theta = 0.0;
        // Nearly equal directions count as angle 0; otherwise the cosine is clamped to [-1, 1] so
        // acos stays defined under rounding.
        if (!math::almostEqual(axis, dir)) {
            const double dot = axis.dot(dir);
            const double lengths = axis.length() * dir.length();
            const double cosine = (dot == 0.0 || lengths == 0.0) ? 0.0 : dot / lengths;
            theta = std::acos(std::clamp(cosine, -1.0, 1.0));
        }
        if (std::fabs(theta) < best) {
            best = std::fabs(theta);
            chosen = speaker;
            chosenTransform = w;
            params = speaker->getExcessPhaseParams();
        }
    }
    if (!chosen)
        return 0.0;

    std::shared_ptr<AmpChanImpl> channel;
    std::shared_ptr<Transducer> transducer;
    for (const auto& c : chosen->getChildren<AmpChanImpl>()) {
        for (const auto& t : c ? c->getDescendants<Transducer>() : std::deque<std::shared_ptr<Transducer>>{})
            if (t && std::equalIgnoreCase(t->getName(), params.transducerName)) {
                channel = c;
                transducer = t;
                break;
            }
        if (transducer)
            break;
    }
    if (!transducer)
        return 0.0;

    const auto polar = transducer->getPolar();
    const Matrix4x4T<double> w = chosenTransform * transducer->getTransform();
    const Vector3T<double> v = w.inverse().transformPoint(location);
    // Uses the unit direction, not the point, for the directivity lookup.
    CepstralBasis response = polar ? polar->getDirectivity(v.normalized()) : CepstralBasis(CepstralBasis::magnitude, CepstralBasis::delay);
    if (!isUsable(response))
        return 0.0;
    // A directivity in phase units would not average to a delay.
    toMagnitudeAndDelay(response);
    const double t = v.length() * acoustics::Environment::instance().getSpeedOfSoundInverse();
    if (t != 0.0)
        addToTimes(response, t);
    const double clusterDelay = delaySeconds();
    if (clusterDelay != 0.0)
        addToTimes(response, clusterDelay);
    // The filter order is the one collectTransducerArrivals uses, without the gain steps, which do
    // not change delays.
    applyFilters(response, channel->getActiveEQs());
    applyFilters(response, chosen->getActiveEQs());
    applyFilters(response, activeEqsCopy());
    if (const auto* system = systemOf(*this))
        applyFilters(response, system->getFilters());

    const int64_t bands = static_cast<int64_t>(response.getBandCount());
    const int64_t start = params.startIndex;
    // Averages the delays over bands start to stop, with stop limited to the last band. With 31
    // bands, start 10 and stop 40 give last 30, which averages 21 values.
    const int64_t last = std::min(params.stopIndex, bands - 1);
    // A negative start, or one past the bands that remain, throws instead of returning.
    if (start < 0 || last < start)
        throw std::out_of_range("Invalid index for sum");
    double sum = 0.0;
    for (int64_t k = start; k <= last; ++k)
        sum += response.getTimes()[static_cast<std::size_t>(k)];
    // A zero sum returns 0 directly.
    return sum == 0.0 ? 0.0 : sum / static_cast<double>(last - start + 1);
}

std::vector<acoustics::BeamSteer::BeamAlgorithm> LoudspeakerClusterImpl::getAlgorithmTypes() const
{
    std::vector<acoustics::BeamSteer::BeamAlgorithm> result;
    bool first = true;
    for (const auto& speaker : getChildren<hardware::Loudspeaker>()) {
        if (!speaker)
            continue;
        auto offered = speaker->getAlgorithmTypes();
        // Sorting each list lets set_intersection keep only the algorithms offered by every
        // loudspeaker so far.
        std::sort(offered.begin(), offered.end());
        if (first) {
            result = std::move(offered);
            first = false;
        } else {
            std::vector<acoustics::BeamSteer::BeamAlgorithm> common;
            std::set_intersection(result.begin(), result.end(), offered.begin(), offered.end(), std::back_inserter(common));
            result = std::move(common);
        }
        // Once nothing is common no later loudspeaker can add any, so the loop stops; with no
        // loudspeakers the result is empty.
        if (result.empty())
            break;
    }
    return result;
}

} // namespace velmora::model
