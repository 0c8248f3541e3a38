#pragma once

#include "core/zip/ZipFile.h"
#include "hardware/model/XmlReading.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

// The files the generator writes into the build tree before the readers' tests run.
namespace velmora::test_support {

inline const std::string filesDir = HWDB_FILES_DIR;

// The manifest of a generated set.
inline juce::var manifest(const std::string& set)
{
    return juce::JSON::parse(juce::File(filesDir + "/" + set + ".json"));
}

// The Main.xml of a generated file ("set/name"), parsed; null when it cannot be read.
inline std::unique_ptr<juce::XmlElement> mainXml(const std::string& file)
{
    ZipFile archive(filesDir + "/" + file);
    std::string text;
    if (!hwc::readTextEntry(archive, "Main.xml", text))
        return nullptr;
    return hwc::parseDocument(text);
}

} // namespace velmora::test_support
