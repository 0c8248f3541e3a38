// A whole auto-splay run over TCP on the generated "auto-splay" set: the answer's four tables, the
// model left as it was, and the answer applied by the client's own Sets.

#include "AutoSplayScene.h"
#include "RunnerSuite.h"

#include "api/data/PropertyTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

// Command numbers used with the session below: the subject for single cabinets, the properties
// carrying a cabinet's "Splay" and "EQPresets", and the cluster property that answers an
// auto-splay run.
constexpr std::uint32_t loudspeakerSubject = 6, runSplayProperty = 30, runPresetProperty = 29, runAutoSplay = 48;
using UidList = std::vector<std::uint64_t>;

// What the client can read of one cluster that a run might touch.
struct ClusterView
{
    // Compared with a tolerance of 1e-9 per component by operator==, while the other two fields
    // must match exactly and in order.
    data::Triplet orientation;
    // One entry per cabinet in the order cabinetsOf lists them, or "?" when the Get reply has no
    // "Splay".
    std::vector<std::string> splays;
    std::vector<std::vector<std::string>> presets; // each cabinet's active presets, "Type/Name"
};

// Each orientation component must hold a double, since std::get throws otherwise; splays and
// presets compare as whole vectors, so order counts.
bool operator==(const ClusterView& a, const ClusterView& b)
{
    const auto same = [](const data::PrimitiveVariant& x, const data::PrimitiveVariant& y) {
        return std::fabs(std::get<double>(x) - std::get<double>(y)) < 1e-9;
    };
    return same(a.orientation.x, b.orientation.x) && same(a.orientation.y, b.orientation.y) &&
           same(a.orientation.z, b.orientation.z) && a.splays == b.splays && a.presets == b.presets;
}

// Lets gtest print a view when an EXPECT_EQ on two views fails; of the orientation it prints only
// the pitch (y).
std::ostream& operator<<(std::ostream& os, const ClusterView& v)
{
    os << "pitch " << std::get<double>(v.orientation.y) << " splays";
    for (const auto& s : v.splays)
        os << " '" << s << "'";
    os << " presets";
    for (const auto& p : v.presets)
        for (const auto& name : p)
            os << " " << name;
    return os;
}

// The answer of a run, table by table.
struct RunAnswer
{
    // The reply's result code; the other fields keep their defaults when the reply carries no
    // message.
    std::uint32_t code = 0;
    // Number of parameters in the reply; expectAnswerFits wants exactly the four tables.
    std::size_t keys = 0;
    // Row 0's "CalculationResult"; -1 means the table or the cell was missing.
    std::int32_t state = -1;
    // (UID, splay name) per row of "SplayAngles", in the table's row order.
    std::vector<std::pair<std::uint64_t, std::string>> splays;
    std::vector<std::pair<std::uint64_t, double>> gains;
    // Row count of "ClusterPitch"; only row 0's pitch is kept.
    std::size_t pitchRows = 0;
    double pitch = 0.0;
};

class AutoSplayRun : public RunnerSuite<AutoSplayRun>
{
public:
    // Runs are compared exactly with one another: every group must be summed alike, which a device
    // that hands some groups back to the CPU when busy would not promise.
    static RunnerProcess::Options runnerOptions()
    {
        // The run goes without a device, so every group is summed on the CPU and answers can be
        // compared exactly.
        RunnerProcess::Options options;
        options.environment = RunnerProcess::noDeviceEnvironment();
        return options;
    }

protected:
    void SetUp() override
    {
        RunnerSuite::SetUp();
        // Stop if the base failed fatally, so no scene is opened on a runner that is not there.
        if (HasFatalFailure())
            return;
        // Sets the hardware folder and empties the model, so each test builds its scene from
        // nothing.
        ASSERT_NO_FATAL_FAILURE(scene.open());
    }

    // The cabinets of a cluster in the order the server lists them; expectAnswerFits requires the
    // answer's rows in this same order.
    UidList cabinetsOf(std::uint64_t cluster)
    {
        const Reply listed = session.call(clusterSubject, sceneLoudspeaker, CommandId::GetList,
                                          [&](Params& p) { p.add("UID", cluster); });
        // Missing "UIDs" gives an empty list instead of throwing, so later size checks report the
        // failure.
        EXPECT_EQ(listed.result, 1u);
        return listed.has("UIDs") ? listed.value<UidList>("UIDs") : UidList{};
    }

    // Everything a run must not change and apply must change: orientation, each cabinet's splay
    // and its active presets.
    ClusterView view(std::uint64_t cluster)
    {
        ClusterView out;
        const Reply turned = session.call(clusterSubject, sceneOrientation, CommandId::Get,
                                          [&](Params& p) { p.add("UID", cluster); });
        EXPECT_EQ(turned.result, 1u);
        out.orientation = turned.value<data::Triplet>("Orientation");
        for (const std::uint64_t cabinet : cabinetsOf(cluster))
        {
            const Reply splay = session.call(loudspeakerSubject, runSplayProperty, CommandId::Get,
                                             [&](Params& p) { p.add("UID", cabinet); });
            out.splays.push_back(splay.has("Splay") ? splay.value<std::string>("Splay") : "?");
            std::vector<std::string> names;
            for (const auto& [type, name] : presetsOf(cabinet))
                names.push_back(type + "/" + name);
            out.presets.push_back(names);
        }
        return out;
    }

    // Sorted so that snapshots taken before and after a run compare equal whatever order the
    // server lists them in.
    UidList list(std::uint32_t property)
    {
        const Reply listed = session.call(simulation, property, CommandId::GetList);
        UidList uids = listed.has("UIDs") ? listed.value<UidList>("UIDs") : UidList{};
        std::sort(uids.begin(), uids.end());
        return uids;
    }

    // The default run: the scenes' three targets, reference row 0 and a grouping of three 4s for
    // twelve cabinets.
    RunAnswer run(const UidList& uids) { return run(uids, autoSplayTargets(), 0, { 4, 4, 4 }); }

    RunAnswer run(const UidList& uids, const data::PropertyTable& levels, std::uint64_t reference, const UidList& grouping)
    {
        // A Get, not a Set: the run only answers, and the tests check that the model is left as it
        // was.
        const Reply reply = session.call(clusterSubject, runAutoSplay, CommandId::Get, [&](Params& p) {
            p.add("UIDs", uids);
            p.add("TargetLevels", levels);
            p.add("ReferenceIndex", reference);
            p.add("Grouping", grouping);
        });
        RunAnswer out;
        out.code = reply.result;
        // Without a message only the code is kept: keys stays 0, state -1 and the tables empty.
        if (!reply.message)
            return out;
        out.keys = reply.params().size();
        data::PropertyTable table;
        // One table is reused: each getValue call refills it before its rows are read.
        if (reply.params().getValue("CalculationResults", table))
            table.getCell(0, "CalculationResult", out.state);
        if (reply.params().getValue("SplayAngles", table))
            for (std::size_t r = 0; r < table.getRowCount(); ++r)
            {
                std::uint64_t uid = 0;
                // Defaults stand when a cell is missing: "?" will not be among the allowed splay
                // names, so the check catches it.
                std::string splay = "?";
                table.getCell(r, "UID", uid);
                table.getCell(r, "SplayAngle", splay);
                out.splays.emplace_back(uid, splay);
            }
        if (reply.params().getValue("GainReduction", table))
            for (std::size_t r = 0; r < table.getRowCount(); ++r)
            {
                std::uint64_t uid = 0;
                // A missing gain stays 1.0, which falls outside the [-10, 0] range checked in
                // expectAnswerFits.
                double gain = 1.0;
                table.getCell(r, "UID", uid);
                table.getCell(r, "Gain", gain);
                out.gains.emplace_back(uid, gain);
            }
        if (reply.params().getValue("ClusterPitch", table))
        {
            // Kept so the one-row rule can be checked, not only the pitch of row 0.
            out.pitchRows = table.getRowCount();
            table.getCell(0, "Pitch", out.pitch);
        }
        return out;
    }

    // Checks an answer against the cluster's cabinets: four tables, state 1, one splay row and one
    // gain row per cabinet in list order, allowed splay names and whole-number gains.
    void expectAnswerFits(const RunAnswer& answer, std::uint64_t cluster, const std::string& what)
    {
        // An ASSERT, so the indexing below never runs on an answer without tables; the state is
        // printed to show why the run failed.
        ASSERT_EQ(answer.code, 1u) << what << ": state " << answer.state;
        EXPECT_EQ(answer.keys, 4u) << what;
        EXPECT_EQ(answer.state, 1) << what;
        const UidList cabinets = cabinetsOf(cluster);
        ASSERT_EQ(answer.splays.size(), cabinets.size()) << what;
        ASSERT_EQ(answer.gains.size(), cabinets.size()) << what;
        // The top cabinet's row carries an empty splay; it is skipped in the name check below and
        // by apply.
        EXPECT_EQ(answer.splays[0].second, "") << what;
        // The allowed splay names come from the second cabinet's GetList and stand for every
        // cabinet after the first.
        const Reply names = session.call(loudspeakerSubject, runSplayProperty, CommandId::GetList,
                                         [&](Params& p) { p.add("UID", cabinets[1]); });
        const auto allowed = names.value<std::vector<std::string>>("Splay");
        for (std::size_t i = 0; i < cabinets.size(); ++i)
        {
            EXPECT_EQ(answer.splays[i].first, cabinets[i]) << what << " cabinet " << i;
            EXPECT_EQ(answer.gains[i].first, cabinets[i]) << what << " cabinet " << i;
            if (i > 0)
                EXPECT_NE(std::find(allowed.begin(), allowed.end(), answer.splays[i].second), allowed.end())
                    << what << " cabinet " << i << " '" << answer.splays[i].second << "'";
            const double gain = answer.gains[i].second;
            // Gains must be whole dB from -10 to 0: -4 passes, while -4.5 and 1 fail.
            EXPECT_TRUE(gain >= -10.0 && gain <= 0.0 && gain == std::round(gain)) << what << " cabinet " << i << " " << gain;
        }
        // Exactly one pitch row, holding a finite value.
        EXPECT_EQ(answer.pitchRows, 1u) << what;
        EXPECT_TRUE(std::isfinite(answer.pitch)) << what;
    }

    // Two answers that say the same, splay for splay, gain for gain, and the same pitch.
    static void expectSameAnswer(const RunAnswer& a, const RunAnswer& b, const std::string& what)
    {
        // UIDs are compared too, so both answers must come from the same scene; the moved-down
        // test compares by position instead.
        EXPECT_EQ(a.code, b.code) << what;
        EXPECT_EQ(a.state, b.state) << what;
        EXPECT_EQ(a.splays, b.splays) << what;
        EXPECT_EQ(a.gains, b.gains) << what;
        EXPECT_EQ(a.pitchRows, b.pitchRows) << what;
        EXPECT_NEAR(a.pitch, b.pitch, 1e-9) << what;
    }

    // The client applies the answer to a cluster with its own Sets.
    void apply(const RunAnswer& answer, std::uint64_t cluster)
    {
        // The current orientation is read first so that only its pitch (y) is replaced and x and z
        // are written back unchanged.
        const Reply turned = session.call(clusterSubject, sceneOrientation, CommandId::Get,
                                          [&](Params& p) { p.add("UID", cluster); });
        const auto orientation = turned.value<data::Triplet>("Orientation");
        EXPECT_EQ(session.call(clusterSubject, sceneOrientation, CommandId::Set, [&](Params& p) {
                      p.add("UID", cluster);
                      p.add("Orientation", data::Triplet{ std::get<double>(orientation.x), answer.pitch,
                                                          std::get<double>(orientation.z) });
                  }).result,
                  1u);
        const UidList cabinets = cabinetsOf(cluster);
        for (std::size_t i = 0; i < cabinets.size(); ++i)
        {
            // The top cabinet has no splay to set.
            if (i > 0)
                EXPECT_EQ(session.call(loudspeakerSubject, runSplayProperty, CommandId::Set, [&](Params& p) {
                              p.add("UID", cabinets[i]);
                              p.add("Splay", answer.splays[i].second);
                          }).result,
                          1u)
                    << "cabinet " << i;
            // The correction now in place, needed when a zero gain has to remove it by name.
            const std::string current = presetOf(cabinets[i]);
            // The gain is a whole number (checked in expectAnswerFits), so the cast is exact: -3.0
            // gives the preset name "-3".
            const auto nfc = static_cast<long>(answer.gains[i].second);
            data::PropertyTable table;
            table.addHeader({ "Scope", "Type", "Name" });
            // A nonzero gain sets a correction named by its value; a zero gain removes the current
            // one; with neither, the cabinet is skipped.
            if (nfc != 0)
                table.addRow({ std::string("Loudspeaker"), std::string("NearFieldCorrection"), std::to_string(nfc) });
            else if (!current.empty())
                table.addRow({ std::string("Loudspeaker"), std::string("NearFieldCorrection"), current });
            if (table.getRowCount() == 0)
                continue;
            // Set for a new correction, Remove for an old one; both take the same one-row table.
            EXPECT_EQ(session.call(loudspeakerSubject, runPresetProperty, nfc != 0 ? CommandId::Set : CommandId::Remove,
                                   [&](Params& p) {
                                       p.add("UID", cabinets[i]);
                                       p.add("EQPresets", table);
                                   })
                          .result,
                      1u)
                << "cabinet " << i;
        }
    }

    // The (type, name) of every EQ preset the cabinet lists; none when the reply has no table.
    std::vector<std::pair<std::string, std::string>> presetsOf(std::uint64_t cabinet)
    {
        const Reply presets = session.call(loudspeakerSubject, runPresetProperty, CommandId::Get,
                                           [&](Params& p) { p.add("UID", cabinet); });
        std::vector<std::pair<std::string, std::string>> out;
        data::PropertyTable table;
        // A reply without a message or without "EQPresets" gives an empty list, so a cabinet with
        // no presets reads the same as a failed Get.
        if (presets.message && presets.params().getValue("EQPresets", table))
            for (std::size_t r = 0; r < table.getRowCount(); ++r)
            {
                std::string type, name;
                table.getCell(r, "Type", type);
                table.getCell(r, "Name", name);
                out.emplace_back(type, name);
            }
        return out;
    }

    // The name of the cabinet's active correction; "" for none.
    std::string presetOf(std::uint64_t cabinet)
    {
        // The first NearFieldCorrection found; the name is what apply passes back when removing
        // it.
        for (const auto& [type, name] : presetsOf(cabinet))
            if (type == "NearFieldCorrection")
                return name;
        return "";
    }

    // What the answer says the cluster's view becomes once applied.
    static ClusterView expectedAfter(const RunAnswer& answer, ClusterView before)
    {
        before.orientation.y = answer.pitch;
        // From index 1, matching apply, which never sets the top cabinet.
        for (std::size_t i = 1; i < before.splays.size(); ++i)
            before.splays[i] = answer.splays[i].second;
        for (std::size_t i = 0; i < before.presets.size(); ++i)
        {
            auto& names = before.presets[i];
            // Every "NearFieldCorrection/" entry is dropped and the new one, if any, appended
            // last, so the comparison with view() needs the server to list the new correction
            // after the other presets.
            names.erase(std::remove_if(names.begin(), names.end(),
                                       [](const std::string& n) { return n.rfind("NearFieldCorrection/", 0) == 0; }),
                        names.end());
            const auto nfc = static_cast<long>(answer.gains[i].second);
            if (nfc != 0)
                names.push_back("NearFieldCorrection/" + std::to_string(nfc));
        }
        return before;
    }

    // Declared before scene, which keeps a reference to it: members are built in this order.
    CommandSession session{ client };
    AutoSplayScene scene{ session };
};

// Two twelve-cabinet arrays 8 m apart in y over one rake; each run must answer and leave both
// arrays, the groups and the measurements as they were.
TEST_F(AutoSplayRun, AloneAndWithAPartnerTheAnswerIsGivenAndTheModelLeftAsItWas)
{
    const std::uint64_t left = scene.array(12, { 0.0, 4.0, 10.0 });
    const std::uint64_t right = scene.array(12, { 0.0, -4.0, 10.0 });
    scene.rake(5.0, 50.0, -15.0, 15.0, 0.0, 5.0, 1.2);

    const ClusterView leftBefore = view(left);
    const ClusterView rightBefore = view(right);
    // Snapshots of the model's groups and measurements; a run must add or remove none.
    const UidList groups = list(group);
    const UidList measurements = list(measurement);

    // With the partner too, the answer's rows are checked against the left cluster's cabinets
    // alone.
    for (const UidList& uids : { UidList{ left }, UidList{ left, right } })
    {
        const std::string what = uids.size() == 1 ? "alone" : "with a partner";
        const RunAnswer answer = run(uids);
        expectAnswerFits(answer, left, what);
        EXPECT_EQ(view(left), leftBefore) << what;
        EXPECT_EQ(view(right), rightBefore) << what;
        EXPECT_EQ(list(group), groups) << what;
        EXPECT_EQ(list(measurement), measurements) << what;
    }

    const RunAnswer answer = run({ left, right });
    ASSERT_EQ(answer.code, 1u);
    // The same answer is applied to both arrays, row for row by position, since both have twelve
    // cabinets.
    apply(answer, left);
    apply(answer, right);
    EXPECT_EQ(view(left), expectedAfter(answer, leftBefore));
    EXPECT_EQ(view(right), expectedAfter(answer, rightBefore));
}

// Corrections and splays that the client set itself must still be there after a run.
TEST_F(AutoSplayRun, ACorrectionOfTheClientsOwnComesBack)
{
    const std::uint64_t cluster = scene.array(12, { 0.0, 0.0, 10.0 });
    scene.rake(5.0, 50.0, -15.0, 15.0, 0.0, 5.0, 1.2);
    const UidList cabinets = cabinetsOf(cluster);
    data::PropertyTable table;
    table.addHeader({ "Scope", "Type", "Name" });
    table.addRow({ std::string("Loudspeaker"), std::string("NearFieldCorrection"), std::string("-4") });
    ASSERT_EQ(session.call(loudspeakerSubject, runPresetProperty, CommandId::Set, [&](Params& p) {
                  // Cabinet 11 is the last of twelve.
                  p.add("UID", cabinets[11]);
                  p.add("EQPresets", table);
              }).result,
              1u);
    ASSERT_EQ(session.call(loudspeakerSubject, runSplayProperty, CommandId::Set, [&](Params& p) {
                  p.add("UID", cabinets[5]);
                  p.add("Splay", std::string("7.5"));
              }).result,
              1u);
    const ClusterView before = view(cluster);
    // The run must answer even with a splay and a correction already set, and leave both in place.
    expectAnswerFits(run({ cluster }), cluster, "a dressed cluster");
    EXPECT_EQ(view(cluster), before);
}

// The cluster is turned 90 degrees in yaw and the floor rises along y (0 at y 5 to 5 at y 50), so
// the run must follow the cluster's turned direction.
TEST_F(AutoSplayRun, TurnedToNinetyDegreesOverAFloorAlongY)
{
    const std::uint64_t cluster = scene.array(12, { 0.0, 0.0, 10.0 });
    ASSERT_TRUE(scene.turn(cluster, 90.0));
    scene.surface({ { -15.0, 5.0, 0.0 }, { 15.0, 5.0, 0.0 }, { 15.0, 50.0, 5.0 }, { -15.0, 50.0, 5.0 } }, 1.2);
    expectAnswerFits(run({ cluster }), cluster, "yaw 90");
}

// Target rows as (x on the floor, level); listeners 1.2 m above a floor that is at height
// startHeight at x 5 and rises by slope (falls, for a negative slope).
data::PropertyTable rowsOnFloor(const std::vector<std::pair<double, double>>& rows, double startHeight, double slope)
{
    data::PropertyTable table;
    table.addHeader({ "LocX", "LocZ", "Level_dB" });
    for (const auto& [x, level] : rows)
        table.addRow({ x, startHeight + 1.2 + (x - 5.0) * slope, level });
    return table;
}

// Target rows as (x on the rake, level); listeners 1.2 m above a rake from height 0 at x 5.
data::PropertyTable rowsOnRake(const std::vector<std::pair<double, double>>& rows, double slope)
{
    // The rake starts at height 0 at x 5.
    return rowsOnFloor(rows, 0.0, slope);
}

// True when any cabinet's gain is nonzero, meaning a correction was chosen.
bool anyCorrection(const RunAnswer& answer)
{
    return std::any_of(answer.gains.begin(), answer.gains.end(), [](const auto& gain) { return gain.second != 0.0; });
}

bool anySplay(const RunAnswer& answer)
{
    // Skips the top cabinet's empty splay (unless there are no rows) and looks for any splay name
    // other than "0".
    return std::any_of(answer.splays.begin() + (answer.splays.empty() ? 0 : 1), answer.splays.end(),
                       [](const auto& splay) { return splay.second != "0"; });
}

TEST_F(AutoSplayRun, AFloorContinuedPastTheLastTargetAnswersAsTheFloorCutThere)
{
    // The area to cover runs from the nearest to the farthest target: 10 m more floor beyond the
    // last one changes nothing, and the correction search runs on both. A floor falling away from
    // the array (a stage above a field that drops away) ends lower than it starts, since segments
    // run by x: its targets are found on it all the same.
    struct Case
    {
        const char* what;
        double arrayHeight;
        double startHeight; // of the floor at x 5
        double slope;
    };
    // Falling case: the floor goes from 5 at x 5 to 1.5 at x 40 and 0.5 at x 50, under an array at
    // 14.
    const Case cases[] = {
        { "a rising rake", 12.0, 0.0, 0.1 },
        { "a floor falling away", 14.0, 5.0, -0.1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty model, so the cases do not share surfaces or clusters.
        ASSERT_NO_FATAL_FAILURE(scene.open());
        const std::uint64_t cluster = scene.array(16, { 0.0, 0.0, c.arrayHeight });
        const data::PropertyTable levels =
            rowsOnFloor({ { 5.0, 100.0 }, { 22.5, 94.0 }, { 40.0, 88.0 } }, c.startHeight, c.slope);
        const UidList grouping{ 4, 4, 4, 4 };
        // Floor height under x; the rake corners use it so the targets lie 1.2 m above it.
        const auto heightAt = [&](double x) { return c.startHeight + (x - 5.0) * c.slope; };

        // The floor cut at x 40, the last target: the rising rake ends there at 3.5.
        const std::uint64_t cut = scene.rake(5.0, 40.0, -15.0, 15.0, c.startHeight, heightAt(40.0), 1.2);
        const RunAnswer atTheTarget = run({ cluster }, levels, 0, grouping);
        expectAnswerFits(atTheTarget, cluster, "the floor cut at the last target");
        EXPECT_TRUE(anySplay(atTheTarget)) << "the array curves along the floor";
        EXPECT_TRUE(anyCorrection(atTheTarget)) << "the reference is placed and the correction search ran";
        // The cut floor is removed before the longer one is added, so the second run sees only the
        // floor to x 50.
        ASSERT_EQ(
            session.call(modelSubject, sceneSurface, CommandId::Remove, [&](Params& p) { p.add("UID", cut); }).result,
            1u);
        scene.rake(5.0, 50.0, -15.0, 15.0, c.startHeight, heightAt(50.0), 1.2);
        const RunAnswer beyond = run({ cluster }, levels, 0, grouping);
        expectAnswerFits(beyond, cluster, "the floor continued past it");
        // Same cluster in both runs, so UIDs compare too.
        expectSameAnswer(beyond, atTheTarget, "10 m of floor past the last target");
    }
}

TEST_F(AutoSplayRun, TargetRowsInAnyOrderAnswerAlike)
{
    const std::uint64_t cluster = scene.array(12, { 0.0, 0.0, 10.0 });
    scene.rake(5.0, 50.0, -15.0, 15.0, 0.0, 5.0, 1.2);
    // Same slope as the rake below: it rises 5 m over the 45 m from x 5 to x 50.
    const double slope = 1.0 / 9.0;
    const UidList grouping{ 4, 4, 4 };
    // The same rows as autoSplayTargets, passed explicitly so that their order can be changed.
    const RunAnswer nearToFar = run({ cluster }, rowsOnRake({ { 10.0, 98.0 }, { 25.0, 95.0 }, { 45.0, 92.0 } }, slope), 0,
                                    grouping);
    expectAnswerFits(nearToFar, cluster, "near to far");
    // "ReferenceIndex" names the row of the 10 m target in each order.
    expectSameAnswer(run({ cluster }, rowsOnRake({ { 45.0, 92.0 }, { 25.0, 95.0 }, { 10.0, 98.0 } }, slope), 2, grouping),
                     nearToFar, "far to near");
    expectSameAnswer(run({ cluster }, rowsOnRake({ { 25.0, 95.0 }, { 45.0, 92.0 }, { 10.0, 98.0 } }, slope), 2, grouping),
                     nearToFar, "the farthest in the middle");
}

// The same scene built twice, once 14 m lower; the array then hangs at -2 and the floor runs from
// -14 to -10.5.
TEST_F(AutoSplayRun, ASceneMovedDownBelowHeightZeroAnswersAsInPlace)
{
    // A model whose origin is at the stage: the array, the floor and the targets all lie below
    // height 0, and the answer does not depend on where 0 is.
    const UidList grouping{ 4, 4, 4, 4 };
    const double slope = 0.1;
    const std::vector<std::pair<double, double>> rows{ { 7.0, 100.0 }, { 22.5, 94.0 }, { 38.0, 88.0 } };
    std::vector<RunAnswer> answers;
    for (const double shift : { 0.0, -14.0 })
    {
        // A fresh model for each shift.
        ASSERT_NO_FATAL_FAILURE(scene.open());
        const std::uint64_t cluster = scene.array(16, { 0.0, 0.0, 12.0 + shift });
        scene.rake(5.0, 40.0, -15.0, 15.0, shift, 3.5 + shift, 1.2);
        answers.push_back(run({ cluster }, rowsOnFloor(rows, shift, slope), 0, grouping));
        expectAnswerFits(answers.back(), cluster, shift == 0.0 ? "in place" : "moved down");
    }
    const RunAnswer& inPlace = answers[0];
    const RunAnswer& movedDown = answers[1];
    // The sizes are asserted before the loop indexes both answers by position.
    ASSERT_EQ(inPlace.splays.size(), movedDown.splays.size());
    ASSERT_EQ(inPlace.gains.size(), movedDown.gains.size());
    // Each scene has cabinets of its own: compare by position.
    for (std::size_t i = 0; i < inPlace.splays.size(); ++i)
    {
        EXPECT_EQ(movedDown.splays[i].second, inPlace.splays[i].second) << "splay of cabinet " << i;
        // Gains are whole numbers, so exact equality is expected.
        EXPECT_EQ(movedDown.gains[i].second, inPlace.gains[i].second) << "gain of cabinet " << i;
    }
    // Pitch may differ in the last digits after the shift, hence a looser 1e-6.
    EXPECT_NEAR(movedDown.pitch, inPlace.pitch, 1e-6);
    EXPECT_TRUE(anyCorrection(movedDown)) << "the correction search ran below height 0";
}

TEST_F(AutoSplayRun, TargetsAtOnePointOfTheLineAnswerARun)
{
    // Sixteen cabinets over a rake rising 3.5 m from x 5 to x 40, a slope of 0.1 like the rows
    // below.
    const std::uint64_t cluster = scene.array(16, { 0.0, 0.0, 10.0 });
    scene.rake(5.0, 40.0, -15.0, 15.0, 0.0, 3.5, 1.2);
    // All three targets stand at x 22.5 and LocZ 2.95 with different levels; the reference is the
    // middle row.
    const RunAnswer atOnePoint =
        run({ cluster }, rowsOnRake({ { 22.5, 98.0 }, { 22.5, 96.0 }, { 22.5, 94.0 } }, 0.1), 1, { 4, 4, 4, 4 });
    expectAnswerFits(atOnePoint, cluster, "three targets at x 22.5");
}

} // namespace
} // namespace velmora::test
