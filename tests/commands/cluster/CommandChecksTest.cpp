// Every cluster command's checks in their order: each case fails at one check while the checks
// after it would fail too, so the code shows which check came first.

#include "ClusterCommandTest.h"

#include "api/data/PropertyTable.h"
#include "commands/cluster/AccessoryCommands.h"
#include "commands/cluster/BOMCommands.h"
#include "commands/cluster/COGCommands.h"
#include "commands/cluster/ClusterAssemblyCommands.h"
#include "commands/cluster/ConfigurationCommands.h"
#include "commands/cluster/ConfigurationLimitsCommands.h"
#include "commands/cluster/DelayCommands.h"
#include "commands/cluster/GainCommands.h"
#include "commands/cluster/HardwareCommands.h"
#include "commands/cluster/IsItSafeCommands.h"
#include "commands/cluster/LoadingCommands.h"
#include "commands/cluster/LoudspeakerCommands.h"
#include "commands/cluster/MuteCommands.h"
#include "commands/cluster/OrientationCommands.h"
#include "commands/cluster/OriginCommands.h"
#include "commands/cluster/PickpointCommands.h"
#include "commands/cluster/PropagationDelayCommands.h"
#include "commands/cluster/SafetyCommands.h"
#include "commands/cluster/SplayModeCommands.h"

#include <cmath>
#include <limits>

namespace velmora::test {
namespace {

using R = ResultCodes;
using Uids = std::vector<uint64_t>;

// Adds no keys, for the cases that fail on a missing required key.
const Fill nothing = [](data::Properties&, const Ids&) {};
// The Ids member is read only when the case runs, so these UIDs are the ones ClusterModel::SetUp
// stored.
const Fill clusterUid = withId("UID", &Ids::cluster);
const Fill componentUid = withId("UID", &Ids::component);
const Fill groupUid = withId("UID", &Ids::group);
const Fill unknownUid = withId("UID", &Ids::unknown);
// A UID stored as int64_t instead of uint64_t; its value 1 plays no part, as the cases use it
// either to reach the UID type check or to fill a key whose presence is checked.
const Fill int64Uid = with("UID", int64_t(1));
// An int32_t UID, which COGCommands refuses with InvalidArgument and IsItSafeCommands with
// BadRequest.
const Fill int32Uid = with("UID", int32_t(1));
// Non-finite doubles, for the cases that test a finiteness check and whether it runs before the
// cluster lookup.
const double nan = std::nan("");
const double inf = std::numeric_limits<double>::infinity();

// Adds the header first and then each row in order; a cell's type is that of its literal, so
// uint64_t(1) and int64_t(1) test different cell types.
data::PropertyTable table(std::initializer_list<std::string_view> header, std::vector<std::vector<PrimitiveVariant>> rows)
{
    data::PropertyTable t;
    t.addHeader(header);
    for (const auto& row : rows)
        t.addRow(row);
    return t;
}

// Makes one ClusterModel test per command class, named Class_StopAtTheFirstFailingCheck, which
// hands the fixture's ids and the case list to runChecks.
#define CHECKS(Class, ...)                                                                                        \
    TEST_F(ClusterModel, Class##_StopAtTheFirstFailingCheck)                                                      \
    {                                                                                                              \
        runChecks<commands::cluster::Class>(ids, { __VA_ARGS__ });                                                 \
    }

// Shared by every command that opens with "UID" and the top-level cluster.
#define UID_OPENING(verb)                                                                                          \
    CheckCase{ #verb "UidMissing", Verb::verb, nothing, R::BadRequest },                                          \
        CheckCase{ #verb "UidInt64", Verb::verb, int64Uid, R::InvalidArgument },                                   \
        CheckCase{ #verb "UidNamesNothing", Verb::verb, unknownUid, R::NotFound },                                 \
        CheckCase{ #verb "UidOfAComponent", Verb::verb, componentUid, R::NotFound },                               \
        CheckCase{ #verb "UidOfAGroup", Verb::verb, groupUid, R::NotFound }

// UID_OPENING adds five cases for the verb: no UID gives BadRequest and an int64_t UID gives
// InvalidArgument. An unknown UID, a component's UID or a group's UID each give NotFound, so only
// a top-level cluster's UID resolves. HardwareCommands answers GetList on the default cluster but
// refuses Get with NotImplemented even for a valid UID.
CHECKS(HardwareCommands, UID_OPENING(GetList), CheckCase{ "GetListOk", Verb::GetList, clusterUid, R::Ok },
       CheckCase{ "GetOther", Verb::Get, clusterUid, R::NotImplemented });

// Add needs both UID and LoudspeakerName before any type check: an int64_t UID without a name
// gives BadRequest. It then needs a uint64_t UID and a string name, and with all keys valid an
// unknown cluster gets NotReady, so readiness precedes the lookup. Remove needs UID and
// UIDComponent, then a uint64_t component, a known cluster and a child of that cluster, not the
// cluster itself. A ConnectionOptionTable must have two columns and one or more rows with uint64_t
// Position; a non-table value is ignored and DryRun then gives Ok.
CHECKS(LoudspeakerCommands, UID_OPENING(GetList),
       CheckCase{ "AddUidMissing", Verb::Add, with("LoudspeakerName", int32_t(0)), R::BadRequest },
       CheckCase{ "AddNameMissing", Verb::Add, int64Uid, R::BadRequest },
       CheckCase{ "AddUidInt64", Verb::Add, all({ int64Uid, with("LoudspeakerName", std::string("x")) }),
                  R::InvalidArgument },
       CheckCase{ "AddNameNotString", Verb::Add, all({ unknownUid, with("LoudspeakerName", int32_t(0)) }),
                  R::InvalidArgument },
       CheckCase{ "AddBeforeTheDatabaseUnknownCluster", Verb::Add,
                  all({ unknownUid, with("LoudspeakerName", std::string("x")), with("Position", int32_t(1)) }),
                  R::NotReady },
       CheckCase{ "RemoveUidMissing", Verb::Remove, with("UIDComponent", int32_t(0)), R::BadRequest },
       CheckCase{ "RemoveComponentMissing", Verb::Remove, int64Uid, R::BadRequest },
       CheckCase{ "RemoveComponentInt64", Verb::Remove, all({ unknownUid, with("UIDComponent", int64_t(1)) }),
                  R::InvalidArgument },
       CheckCase{ "RemoveUnknownCluster", Verb::Remove, all({ unknownUid, withId("UIDComponent", &Ids::component) }),
                  R::NotFound },
       CheckCase{ "RemoveComponentOfAnotherCluster", Verb::Remove,
                  all({ withId("UID", &Ids::flown), withId("UIDComponent", &Ids::component) }), R::NotFound },
       CheckCase{ "RemoveTheClusterItself", Verb::Remove,
                  all({ clusterUid, withId("UIDComponent", &Ids::cluster) }), R::NotFound },
       CheckCase{ "RemoveOneColumnTable", Verb::Remove,
                  all({ clusterUid, withId("UIDComponent", &Ids::component),
                        with("ConnectionOptionTable", table({ "Position" }, { { uint64_t(1) } })) }),
                  R::InvalidArgument },
       CheckCase{ "RemoveThreeColumnTable", Verb::Remove,
                  all({ clusterUid, withId("UIDComponent", &Ids::component),
                        with("ConnectionOptionTable", table({ "Position", "ConnectionOption", "Other" },
                                                            { { uint64_t(1), std::string("A"), std::string() } })) }),
                  R::InvalidArgument },
       CheckCase{ "RemoveTableWithoutRows", Verb::Remove,
                  all({ clusterUid, withId("UIDComponent", &Ids::component),
                        with("ConnectionOptionTable", table({ "Position", "ConnectionOption" }, {})) }),
                  R::InvalidArgument },
       CheckCase{ "RemoveTableInt64Position", Verb::Remove,
                  all({ clusterUid, withId("UIDComponent", &Ids::component),
                        with("ConnectionOptionTable",
                             table({ "Position", "ConnectionOption" }, { { int64_t(1), std::string("A") } })) }),
                  R::InvalidArgument },
       CheckCase{ "RemoveTableOfAnotherTypeIsIgnored", Verb::Remove,
                  all({ clusterUid, withId("UIDComponent", &Ids::component), with("ConnectionOptionTable", 1.0),
                        with("DryRun", true) }),
                  R::Ok });

// AccessoryCommands reads AccessoryName, not LoudspeakerName, so a request with only the latter
// gets BadRequest, while a valid name meets the NotReady answer. Its Remove matches the
// ConnectionOptionTable columns regardless of letter case and column order.
CHECKS(AccessoryCommands, UID_OPENING(GetList),
       CheckCase{ "AddNameMissing", Verb::Add, all({ clusterUid, with("LoudspeakerName", std::string("x")) }),
                  R::BadRequest },
       CheckCase{ "AddBeforeTheDatabase", Verb::Add, all({ clusterUid, with("AccessoryName", std::string("x")) }),
                  R::NotReady },
       CheckCase{ "RemoveColumnsInAnyOrderDryRun", Verb::Remove,
                  all({ clusterUid, withId("UIDComponent", &Ids::component), with("DryRun", true),
                        with("ConnectionOptionTable",
                             table({ "connectionoption", "POSITION" }, { { std::string("A"), uint64_t(2) } })) }),
                  R::Ok });

// GetList reads UIDs when present and then ignores UID: an int64_t UID with an empty list gets
// NotFound, not InvalidArgument. An empty list, or one holding only an unknown UID and a
// component's UID, resolves nothing and gets NotFound, while a group UID alone resolves. Set needs
// Gain and a UID key, then checks the UID type, then needs Gain to be a finite double, with
// 10000.0 refused. These checks all come before the lookup, as a NaN gain with an unknown UID
// shows; -80.0 is accepted.
CHECKS(GainCommands, UID_OPENING(Get), CheckCase{ "GetOk", Verb::Get, clusterUid, R::Ok },
       CheckCase{ "GetListNoUidKeys", Verb::GetList, nothing, R::BadRequest },
       CheckCase{ "GetListUidInt64NoUids", Verb::GetList, int64Uid, R::InvalidArgument },
       CheckCase{ "GetListUidsEmpty", Verb::GetList, with("UIDs", Uids{}), R::NotFound },
       CheckCase{ "GetListNothingResolves", Verb::GetList,
                  [](data::Properties& p, const Ids& i) { p.add("UIDs", Uids{ i.unknown, i.component }); }, R::NotFound },
       CheckCase{ "GetListUidInt64UidsUsed", Verb::GetList, all({ int64Uid, with("UIDs", Uids{}) }), R::NotFound },
       CheckCase{ "GetListGroup", Verb::GetList, groupUid, R::Ok },
       CheckCase{ "SetGainMissing", Verb::Set, clusterUid, R::BadRequest },
       CheckCase{ "SetNoUidKeys", Verb::Set, with("Gain", int32_t(1)), R::BadRequest },
       CheckCase{ "SetUidInt64BeforeGainType", Verb::Set, all({ int64Uid, with("Gain", int32_t(1)) }),
                  R::InvalidArgument },
       CheckCase{ "SetGainInt32", Verb::Set, all({ clusterUid, with("Gain", int32_t(1)) }), R::InvalidArgument },
       CheckCase{ "SetGainNaN", Verb::Set, all({ clusterUid, with("Gain", nan) }), R::InvalidArgument },
       CheckCase{ "SetGainInfinite", Verb::Set, all({ clusterUid, with("Gain", inf) }), R::InvalidArgument },
       CheckCase{ "SetGainOverflowingItsFactor", Verb::Set, all({ clusterUid, with("Gain", 10000.0) }),
                  R::InvalidArgument },
       CheckCase{ "SetGainNaNBeforeLookup", Verb::Set, all({ unknownUid, with("Gain", nan) }), R::InvalidArgument },
       CheckCase{ "SetNothingResolves", Verb::Set, all({ unknownUid, with("Gain", 1.0) }), R::NotFound },
       CheckCase{ "SetOk", Verb::Set, all({ clusterUid, with("Gain", -80.0) }), R::Ok });

// Get, GetMin and GetMax share the UID opening. Set needs UID and Delay, then a uint64_t UID, then
// a Delay stored as a double (a float is refused) that is neither NaN nor infinite. These checks
// come before the lookup, as the unknown-cluster cases show. On a known cluster, 10000.0 is
// accepted while 10000.5 gets Failed rather than InvalidArgument.
CHECKS(DelayCommands, UID_OPENING(Get), UID_OPENING(GetMin), UID_OPENING(GetMax),
       CheckCase{ "GetMaxOk", Verb::GetMax, clusterUid, R::Ok },
       CheckCase{ "SetUidMissing", Verb::Set, with("Delay", int32_t(1)), R::BadRequest },
       CheckCase{ "SetDelayMissing", Verb::Set, int64Uid, R::BadRequest },
       CheckCase{ "SetUidInt64", Verb::Set, all({ int64Uid, with("Delay", 1.0f) }), R::InvalidArgument },
       CheckCase{ "SetDelayFloat", Verb::Set, all({ unknownUid, with("Delay", 1.0f) }), R::InvalidArgument },
       CheckCase{ "SetDelayNaN", Verb::Set, all({ unknownUid, with("Delay", nan) }), R::InvalidArgument },
       CheckCase{ "SetUnknownCluster", Verb::Set, all({ unknownUid, with("Delay", 1.0) }), R::NotFound },
       CheckCase{ "SetDelayInfiniteBeforeLookup", Verb::Set, all({ unknownUid, with("Delay", -inf) }),
                  R::InvalidArgument },
       CheckCase{ "SetDelayInfinite", Verb::Set, all({ clusterUid, with("Delay", inf) }), R::InvalidArgument },
       CheckCase{ "SetAboveTheRange", Verb::Set, all({ clusterUid, with("Delay", 10000.5) }), R::Failed },
       CheckCase{ "SetOk", Verb::Set, all({ clusterUid, with("Delay", 10000.0) }), R::Ok });

// Set needs UID and Mute, then a uint64_t UID and a bool Mute; the type is checked before the
// lookup, since an int32_t Mute with an unknown UID gets InvalidArgument.
CHECKS(MuteCommands, UID_OPENING(Get), CheckCase{ "SetUidMissing", Verb::Set, with("Mute", int32_t(1)), R::BadRequest },
       CheckCase{ "SetMuteMissing", Verb::Set, int64Uid, R::BadRequest },
       CheckCase{ "SetUidInt64", Verb::Set, all({ int64Uid, with("Mute", int32_t(1)) }), R::InvalidArgument },
       CheckCase{ "SetMuteInt32", Verb::Set, all({ unknownUid, with("Mute", int32_t(1)) }), R::InvalidArgument },
       CheckCase{ "SetUnknownCluster", Verb::Set, all({ unknownUid, with("Mute", true) }), R::NotFound },
       CheckCase{ "SetOk", Verb::Set, all({ clusterUid, with("Mute", true) }), R::Ok });

// A PickPointTable with both expected columns and no rows. With action 2 it passes every table
// check, so an unknown UID then gets NotFound, and the flown cluster refuses it with Failed.
const Fill pitchTable = with("PickPointTable", table({ "UIDComponent", "PickPoints" }, {}));

// ConfigurationAction is checked before UID and must be an int64_t from 0 to 4: int32_t, 5 and -1
// are refused, 4 is accepted. Action 1 needs Pitch, and UID must be present and uint64_t. A Pitch
// of the wrong type or not finite gives BadRequest for actions 1, 2 and 3 but InvalidArgument for
// action 0. For action 2 the table needs both columns and no empty PickPoints cell, and a
// non-table value gives BadRequest; all these precede the lookup.
CHECKS(ConfigurationCommands, UID_OPENING(Get), CheckCase{ "GetOk", Verb::Get, clusterUid, R::Ok },
       CheckCase{ "GetListNeedsNothing", Verb::GetList, nothing, R::Ok },
       CheckCase{ "SetActionMissing", Verb::Set, clusterUid, R::BadRequest },
       CheckCase{ "SetActionInt32", Verb::Set, with("ConfigurationAction", int32_t(1)), R::InvalidArgument },
       CheckCase{ "SetActionFive", Verb::Set, with("ConfigurationAction", int64_t(5)), R::InvalidArgument },
       CheckCase{ "SetActionNegative", Verb::Set, with("ConfigurationAction", int64_t(-1)), R::InvalidArgument },
       CheckCase{ "SetActionTwoWithoutTableBeforeUid", Verb::Set, with("ConfigurationAction", int64_t(2)),
                  R::BadRequest },
       CheckCase{ "SetActionOneWithoutPitch", Verb::Set, all({ clusterUid, with("ConfigurationAction", int64_t(1)) }),
                  R::BadRequest },
       CheckCase{ "SetUidMissing", Verb::Set, with("ConfigurationAction", int64_t(0)), R::BadRequest },
       CheckCase{ "SetUidInt64", Verb::Set, all({ int64Uid, with("ConfigurationAction", int64_t(0)) }),
                  R::InvalidArgument },
       CheckCase{ "SetActionOnePitchInt32", Verb::Set,
                  all({ unknownUid, with("ConfigurationAction", int64_t(1)), with("Pitch", int32_t(1)) }),
                  R::BadRequest },
       CheckCase{ "SetActionZeroPitchInt32", Verb::Set,
                  all({ unknownUid, with("ConfigurationAction", int64_t(0)), with("Pitch", int32_t(1)) }),
                  R::InvalidArgument },
       CheckCase{ "SetActionThreePitchNaN", Verb::Set,
                  all({ clusterUid, with("ConfigurationAction", int64_t(3)), with("Pitch", nan) }), R::BadRequest },
       CheckCase{ "SetActionZeroPitchInfinite", Verb::Set,
                  all({ clusterUid, with("ConfigurationAction", int64_t(0)), with("Pitch", inf) }),
                  R::InvalidArgument },
       CheckCase{ "SetActionTwoTablePitchUnreadable", Verb::Set,
                  all({ unknownUid, with("ConfigurationAction", int64_t(2)), pitchTable, with("Pitch", 1.0f) }),
                  R::BadRequest },
       CheckCase{ "SetActionTwoEmptyNamesCell", Verb::Set,
                  all({ unknownUid, with("ConfigurationAction", int64_t(2)),
                        with("PickPointTable", table({ "UIDComponent", "PickPoints" }, { { uint64_t(1), std::string() } })) }),
                  R::BadRequest },
       CheckCase{ "SetActionTwoTableMissingAColumn", Verb::Set,
                  all({ unknownUid, with("ConfigurationAction", int64_t(2)),
                        with("PickPointTable", table({ "UIDComponent" }, { { uint64_t(1) } })) }),
                  R::BadRequest },
       CheckCase{ "SetActionTwoTableNotATable", Verb::Set,
                  all({ unknownUid, with("ConfigurationAction", int64_t(2)), with("PickPointTable", 1.0) }),
                  R::BadRequest },
       CheckCase{ "SetActionTwoRowsNoCluster", Verb::Set,
                  all({ unknownUid, with("ConfigurationAction", int64_t(2)), pitchTable }), R::NotFound },
       CheckCase{ "SetDefaultAcceptsEveryAction", Verb::Set,
                  all({ clusterUid, with("ConfigurationAction", int64_t(4)), with("Pitch", 3.0) }), R::Ok },
       CheckCase{ "SetFlownRefusesTwoWithoutNames", Verb::Set,
                  all({ withId("UID", &Ids::flown), with("ConfigurationAction", int64_t(2)), pitchTable }), R::Failed });

// Get answers NotFound for the default cluster, which holds one line array, and Ok for the flown
// and ground clusters.
CHECKS(ConfigurationLimitsCommands, UID_OPENING(Get), CheckCase{ "GetDefault", Verb::Get, clusterUid, R::NotFound },
       CheckCase{ "GetFlown", Verb::Get, withId("UID", &Ids::flown), R::Ok },
       CheckCase{ "GetGround", Verb::Get, withId("UID", &Ids::ground), R::Ok });

// Set needs SplayMode and UID before any type check, then a uint64_t UID and a string mode, the
// type checked before the lookup. The mode's text is not checked before the lookup, since "x" with
// an unknown UID gets NotFound. "HARDPIN" is accepted despite its capitals.
CHECKS(SplayModeCommands, UID_OPENING(Get), CheckCase{ "GetOk", Verb::Get, clusterUid, R::Ok },
       CheckCase{ "SetModeMissingUidInt64", Verb::Set, int64Uid, R::BadRequest },
       CheckCase{ "SetUidMissing", Verb::Set, with("SplayMode", std::string("hardpin")), R::BadRequest },
       CheckCase{ "SetUidInt64", Verb::Set, all({ int64Uid, with("SplayMode", int32_t(1)) }), R::InvalidArgument },
       CheckCase{ "SetModeNotString", Verb::Set, all({ unknownUid, with("SplayMode", int32_t(1)) }),
                  R::InvalidArgument },
       CheckCase{ "SetUnknownCluster", Verb::Set, all({ unknownUid, with("SplayMode", std::string("x")) }),
                  R::NotFound },
       CheckCase{ "SetHardpinInCapitals", Verb::Set, all({ clusterUid, with("SplayMode", std::string("HARDPIN")) }),
                  R::Ok });

// This command uses no shared opening: a missing UID gets InvalidArgument rather than BadRequest.
// Set answers InvalidArgument for a missing UID, a missing AssemblyConfig or a non-string
// AssemblyConfig, the last before the lookup. GetList accepts an int32_t ValidOnly, and the
// default cluster refuses "ROW" with Failed.
CHECKS(ClusterAssemblyCommands, CheckCase{ "GetUidMissing", Verb::Get, nothing, R::InvalidArgument },
       CheckCase{ "GetUidInt64", Verb::Get, int64Uid, R::InvalidArgument },
       CheckCase{ "GetUnknownCluster", Verb::Get, unknownUid, R::NotFound },
       CheckCase{ "GetOk", Verb::Get, clusterUid, R::Ok },
       CheckCase{ "GetListUidMissing", Verb::GetList, nothing, R::InvalidArgument },
       CheckCase{ "GetListValidOnlyInt32", Verb::GetList, all({ clusterUid, with("ValidOnly", int32_t(1)) }), R::Ok },
       CheckCase{ "SetUidMissing", Verb::Set, with("AssemblyConfig", std::string("row")), R::InvalidArgument },
       CheckCase{ "SetAssemblyMissing", Verb::Set, clusterUid, R::InvalidArgument },
       CheckCase{ "SetAssemblyNotString", Verb::Set, all({ unknownUid, with("AssemblyConfig", int32_t(1)) }),
                  R::InvalidArgument },
       CheckCase{ "SetUnknownCluster", Verb::Set, all({ unknownUid, with("AssemblyConfig", std::string("row")) }),
                  R::NotFound },
       CheckCase{ "SetRefusedWithoutAssemblyOptions", Verb::Set,
                  all({ clusterUid, with("AssemblyConfig", std::string("ROW")) }), R::Failed });

// Get succeeds on the default cluster, and GetList on the flown cluster.
CHECKS(PickpointCommands, UID_OPENING(Get), UID_OPENING(GetList), CheckCase{ "GetOk", Verb::Get, clusterUid, R::Ok },
       CheckCase{ "GetListOk", Verb::GetList, withId("UID", &Ids::flown), R::Ok });

// Get answers Failed on the default and ground clusters and succeeds on the flown one.
CHECKS(LoadingCommands, UID_OPENING(Get), CheckCase{ "GetDefaultFails", Verb::Get, clusterUid, R::Failed },
       CheckCase{ "GetGroundFails", Verb::Get, withId("UID", &Ids::ground), R::Failed },
       CheckCase{ "GetFlownVisitsModules", Verb::Get, withId("UID", &Ids::flown), R::Ok });

// Only Get succeeds here; GetList and Set get NotImplemented even with a valid UID.
CHECKS(SafetyCommands, UID_OPENING(Get), CheckCase{ "GetOk", Verb::Get, clusterUid, R::Ok },
       CheckCase{ "GetListNotImplemented", Verb::GetList, clusterUid, R::NotImplemented },
       CheckCase{ "SetNotImplemented", Verb::Set, clusterUid, R::NotImplemented });

// A missing or int32_t UID gets BadRequest rather than InvalidArgument, a component's or group's
// UID gets NotFound, and Add is not implemented.
CHECKS(IsItSafeCommands, CheckCase{ "GetUidMissing", Verb::Get, nothing, R::BadRequest },
       CheckCase{ "GetUidInt32", Verb::Get, int32Uid, R::BadRequest },
       CheckCase{ "GetUidOfAComponent", Verb::Get, componentUid, R::NotFound },
       CheckCase{ "GetUidOfAGroup", Verb::Get, groupUid, R::NotFound },
       CheckCase{ "GetOk", Verb::Get, clusterUid, R::Ok },
       CheckCase{ "AddNotImplemented", Verb::Add, clusterUid, R::NotImplemented });

// Beyond the opening, an int32_t UID is refused with InvalidArgument, and GetMin is not
// implemented.
CHECKS(COGCommands, UID_OPENING(Get), CheckCase{ "GetUidInt32", Verb::Get, int32Uid, R::InvalidArgument },
       CheckCase{ "GetOk", Verb::Get, clusterUid, R::Ok },
       CheckCase{ "GetMinNotImplemented", Verb::GetMin, clusterUid, R::NotImplemented });

// Remove answers NotImplemented even for a valid cluster.
CHECKS(BOMCommands, UID_OPENING(Get), CheckCase{ "GetOk", Verb::Get, clusterUid, R::Ok },
       CheckCase{ "RemoveNotImplemented", Verb::Remove, clusterUid, R::NotImplemented });

// A finite triplet accepted by both OrientationCommands and OriginCommands on the default cluster.
const data::Triplet degrees{ 0.0, 90.0, 0.0 };

// Set needs UID and Orientation, then a uint64_t UID and a Triplet value, the latter checked
// before the lookup. A NaN roll on a known cluster gets InvalidArgument. An infinite pitch with an
// unknown UID still reaches the lookup and gets NotFound.
CHECKS(OrientationCommands, UID_OPENING(Get), CheckCase{ "GetOk", Verb::Get, clusterUid, R::Ok },
       CheckCase{ "SetUidMissing", Verb::Set, with("Orientation", 1.0), R::BadRequest },
       CheckCase{ "SetOrientationMissing", Verb::Set, int64Uid, R::BadRequest },
       CheckCase{ "SetUidInt64", Verb::Set, all({ int64Uid, with("Orientation", 1.0) }), R::InvalidArgument },
       CheckCase{ "SetNotATriplet", Verb::Set, all({ unknownUid, with("Orientation", 1.0) }), R::InvalidArgument },
       CheckCase{ "SetUnknownClusterInt32Yaw", Verb::Set,
                  all({ unknownUid, with("Orientation", data::Triplet{ 0.0, 0.0, int32_t(45) }) }), R::NotFound },
       CheckCase{ "SetInt32Yaw", Verb::Set,
                  all({ clusterUid, with("Orientation", data::Triplet{ 0.0, 0.0, int32_t(45) }) }), R::NotFound },
       CheckCase{ "SetNaNRoll", Verb::Set, all({ clusterUid, with("Orientation", data::Triplet{ nan, 0.0, 0.0 }) }),
                  R::InvalidArgument },
       CheckCase{ "SetInfinitePitchUnknownCluster", Verb::Set,
                  all({ unknownUid, with("Orientation", data::Triplet{ 0.0, inf, 0.0 }) }), R::NotFound },
       CheckCase{ "SetOk", Verb::Set, all({ clusterUid, with("Orientation", degrees) }), R::Ok });

// Vertex passes the same opening checks as Orientation. Here, though, an infinite coordinate with
// an unknown UID gets InvalidArgument, so this finiteness check comes before the lookup.
CHECKS(OriginCommands, UID_OPENING(Get), CheckCase{ "GetOk", Verb::Get, clusterUid, R::Ok },
       CheckCase{ "SetUidMissing", Verb::Set, with("Vertex", 1.0), R::BadRequest },
       CheckCase{ "SetVertexMissing", Verb::Set, int64Uid, R::BadRequest },
       CheckCase{ "SetUidInt64", Verb::Set, all({ int64Uid, with("Vertex", 1.0) }), R::InvalidArgument },
       CheckCase{ "SetNotATriplet", Verb::Set, all({ unknownUid, with("Vertex", 1.0) }), R::InvalidArgument },
       CheckCase{ "SetFloatUnknownCluster", Verb::Set,
                  all({ unknownUid, with("Vertex", data::Triplet{ 1.0f, 0.0, 0.0 }) }), R::InternalError },
       CheckCase{ "SetInfiniteUnknownCluster", Verb::Set,
                  all({ unknownUid, with("Vertex", data::Triplet{ 0.0, -inf, 0.0 }) }), R::InvalidArgument },
       CheckCase{ "SetUnknownCluster", Verb::Set, all({ unknownUid, with("Vertex", degrees) }), R::NotFound },
       CheckCase{ "SetOk", Verb::Set, all({ clusterUid, with("Vertex", degrees) }), R::Ok });

// The three location keys as doubles 1, 2 and 3.
const Fill point = all({ with("LocX", 1.0), with("LocY", 2.0), with("LocZ", 3.0) });

// Get needs UIDs and all three Loc keys, and a missing one gives BadRequest; Set is not
// implemented.
CHECKS(PropagationDelayCommands, CheckCase{ "GetNothing", Verb::Get, nothing, R::BadRequest },
       CheckCase{ "GetLocXMissing", Verb::Get, all({ with("UIDs", Uids{}), with("LocY", 1.0), with("LocZ", 1.0) }),
                  R::BadRequest },
       CheckCase{ "GetUidsMissing", Verb::Get, point, R::BadRequest },
       CheckCase{ "GetLocXInt32", Verb::Get,
                  all({ with("UIDs", Uids{}), with("LocX", int32_t(1)), with("LocY", 1.0), with("LocZ", 1.0) }), R::Ok },
       CheckCase{ "GetUidsNotAList", Verb::Get, all({ point, with("UIDs", 1.0) }), R::Ok },
       CheckCase{ "SetNotImplemented", Verb::Set, point, R::NotImplemented });

} // namespace
} // namespace velmora::test
