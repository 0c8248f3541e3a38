/*
 * Defines the texts of the option tree's groups, types and option values, the key of each group
 * and type, and the type path of each type made from its group and type texts. Because keys are
 * computed at static initialization, the texts have to be initialized first, which the definition
 * order here ensures.
 */
#include "options/tree/OptionConstants.h"

#include "options/tree/OptionPath.h"

namespace velmora::data::options {

namespace {
// This is the same computation as Option::KeyOf, so each _KEY constant equals getKey() of an
// option whose name is that text in any letter case.
int keyOf(const juce::String& text)
{
    return text.toLowerCase().hashCode();
}
} // namespace

// One unit defines them all, in this order: the type paths are made of the group and type texts
// above them.
const char* const PATH_DELIMITER = "/";
const juce::String OPTION_GROUP_HARDWARE = "hardware";
const int OPTION_GROUP_HARDWARE_KEY = keyOf(OPTION_GROUP_HARDWARE);
const juce::String OPTION_TYPE_CARDIOID_ORIENTATION = "cardioidorientation";
const int OPTION_TYPE_CARDIOID_ORIENTATION_KEY = keyOf(OPTION_TYPE_CARDIOID_ORIENTATION);
// ClearActiveOption finds an entry only when this text exactly equals the type path that an
// option's GetRelativePath(1, 1) yields, which is lower-cased.
const juce::String CARDIOID_ORIENTATION_OPTION_TYPE_PATH = CreatePath({ OPTION_GROUP_HARDWARE, OPTION_TYPE_CARDIOID_ORIENTATION });
// Option names are stored lower-cased, so these lower-case values compare equal to getName() of
// the matching options.
const juce::String OPTION_CARDIOID_ORIENTATION_FORWARD = "forward";
const juce::String OPTION_CARDIOID_ORIENTATION_BACKWARD = "backward";
const juce::String OPTION_TYPE_SPM_FILE = "spmfile";
const int OPTION_TYPE_SPM_FILE_KEY = keyOf(OPTION_TYPE_SPM_FILE);
const juce::String SPM_FILE_OPTION_TYPE_PATH = CreatePath({ OPTION_GROUP_HARDWARE, OPTION_TYPE_SPM_FILE });
const juce::String OPTION_TYPE_HORNCERT = "horncert";
const int OPTION_TYPE_HORNCERT_KEY = keyOf(OPTION_TYPE_HORNCERT);
const juce::String HORNCERT_OPTION_TYPE_PATH = CreatePath({ OPTION_GROUP_HARDWARE, OPTION_TYPE_HORNCERT });
const juce::String OPTION_GROUP_CLUSTER = "cluster";
const int OPTION_GROUP_CLUSTER_KEY = keyOf(OPTION_GROUP_CLUSTER);
const juce::String OPTION_TYPE_CLUSTER_CONFIG = "clusterconfig";
const int OPTION_TYPE_CLUSTER_CONFIG_KEY = keyOf(OPTION_TYPE_CLUSTER_CONFIG);
const juce::String CLUSTER_CONFIG_OPTION_TYPE_PATH = CreatePath({ OPTION_GROUP_CLUSTER, OPTION_TYPE_CLUSTER_CONFIG });
const juce::String OPTION_TYPE_ASSEMBLY_ORIENTATION = "assemblyorientation";
const int OPTION_TYPE_ASSEMBLY_ORIENTATION_KEY = keyOf(OPTION_TYPE_ASSEMBLY_ORIENTATION);
const juce::String ASSEMBLY_ORIENTATION_OPTION_TYPE_PATH = CreatePath({ OPTION_GROUP_CLUSTER, OPTION_TYPE_ASSEMBLY_ORIENTATION });
// These are the option names under the assembly orientation type; they are lower-case like every
// stored name.
const juce::String OPTION_ASSEMBLY_ORIENTATION_DEFAULT_ROW = "defaultrow";
const juce::String OPTION_ASSEMBLY_ORIENTATION_DEFAULT_COLUMN = "defaultcolumn";
const juce::String OPTION_ASSEMBLY_ORIENTATION_GROUND_ROW = "groundrow";
const juce::String OPTION_ASSEMBLY_ORIENTATION_GROUND_COLUMN = "groundcolumn";
const juce::String OPTION_ASSEMBLY_ORIENTATION_FLOWN_ROW = "flownrow";
const juce::String OPTION_ASSEMBLY_ORIENTATION_FLOWN_COLUMN = "flowncolumn";

} // namespace velmora::data::options
