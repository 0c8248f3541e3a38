#pragma once

#include "acoustics/FrequencyResponse.h"
#include "core/Orientation.h"
#include "core/math/BBoxT.h"
#include "core/zip/ZipFile.h"
#include "core/math/Vector3T.h"
#include "hardware/database/HwcWords.h"
#include "hardware/model/XmlReading.h"
#include "hardware/model/ElectroAcousticData.h"
#include "hardware/model/ComponentType.h"
#include "hardware/model/mechanical/ConnectionOption.h"
#include "hardware/model/mechanical/ConnectionPosition.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace velmora {

namespace data::options {
class Option;
}

namespace hardware {
class HardwareComponentImpl;
class CompressionStrapImpl;
class LoudspeakerImpl;
} // namespace hardware

// The readers of hardware component files: zip archives whose entry "Main.xml" describes the
// component. Stateless; every operation is static. The readers follow the rules of XmlReading.h.
class HwcFileParser
{
public:
    HwcFileParser() = delete;

    // Base information: identity, connection options, connections and options of the file at
    // path. Empty when the archive, its "Main.xml" or the document cannot be read or the document
    // element is not Root. Errors of the section readers (HardwareDatabaseError) are not handled.
    static std::shared_ptr<hardware::HardwareComponentImpl> loadHardwareComponentBaseInfo(const std::string& path);
    static std::shared_ptr<hardware::CompressionStrapImpl> loadCompressionStrapBaseInfo(const std::string& path);
    static std::shared_ptr<hardware::LoudspeakerImpl> loadLoudspeakerBaseInfo(const std::string& path);

    // The full load of a loudspeaker into the given object (its base information already in it):
    // bill of materials, controls, amplifier resolution, excess phase, data sets, beams, factory
    // presets, power ratio, mechanics, outline, views. Stops, changing nothing, when the file
    // cannot be read or its Info names another loudspeaker ("Mismatching bsf file to speaker" on
    // standard error); stops after a data set that cannot be read, keeping what was filled. The
    // polar check's std::invalid_argument leaves.
    static void loadLoudspeaker(const std::string& path, std::shared_ptr<hardware::LoudspeakerImpl> speaker);
    // The bill of materials of the BOM element, identical lines counted; replaces the list.
    static void readBOM(juce::XmlElement* bom, hardware::HardwareComponentImpl* component);
    // The full load of a strap: bill of materials, mechanics with its CsInfo, views. False when the
    // file cannot be read or belongs to another component ("Mismatching bsf file to hardware
    // component"). A null strap is built from the file's base information first.
    static bool loadCompressionStrap(const std::string& path, std::shared_ptr<hardware::CompressionStrapImpl> strap);
    // The full load of any other accessory: bill of materials, outline, views, mechanics; false as
    // for the strap.
    static bool loadHardwareComponent(const std::string& path, hardware::HardwareComponentImpl* component);

    // The Info element and the Root's "version" into component; nothing when root or component is
    // null.
    static void readInfo(juce::XmlElement* root, juce::XmlElement* info, hardware::HardwareComponentImpl* component);

    // X, Y and Z children (a missing child gives its default): hwc::childVector.
    static math::Vector3T<double> readVec(const juce::XmlElement* element, double defX, double defY, double defZ)
    {
        return hwc::childVector(element, defX, defY, defZ);
    }
    // Roll, Pitch and Yaw children in degrees (defaults in degrees too), returned in radians:
    // hwc::childOrientation.
    static Orientation readOrientation(const juce::XmlElement* element, double defRoll, double defPitch, double defYaw)
    {
        return hwc::childOrientation(element, defRoll, defPitch, defYaw);
    }

    // The defined connection options; replaces the component's list.
    static void readConnectionOptions(juce::XmlElement* connectionOptions, hardware::HardwareComponentImpl* component);
    // The joints with their allowed options; replaces the component's joints. Throws
    // HardwareDatabaseError for an allowed option without a name, storing no joint.
    static void readConnections(juce::XmlElement* connections, hardware::HardwareComponentImpl* component);
    // With position None: name, position and body of the element; otherwise only the name, at that
    // position.
    static std::shared_ptr<mechanical::ConnectionOption> createDefinedConnectionOption(
        juce::XmlElement* element, hardware::HardwareComponentImpl* component, mechanical::ConnectionPosition position);
    static mechanical::ConnectionOption createAllowedConnectionOption(
        juce::XmlElement* element, std::shared_ptr<mechanical::ConnectionOption> parent);
    static void updateConnectionOptionData(juce::XmlElement* element, mechanical::ConnectionOption& option);

    // The Options section: a tree named after the component, registered in the option catalogue
    // (unless a tree of that name is there already), handed to the component's option manager,
    // which activates the groups' defaults. Nothing when a top-level group is refused.
    static void readHwcOptions(juce::XmlElement* options, hardware::HardwareComponentImpl* component);
    // One level of OptionGroup children of element under parent; whether parent accepted the last
    // one (false for a null parent or no group). A group whose datatype has no option builder
    // keeps its node but none of its Option elements.
    static bool readHwcOptionGroups(juce::XmlElement* element, std::shared_ptr<data::options::Option> parent,
                                    hardware::HardwareComponentImpl* component);

    // One acoustic data set from an SPM entry: header, transformers, polars, transducers, filed in
    // the loudspeaker's data-set map under its own name unless that name is taken, selected when
    // isDefault is set, then the outline block at the entry's end. False for a null stream or
    // loudspeaker, and for an entry whose lists or balloons cannot fit in the bytes it holds (or
    // that ends inside one): nothing is filed then. The polar check's std::invalid_argument leaves.
    static bool readSPM(std::unique_ptr<ZipFile::ZipStream> stream, const std::string& name, bool isDefault,
                        hardware::LoudspeakerImpl* loudspeaker);
    // One outline block from the stream's position; replaces the component's faces unless a stop
    // record gives the block up.
    static void readBXF(std::unique_ptr<ZipFile::ZipStream>& stream, hardware::HardwareComponentImpl* component);

    // The Mechanical section's HwcInfo: weight (when not negative), lone pick point (only towards
    // true), centre of gravity, depth, force calculation type, default pick points, flown and
    // ground-stack limits (always replaced, from their defaults), inner yaw, splay-angle options.
    static void readHwcInfo(juce::XmlElement* hwcInfo, hardware::HardwareComponentImpl* component);
    // Adds single-side points to the full set and, unless default="false", to the default set; a
    // name already present at a side keeps its first point.
    static void readConnectionPoints(juce::XmlElement* connectionPoints, hardware::HardwareComponentImpl* component);
    // Replace the corner-point and pick-point maps.
    static void readCornerPoints(juce::XmlElement* cornerPoints, hardware::HardwareComponentImpl* component);
    static void readPickPoints(juce::XmlElement* pickPoints, hardware::HardwareComponentImpl* component);
    // Sets the "Front" and "Rear" feet found, each with its width.
    static void readFeet(juce::XmlElement* feet, hardware::HardwareComponentImpl* component);

    // One picture of the component: the entry prefix + "Name" of the archive at archivePath, for
    // the sides its "Position" children name. No view for a malformed element, an empty prefix, no
    // known side, or an entry that is absent, empty, oversize, too deeply nested or holds a zero
    // byte before its end.
    static void readView(juce::XmlElement* view, hardware::HardwareComponentImpl* component, std::string prefix,
                         std::string archivePath);
    // Every View child of views, in document order, as readView does one, with the archive opened
    // once and the views installed once. A picture entry named by several elements is read once.
    // The views together hold at most 64 MiB: a view past that is not added, and the first one
    // refused writes a line on standard error.
    static void readViews(juce::XmlElement* views, hardware::HardwareComponentImpl* component,
                          const std::string& prefix, const std::string& archivePath);

    // The transfer functions of one file's presets by entry name, each read once however many
    // presets name it; null for an entry that was refused.
    using TransferFunctions =
        std::unordered_map<std::string, std::shared_ptr<const measurement::FrequencyResponse>>;

    // One factory preset: its transfer-function entry (path prefix + "transferFnFile") read and the
    // preset's settings applied, then a copy filed under its scope; sequence advances for every
    // preset whose entry was read. False when the scope is unknown, the entry is missing or its
    // header is not (4097, 1). With parsed given, an entry read before is taken from it (and a
    // new one kept there), and the presets that name one entry share its response.
    static bool assignProductEQData(ZipFile& archive, juce::XmlElement* preset, juce::String pathPrefix,
                                    juce::String scopeName, juce::String typeName, juce::String presetName,
                                    unsigned int& sequence, acoustics::FilterMap& filters, bool isDefault,
                                    bool isCardioid, std::string cardioidToggleFilterName,
                                    TransferFunctions* parsed = nullptr);
    // A transfer-function entry into the filter's response (dB and degrees on the 4097-point
    // axis); false, the filter unchanged, for a null stream or a header other than (4097, 1).
    static bool loadProductEQ(std::unique_ptr<ZipFile::ZipStream> stream, acoustics::UniversalFilter& filter);
    // The response of a transfer-function entry, or null as above. The header and each array are
    // one bounded read each; a value the entry cannot deliver in full reads as 0, so a header cut
    // short gives null.
    static std::shared_ptr<const measurement::FrequencyResponse> readTransferFunction(
        std::unique_ptr<ZipFile::ZipStream> stream);
    // Appends the filter to its scope's list; false for null or the unknown scope.
    static bool addUniversalFilterToMap(std::shared_ptr<acoustics::UniversalFilter> filter,
                                        acoustics::FilterMap& filters);

    // The loudspeaker's maximum beams and, when an Algorithms element is there, its algorithm
    // list (ascending) and the EQ tables of its spread and spiral algorithms (the first of each
    // algorithm; an empty pointer when its data file cannot be read).
    static void readBeams(ZipFile& archive, juce::XmlElement* root, juce::XmlElement* beams,
                          hardware::LoudspeakerImpl* loudspeaker);

private:
    // The accessory loads: identity check, BOM, then (readOwnMechanics given: the strap's order)
    // HwcInfo, own mechanics, points, views; else outline, views, HwcInfo, points.
    static bool readAccessory(const std::string& path, hardware::HardwareComponentImpl* component,
                              const std::function<void(juce::XmlElement*)>& readOwnMechanics);
    // Opens the archive and parses its "Main.xml"; the document element, or null.
    static std::unique_ptr<juce::XmlElement> readMainDocument(const std::string& path);
    // Info, connections and options of the document into component.
    static void readBaseInfo(juce::XmlElement* root, hardware::HardwareComponentImpl* component);
    template <typename T>
    static std::shared_ptr<T> loadBaseInfo(const std::string& path);
};

// The entry-name prefix of element in the document whose root is root: every "path" attribute
// from root down to element, each level ending in "/"; empty when none is set.
std::string buildPath(juce::XmlElement* root, const juce::XmlElement* element);

// Binary fields of SPM and outline entries (little-endian, packed). A null stream reads nothing
// and gives an empty or zero value. A string's int32 length is bounded by the bytes the entry
// still holds (a negative one reads as 0); its value ends at the first zero byte.
std::string readString(std::unique_ptr<ZipFile::ZipStream>& stream);
math::Vector3T<double> readVec3(std::unique_ptr<ZipFile::ZipStream>& stream);
// Minimum then maximum corner; an axis whose minimum exceeds its maximum has the two exchanged.
math::BBoxT<double> readCube(std::unique_ptr<ZipFile::ZipStream>& stream);

} // namespace velmora
