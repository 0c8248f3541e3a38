/*
 * Builds version 1 of the command API. registerWithFactory gives the factory a creator for version
 * 1, and initialize fills the new object's table that maps each subject and property pair to a
 * handler class. Keys are grouped by subject, from system and environment through factory,
 * hardware, cluster, loudspeaker, model, surface, simulation, measurement, group, accessory,
 * amplifier and amp rack. Several handler classes are bound under more than one subject, while
 * classes that share a short name in different namespaces are distinct handlers. No key appears
 * twice.
 */
#include "commands/AvoApi_v1.h"

#include "api/communication/Echo.h"
#include "commands/VersionCommand.h"
#include "commands/accessory_loudspeaker/ComponentViewCommands.h"
#include "commands/accessory_loudspeaker/DescriptionCommands.h"
#include "commands/accessory_loudspeaker/FacesCommands.h"
#include "commands/cluster/AccessoryCommands.h"
#include "commands/cluster/AutoSplayCommands.h"
#include "commands/cluster/BOMCommands.h"
#include "commands/cluster/COGCommands.h"
#include "commands/cluster/ClusterAssemblyCommands.h"
#include "commands/cluster/ConfigurationCommands.h"
#include "commands/cluster/ConfigurationLimitsCommands.h"
#include "commands/cluster/CrossSegmentCommands.h"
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
#include "commands/cluster_loudspeaker/EQPresetCommands.h"
#include "commands/environment/AirLossCommands.h"
#include "commands/environment/HumidityCommands.h"
#include "commands/environment/SpeedOfSoundCommands.h"
#include "commands/environment/TemperatureCommands.h"
#include "commands/factory/AccessoryCommands.h"
#include "commands/factory/AccessoryTypeCommands.h"
#include "commands/factory/ConnectionInfoCommands.h"
#include "commands/factory/FactoryAmpCommands.h"
#include "commands/factory/FactoryOptionCommands.h"
#include "commands/factory/FamilyCommands.h"
#include "commands/factory/LoudspeakerCommands.h"
#include "commands/factory/LoudspeakerTypeCommands.h"
#include "commands/factory/PathCommands.h"
#include "commands/factory/PredefinedClustersCommands.h"
#include "commands/factory/SplayCommands.h"
#include "commands/factory/VersionCommands.h"
#include "commands/group/GroupCommands.h"
#include "commands/hardware/ActiveConnectionOptionCommands.h"
#include "commands/hardware/AmpRackAmpCommands.h"
#include "commands/hardware/AmpRackLoudspeakerCommands.h"
#include "commands/hardware/BoundsCommands.h"
#include "commands/hardware/DepthCommands.h"
#include "commands/hardware/DetailsCommands.h"
#include "commands/hardware/HardwareOptionCommands.h"
#include "commands/hardware/HeightCommands.h"
#include "commands/hardware/PointCommands.h"
#include "commands/hardware/SplayCommands.h"
#include "commands/hardware/TransformCommands.h"
#include "commands/hardware/TransformInvCommands.h"
#include "commands/hardware/WeightCommands.h"
#include "commands/hardware/WidthCommands.h"
#include "commands/loudspeaker/AmpResolutionCommands.h"
#include "commands/loudspeaker/ControlsCommands.h"
#include "commands/loudspeaker/CoverageCommands.h"
#include "commands/loudspeaker/LoudspeakerAmpCommands.h"
#include "commands/loudspeaker/MuteCommands.h"
#include "commands/measurement/DataCommands.h"
#include "commands/measurement/MembersCommands.h"
#include "commands/model/AmpRackCommands.h"
#include "commands/model/ClusterCommands.h"
#include "commands/model/HitTestCommands.h"
#include "commands/model/SurfaceCommands.h"
#include "commands/model/TransferFunctionCommands.h"
#include "commands/simulation/BandwidthCommands.h"
#include "commands/simulation/CalculateCommands.h"
#include "commands/simulation/DriveLevelCommands.h"
#include "commands/simulation/FieldpointsCommands.h"
#include "commands/simulation/FrequencyCommands.h"
#include "commands/simulation/GroupCommands.h"
#include "commands/simulation/LinePointsCommand.h"
#include "commands/simulation/MeasurementCommands.h"
#include "commands/simulation/ResetCommands.h"
#include "commands/simulation/SimulationNotifications.h"
#include "commands/simulation/StimulusCommands.h"
#include "commands/simulation/WeightingCommands.h"
#include "commands/surface/OrientationCommands.h"
#include "commands/surface/OriginCommands.h"

#include "api/communication/AvoApiFactory.h"

#include <mutex>

namespace velmora::communication {

// The lambda only makes a fresh, uninitialized AvoApi_v1 on each call; filling its command table
// is left to initialize.
void AvoApi_v1::registerWithFactory()
{
    AvoApiFactory::instance().registerApi(1, [] { return std::make_shared<AvoApi_v1>(); });
}

// The whole table is filled while holding the object's lock, and the version is set before the
// first command.
void AvoApi_v1::initialize()
{
    using S = CommandSubject;
    using P = CommandProperty;
    namespace cmd = velmora::commands;

    std::lock_guard<const Lock> guard(lock);
    // Matches the version number given to the factory in registerWithFactory.
    setApiVersion(1);

    // Every key gets its own instance, also where one class serves two keys.
    registerCommand<Echo>({S::System, P::Echo});
    // System Version uses VersionCommand, a different class from factory::VersionCommands, which
    // is bound to Factory Version below.
    registerCommand<cmd::VersionCommand>({S::System, P::Version});

    // Environment keys, each bound to its own class in the environment namespace.
    registerCommand<cmd::environment::AirLossCommands>({S::Environment, P::AirLoss});
    registerCommand<cmd::environment::HumidityCommands>({S::Environment, P::Humidity});
    registerCommand<cmd::environment::SpeedOfSoundCommands>({S::Environment, P::SpeedOfSound});
    registerCommand<cmd::environment::TemperatureCommands>({S::Environment, P::Temperature});

    // Factory keys. Property names and class names do not always match: ConnectionOption goes to
    // ConnectionInfoCommands and Option goes to FactoryOptionCommands.
    registerCommand<cmd::factory::PathCommands>({S::Factory, P::Path});
    // factory::AccessoryCommands and factory::LoudspeakerCommands are not the cluster classes of
    // the same names bound further down.
    registerCommand<cmd::factory::AccessoryCommands>({S::Factory, P::Accessory});
    registerCommand<cmd::factory::FamilyCommands>({S::Factory, P::Family});
    registerCommand<cmd::factory::LoudspeakerCommands>({S::Factory, P::Loudspeaker});
    registerCommand<cmd::factory::VersionCommands>({S::Factory, P::Version});
    registerCommand<cmd::factory::SplayCommands>({S::Factory, P::Splay});
    registerCommand<cmd::factory::AccessoryTypeCommands>({S::Factory, P::AccessoryType});
    registerCommand<cmd::factory::LoudspeakerTypeCommands>({S::Factory, P::LoudspeakerType});
    registerCommand<cmd::factory::PredefinedClustersCommands>({S::Factory, P::PredefinedClusters});
    registerCommand<cmd::factory::ConnectionInfoCommands>({S::Factory, P::ConnectionOption});
    registerCommand<cmd::factory::FactoryOptionCommands>({S::Factory, P::Option});
    // Factory Amp uses FactoryAmpCommands, separate from the loudspeaker and amp rack amp
    // handlers.
    registerCommand<cmd::factory::FactoryAmpCommands>({S::Factory, P::Amp});

    // Hardware keys. Here the ConnectionOption property goes to ActiveConnectionOptionCommands,
    // not to the factory's ConnectionInfoCommands.
    registerCommand<cmd::hardware::DepthCommands>({S::Hardware, P::Depth});
    registerCommand<cmd::hardware::HeightCommands>({S::Hardware, P::Height});
    registerCommand<cmd::hardware::WeightCommands>({S::Hardware, P::Weight});
    registerCommand<cmd::hardware::WidthCommands>({S::Hardware, P::Width});
    registerCommand<cmd::hardware::BoundsCommands>({S::Hardware, P::Bounds});
    // hardware::SplayCommands also serves Loudspeaker Splay, while Factory Splay has its own
    // class.
    registerCommand<cmd::hardware::SplayCommands>({S::Hardware, P::Splay});
    registerCommand<cmd::hardware::TransformCommands>({S::Hardware, P::Transform});
    registerCommand<cmd::hardware::TransformInvCommands>({S::Hardware, P::TransformInv});
    registerCommand<cmd::hardware::PointCommands>({S::Hardware, P::Point});
    registerCommand<cmd::hardware::ActiveConnectionOptionCommands>({S::Hardware, P::ConnectionOption});
    registerCommand<cmd::hardware::DetailsCommands>({S::Hardware, P::Details});
    // Hardware Option and Factory Option likewise go to different classes.
    registerCommand<cmd::hardware::HardwareOptionCommands>({S::Hardware, P::Option});

    // Cluster keys, the largest group; every class except the EQ preset handler comes from the
    // cluster namespace.
    registerCommand<cmd::cluster::AccessoryCommands>({S::Cluster, P::Accessory});
    registerCommand<cmd::cluster::LoudspeakerCommands>({S::Cluster, P::Loudspeaker});
    registerCommand<cmd::cluster::BOMCommands>({S::Cluster, P::BOM});
    registerCommand<cmd::cluster::COGCommands>({S::Cluster, P::COG});
    registerCommand<cmd::cluster::SafetyCommands>({S::Cluster, P::Safety});
    // cluster::MuteCommands differs from loudspeaker::MuteCommands, which serves Loudspeaker Mute.
    registerCommand<cmd::cluster::MuteCommands>({S::Cluster, P::Mute});
    // The cluster orientation and origin classes are separate from the surface classes of the same
    // names bound further down.
    registerCommand<cmd::cluster::OrientationCommands>({S::Cluster, P::Orientation});
    registerCommand<cmd::cluster::OriginCommands>({S::Cluster, P::Origin});
    registerCommand<cmd::cluster::PickpointCommands>({S::Cluster, P::Pickpoint});
    registerCommand<cmd::cluster::DelayCommands>({S::Cluster, P::Delay});
    registerCommand<cmd::cluster::GainCommands>({S::Cluster, P::Gain});
    // The EQ preset handler comes from cluster_loudspeaker and is bound again under Loudspeaker
    // EQPreset.
    registerCommand<cmd::cluster_loudspeaker::EQPresetCommands>({S::Cluster, P::EQPreset});
    registerCommand<cmd::cluster::AutoSplayCommands>({S::Cluster, P::AutoSplay});
    registerCommand<cmd::cluster::LoadingCommands>({S::Cluster, P::Loading});
    registerCommand<cmd::cluster::ConfigurationCommands>({S::Cluster, P::Configuration});
    registerCommand<cmd::cluster::IsItSafeCommands>({S::Cluster, P::IsItSafe});
    registerCommand<cmd::cluster::ConfigurationLimitsCommands>({S::Cluster, P::ConfigurationLimits});
    registerCommand<cmd::cluster::CrossSegmentCommands>({S::Cluster, P::CrossSegment});
    registerCommand<cmd::cluster::SplayModeCommands>({S::Cluster, P::SplayMode});
    registerCommand<cmd::cluster::HardwareCommands>({S::Cluster, P::Hardware});
    registerCommand<cmd::cluster::ClusterAssemblyCommands>({S::Cluster, P::ClusterAssembly});
    registerCommand<cmd::cluster::PropagationDelayCommands>({S::Cluster, P::PropagationDelay});

    // Loudspeaker keys draw on four namespaces: loudspeaker, accessory_loudspeaker,
    // cluster_loudspeaker and hardware.
    registerCommand<cmd::loudspeaker::MuteCommands>({S::Loudspeaker, P::Mute});
    // The Description, Faces and ComponentView classes are shared with the Accessory subject.
    registerCommand<cmd::accessory_loudspeaker::DescriptionCommands>({S::Loudspeaker, P::Description});
    registerCommand<cmd::accessory_loudspeaker::FacesCommands>({S::Loudspeaker, P::Faces});
    registerCommand<cmd::cluster_loudspeaker::EQPresetCommands>({S::Loudspeaker, P::EQPreset});
    registerCommand<cmd::hardware::SplayCommands>({S::Loudspeaker, P::Splay});
    registerCommand<cmd::loudspeaker::ControlsCommands>({S::Loudspeaker, P::Controls});
    registerCommand<cmd::loudspeaker::CoverageCommands>({S::Loudspeaker, P::Coverage});
    registerCommand<cmd::loudspeaker::AmpResolutionCommands>({S::Loudspeaker, P::AmpResolution});
    registerCommand<cmd::accessory_loudspeaker::ComponentViewCommands>({S::Loudspeaker, P::ComponentView});
    // LoudspeakerAmpCommands is also bound under Amplifier Loudspeaker, so Loudspeaker Amp and
    // Amplifier Loudspeaker reach the same class.
    registerCommand<cmd::loudspeaker::LoudspeakerAmpCommands>({S::Loudspeaker, P::Amp});

    // Model keys. model::AmpRackCommands is distinct from the hardware amp rack classes bound
    // under the AmpRack subject.
    registerCommand<cmd::model::ClusterCommands>({S::Model, P::Cluster});
    registerCommand<cmd::model::SurfaceCommands>({S::Model, P::Surface});
    registerCommand<cmd::model::TransferFunctionCommands>({S::Model, P::TransferFunction});
    registerCommand<cmd::model::HitTestCommands>({S::Model, P::HitTest});
    registerCommand<cmd::model::AmpRackCommands>({S::Model, P::AmpRack});

    // Surface keys use the surface namespace's orientation and origin classes.
    registerCommand<cmd::surface::OrientationCommands>({S::Surface, P::Orientation});
    registerCommand<cmd::surface::OriginCommands>({S::Surface, P::Origin});

    // Simulation keys; each class comes from the simulation namespace.
    registerCommand<cmd::simulation::CalculateCommands>({S::Simulation, P::Calculate});
    registerCommand<cmd::simulation::BandwidthCommands>({S::Simulation, P::Bandwidth});
    registerCommand<cmd::simulation::FieldpointsCommands>({S::Simulation, P::Fieldpoints});
    registerCommand<cmd::simulation::FrequencyCommands>({S::Simulation, P::Frequency});
    registerCommand<cmd::simulation::WeightingCommands>({S::Simulation, P::Weighting});
    registerCommand<cmd::simulation::StimulusCommands>({S::Simulation, P::Stimulus});
    // Simulation Measurement uses simulation::MeasurementCommands, while the Measurement subject's
    // keys use the measurement namespace.
    registerCommand<cmd::simulation::MeasurementCommands>({S::Simulation, P::Measurement});
    // simulation::GroupCommands is a different class from group::GroupCommands, which serves Group
    // Members.
    registerCommand<cmd::simulation::GroupCommands>({S::Simulation, P::Group});
    registerCommand<cmd::simulation::SimulationNotifications>({S::Simulation, P::Notifications});
    // LinePoints is bound to a class named Command rather than Commands, as System Version is.
    registerCommand<cmd::simulation::LinePointsCommand>({S::Simulation, P::LinePoints});
    registerCommand<cmd::simulation::ResetCommands>({S::Simulation, P::Reset});
    registerCommand<cmd::simulation::DriveLevelCommands>({S::Simulation, P::DriveLevel});

    // Measurement Members and Group Members share a property but go to different classes.
    registerCommand<cmd::measurement::DataCommands>({S::Measurement, P::Data});
    registerCommand<cmd::measurement::MembersCommands>({S::Measurement, P::Members});

    registerCommand<cmd::group::GroupCommands>({S::Group, P::Members});

    // Accessory keys reuse the three accessory_loudspeaker classes bound under Loudspeaker.
    registerCommand<cmd::accessory_loudspeaker::DescriptionCommands>({S::Accessory, P::Description});
    registerCommand<cmd::accessory_loudspeaker::FacesCommands>({S::Accessory, P::Faces});
    registerCommand<cmd::accessory_loudspeaker::ComponentViewCommands>({S::Accessory, P::ComponentView});

    // The Amplifier subject has a single key.
    registerCommand<cmd::loudspeaker::LoudspeakerAmpCommands>({S::Amplifier, P::Loudspeaker});

    // AmpRack keys use hardware-namespace classes, apart from the loudspeaker amp handler bound
    // above.
    registerCommand<cmd::hardware::AmpRackLoudspeakerCommands>({S::AmpRack, P::Loudspeaker});
    registerCommand<cmd::hardware::AmpRackAmpCommands>({S::AmpRack, P::Amp});
}

} // namespace velmora::communication
