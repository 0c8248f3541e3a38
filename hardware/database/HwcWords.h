/*
 * Defines each word as an inline constexpr pointer, so one object serves every translation unit,
 * grouped by the part of the file it names. Several constants carry the same text for different
 * places, and the attribute and element names for one idea often differ only in case.
 */
#pragma once

// The element, attribute and value names of hardware component files and predefined-cluster
// files, shared by every reader. Element names are looked up ignoring case, attribute names
// exactly.

namespace velmora {

// Archive, Root and Info
inline constexpr const char* xmlMain = "Main.xml";
// Attribute on the Option children of a Dependency; readDependencies skips any Option lacking it.
inline constexpr const char* attrPath = "path";
// Attribute read on ConnectionOption, PickPoint, Option and OptionGroup elements; an allowed
// connection option without it, or with it empty, throws.
inline constexpr const char* attribName = "name";
// Matched in this lower-case form on option elements and on a connection's Name element.
inline constexpr const char* attribFriendlyName = "friendlyname";
inline constexpr const char* attrVersion = "version";
inline constexpr const char* elemRoot = "Root";
inline constexpr const char* elemInfo = "Info";
inline constexpr const char* elemType = "Type";
inline constexpr const char* attribType = "type";
// Same text as elemBOMName, elemBeamName and elemCName; each names the Name element in its own
// context.
inline constexpr const char* elemName = "Name";
inline constexpr const char* elemFamily = "Family";
inline constexpr const char* elemDesc = "Desc";
inline constexpr const char* elemAliases = "Aliases";
inline constexpr const char* elemAlias = "Alias";

// Loudspeaker data, BOM and Resources
inline constexpr const char* elemSpeakerAmpResolution = "SpeakerAmpResolution";
// Same text as elemSplayValue, but this one is an attribute and so is matched exactly.
inline constexpr const char* attrValue = "value";
inline constexpr const char* elemExcessPhase = "ExcessPhase";
// This and attrStopIndex are capitalized attribute names and must appear so in the file.
inline constexpr const char* attrStartIndex = "StartIndex";
inline constexpr const char* attrStopIndex = "StopIndex";
inline constexpr const char* attrTransducerName = "TransducerName";
inline constexpr const char* elemBOM = "BOM";
inline constexpr const char* elemBOMItem = "Item";
inline constexpr const char* elemBOMName = "Name";
inline constexpr const char* elemBOMSKU = "SKU";
// Same text as elemDesc, used for the description inside a BOM item.
inline constexpr const char* ememBOMDesc = "Desc";
inline constexpr const char* elemResources = "Resources";
inline constexpr const char* elemImages = "Images";
inline constexpr const char* elemImage = "Image";
inline constexpr const char* elemBXF = "BXF";
inline constexpr const char* elemViews = "Views";
inline constexpr const char* elemView = "View";

// Acoustical
inline constexpr const char* elemAcoustical = "Acoustical";
inline constexpr const char* elemSPM = "SPM";
inline constexpr const char* elemSPMs = "SPMs";
inline constexpr const char* elemBeams = "Beams";
inline constexpr const char* elemBeamMax = "MaxBeams";
inline constexpr const char* elemBeamAlgs = "Algorithms";
inline constexpr const char* elemBeamAlg = "Algorithm";
inline constexpr const char* elemBeamName = "Name";
inline constexpr const char* elemEQData = "EQData";
inline constexpr const char* elemEQDataFile = "DataFile";
inline constexpr const char* elemFactoryFilters = "FactoryFilters";
// elemGain and elemDelay share their text with elemControlsGain and elemControlsDelay.
inline constexpr const char* elemGain = "Gain";
inline constexpr const char* elemDelay = "Delay";
inline constexpr const char* elemPolarityInvert = "PolarityInvert";
inline constexpr const char* elemScopes = "Scopes";
inline constexpr const char* elemScope = "Scope";
// The attribute is lower-case while elemScope starts with a capital; the same holds for
// attribPreset against elemPreset.
inline constexpr const char* attribScope = "scope";
inline constexpr const char* elemFilters = "Filters";
inline constexpr const char* elemFilter = "Filter";
inline constexpr const char* elemPresets = "Presets";
inline constexpr const char* elemPreset = "Preset";
inline constexpr const char* attribPreset = "preset";
inline constexpr const char* elemEffectiveEQPowerRatio = "EffectiveEQPowerRatio";
inline constexpr const char* elemMIV = "MIV";
inline constexpr const char* elemAmpGaindB = "AmpGaindB";
// Read on ConnectionOptionRequired to name a connection's default option. It is also read on
// OptionGroup for the group's default option, which draws a warning when no child has its key.
inline constexpr const char* attribDefault = "default";
inline constexpr const char* attribEQTransferFnFile = "transferFnFile";
inline constexpr const char* attribMinSize = "minsize";
inline constexpr const char* attribMaxSize = "maxsize";
inline constexpr const char* attribIsCardioid = "isCardioid";
inline constexpr const char* attribCardioidToggleFilterName = "cardioidToggleFilterName";

// Mechanical and connections
inline constexpr const char* elemMechanical = "Mechanical";
inline constexpr const char* elemConnections = "Connections";
// A Connection is kept only with a valid Position word and a non-empty trimmed Name;
// attribConnection is the lower-case attribute form.
inline constexpr const char* elemConnection = "Connection";
inline constexpr const char* attribConnection = "connection";
inline constexpr const char* elemConnectionOptions = "ConnectionOptions";
// Used both under ConnectionOptions for defined options and under AllowedConnectionOptions inside
// a Connection.
inline constexpr const char* elemConnectionOption = "ConnectionOption";
inline constexpr const char* elemAllowedConnectionOptions = "AllowedConnectionOptions";
// Its text is compared to "true" ignoring case to set the required flag.
inline constexpr const char* elemConnectionOptionRequired = "ConnectionOptionRequired";
// The text is split at each comma into untrimmed pieces; an empty text sets no override.
inline constexpr const char* elemDefPickpointsOverride = "DefaultPickPointsOverride";
inline constexpr const char* elemCanProvideLonePickPoint = "CanProvideLonePickPoint";
inline constexpr const char* elemMaskedPickPoints = "MaskedPickPoints";
// Holds ConnectionPoint children whose texts are taken as is.
inline constexpr const char* elemConnectionPointOverrides = "ConnectionPointOverrides";
// Attribute giving a defined option's position, while elemPosition is the element whose trimmed,
// lower-cased text gives a connection's position.
inline constexpr const char* attribPosition = "position";
inline constexpr const char* elemConnId = "Id";
// Its text sets canSplay only when non-empty, to true when it equals "true" ignoring case.
inline constexpr const char* elemConnCanSplay = "CanSplay";
// The trimmed text is the connection's name; without it the connection is skipped.
inline constexpr const char* elemCName = "Name";
inline constexpr const char* elemPosition = "Position";
// Pitch beyond pi/2 in absolute value, or roll or yaw beyond pi, stops the reading of further
// connections.
inline constexpr const char* elemPitch = "Pitch";
inline constexpr const char* elemRoll = "Roll";
inline constexpr const char* elemYaw = "Yaw";
// X, Y and Z give a location, and under PivotOffset a pivot; absent ones read as 0.0.
inline constexpr const char* elemX = "X";
inline constexpr const char* elemY = "Y";
inline constexpr const char* elemZ = "Z";
inline constexpr const char* elemSplaySubElem = "Splay";
// A lower-case element name, unlike most element words here.
inline constexpr const char* elemSplayValue = "value";

// Speaker information, controls and rigging limits
inline constexpr const char* elemSpkrInfo = "SpeakerInfo";
inline constexpr const char* elemVertAngle = "VerticalAngle";
inline constexpr const char* elemHorizAngle = "HorizontalAngle";
inline constexpr const char* elemSplayModes = "SplayModes";
inline constexpr const char* elemSplayMode = "SplayMode";
inline constexpr const char* elemConfigType = "ConfigType";
inline constexpr const char* elemAssembly = "Assembly";
inline constexpr const char* elemControls = "Controls";
inline constexpr const char* elemControlsGain = "Gain";
inline constexpr const char* elemControlsDelay = "Delay";
inline constexpr const char* elemControlsPolarity = "Polarity";
inline constexpr const char* elemHwcInfo = "HwcInfo";
inline constexpr const char* elemWeight = "Weight";
inline constexpr const char* elemCoG = "CenterOfGravity";
inline constexpr const char* elemDepth = "Depth";
inline constexpr const char* elemDefPickpoints = "DefaultPickpoints";
inline constexpr const char* elemMaxTotal = "MaxTotal";
inline constexpr const char* elemMaxStack = "MaxStack";
inline constexpr const char* elemMaxCoverage = "MaxCoverage";
inline constexpr const char* elemMaxUnique = "MaxUnique";
inline constexpr const char* elemMinPitchLimit = "MinPitchLimit";
inline constexpr const char* elemMaxPitchLimit = "MaxPitchLimit";
inline constexpr const char* elemMaxTipAngles = "MaxTipAngle";
inline constexpr const char* elemDualOptMaxInnerYaw = "DualOptMaxInnerYaw";
inline constexpr const char* elemGroundstackMinPitch = "GroundstackPitchMin";
inline constexpr const char* elemGroundstackMaxPitch = "GroundstackPitchMax";
inline constexpr const char* elemGroundstackPitch = "GroundstackPitch";

// Compression strap and points
inline constexpr const char* elemCsInfo = "CsInfo";
inline constexpr const char* elemExpForceFraction = "ExpForceFraction";
inline constexpr const char* elemExpForceAdder = "ExpForceAdder";
inline constexpr const char* elemMaxForce = "MaxForce";
inline constexpr const char* elemCogLoc = "CogLength";
inline constexpr const char* elemConnPts = "ConnectionPoints";
// Also read inside ConnectionPointOverrides of a connection option.
inline constexpr const char* elemConnPt = "ConnectionPoint";
inline constexpr const char* elemWll = "WLL";
inline constexpr const char* elemWllCount = "WllCount";
inline constexpr const char* elemCornerPts = "CornerPoints";
inline constexpr const char* elemCornerPt = "CornerPoint";
inline constexpr const char* elemPickPts = "PickPoints";
// Inside MaskedPickPoints each is read by its name attribute, and nameless ones are dropped.
inline constexpr const char* elemPickPt = "PickPoint";
inline constexpr const char* elemCategory = "Category";
inline constexpr const char* elemFeet = "Feet";
inline constexpr const char* elemFoot = "Foot";
inline constexpr const char* elemFootWidth = "Width";

// Predefined clusters and component words
inline constexpr const char* elemLoudspeaker = "Loudspeaker";
inline constexpr const char* elemHardwareComponent = "Hardware";
inline constexpr const char* elemCluster = "Cluster";
inline constexpr const char* elemComposition = "Composition";
// This and attribDirection are capitalized attribute names.
inline constexpr const char* attribQuantity = "Quantity";
inline constexpr const char* attribDirection = "Direction";
// Component kind words in lower case.
inline constexpr const char* valueCompMidhigh = "midhigh";
inline constexpr const char* valueCompSub = "sub";
inline constexpr const char* valueCompGrid = "grid";
inline constexpr const char* valueCompPullback = "pullback";
inline constexpr const char* valueCompBracket = "bracket";
inline constexpr const char* valueCompCompression = "compressionstrap";
inline constexpr const char* valueCompGround = "ground";

// Force calculation
inline constexpr const char* elemForceCalcType = "ForceCalcType";
inline constexpr const char* valueForceCalcTypeRCN = "RCN";
inline constexpr const char* valueForceCalcTypeRDK = "RDK";
inline constexpr const char* valueForceCalcTypeBoltCircle = "BoltCircle";

// Options
inline constexpr const char* elemOptions = "Options";
inline constexpr const char* elemOptionGroup = "OptionGroup";
inline constexpr const char* elemOption = "Option";
// Selects the OptionFactory builder for a group's options; a datatype without one leaves the group
// without options.
inline constexpr const char* attribDataType = "datatype";
// This and attribHideApi are read as yes/no attributes with default false.
inline constexpr const char* attribRequired = "required";
inline constexpr const char* attribHideApi = "hideApi";
inline constexpr const char* elemPlacementOffset = "PlacementOffset";
inline constexpr const char* elemRotationOffset = "RotationOffset";
// Child of a connection option element whose X, Y and Z give the offset's pivot.
inline constexpr const char* elemPivotOffset = "PivotOffset";
inline constexpr const char* elemMaxSpeakerCount = "MaxSpeakerCount";
inline constexpr const char* elemMaxSpeakerCountOverride = "MaxSpeakerCountOverride";
inline constexpr const char* elemDefaultAddNewConnectionPosition = "DefaultAddNewConnectionPosition";
inline constexpr const char* elemInvertDirection = "InvertDirection";
// Under an option, each Dependency child becomes one dependency list.
inline constexpr const char* elemDependencies = "Dependencies";
inline constexpr const char* elemDependency = "Dependency";
// Read as yes/no with default true on a dependency's options.
inline constexpr const char* attribIsActive = "isActive";
inline constexpr const char* elemPairedOption = "PairedOption";
// Attribute form of elemPairedOption, differing only in case.
inline constexpr const char* attribPairedOption = "pairedOption";
inline constexpr const char* attribAction = "action";
inline constexpr const char* elemCalculateGroundPivot = "CalculateGroundPivot";

} // namespace velmora
