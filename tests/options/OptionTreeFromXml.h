#pragma once
// Builds a component's option tree from the Options section of a component file, as the hardware
// database's reader does: groups complete with their options (built by the factory, parsed, their
// dependencies attached) before they join their parent; the component root linked under the
// factory and installed in the component's manager when the last top group was accepted.

#include "hardware/model/HardwareComponentImpl.h"
#include "options/tree/Option.h"

#include <string>

namespace velmora::testing {

// The tree of an <Options> element for a component of that name; null when the last top group was
// refused or there is none.
data::options::Option::Ptr optionTreeFromXml(const std::string& componentName, const std::string& optionsXml);

// optionTreeFromXml for the component's name, linked under the factory and installed in the
// component's manager. False when no tree was built.
bool installOptions(hardware::HardwareComponentImpl& component, const std::string& optionsXml);

} // namespace velmora::testing
