#pragma once

#include <juce_core/juce_core.h>

namespace velmora::data::options {

// Joins the segments of every option path.
extern const char* const PATH_DELIMITER;

// Groups and types of the option tree, their keys (Option::KeyOf of the text) and the type paths
// under which a component keeps its active option of each type.
extern const juce::String OPTION_GROUP_HARDWARE;
extern const int OPTION_GROUP_HARDWARE_KEY;
extern const juce::String OPTION_TYPE_CARDIOID_ORIENTATION;
extern const int OPTION_TYPE_CARDIOID_ORIENTATION_KEY;
extern const juce::String CARDIOID_ORIENTATION_OPTION_TYPE_PATH;
extern const juce::String OPTION_CARDIOID_ORIENTATION_FORWARD;
extern const juce::String OPTION_CARDIOID_ORIENTATION_BACKWARD;
extern const juce::String OPTION_TYPE_SPM_FILE;
extern const int OPTION_TYPE_SPM_FILE_KEY;
extern const juce::String SPM_FILE_OPTION_TYPE_PATH;
extern const juce::String OPTION_TYPE_HORNCERT;
extern const int OPTION_TYPE_HORNCERT_KEY;
extern const juce::String HORNCERT_OPTION_TYPE_PATH;
extern const juce::String OPTION_GROUP_CLUSTER;
extern const int OPTION_GROUP_CLUSTER_KEY;
extern const juce::String OPTION_TYPE_CLUSTER_CONFIG;
extern const int OPTION_TYPE_CLUSTER_CONFIG_KEY;
extern const juce::String CLUSTER_CONFIG_OPTION_TYPE_PATH;
extern const juce::String OPTION_TYPE_ASSEMBLY_ORIENTATION;
extern const int OPTION_TYPE_ASSEMBLY_ORIENTATION_KEY;
extern const juce::String ASSEMBLY_ORIENTATION_OPTION_TYPE_PATH;
extern const juce::String OPTION_ASSEMBLY_ORIENTATION_DEFAULT_ROW;
extern const juce::String OPTION_ASSEMBLY_ORIENTATION_DEFAULT_COLUMN;
extern const juce::String OPTION_ASSEMBLY_ORIENTATION_GROUND_ROW;
extern const juce::String OPTION_ASSEMBLY_ORIENTATION_GROUND_COLUMN;
extern const juce::String OPTION_ASSEMBLY_ORIENTATION_FLOWN_ROW;
extern const juce::String OPTION_ASSEMBLY_ORIENTATION_FLOWN_COLUMN;

} // namespace velmora::data::options
