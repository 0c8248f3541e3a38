#pragma once

#include "api/Command.h"

#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace data::options {
class Option;
}

namespace commands::factory {

// The hardware options the component files declare, read from the option catalogue; hidden
// options are never shown.
class FactoryOptionCommands : public Command
{
public:
    ~FactoryOptionCommands() override;

    ResultCodes executeGet(const data::Properties& request, data::Properties& response) const override;
    ResultCodes executeGetList(const data::Properties& request, data::Properties& response) const override;

    // The visible options at path below node: the option itself when it has no children, else
    // its visible leaves at any depth; empty when the path names nothing or a hidden option.
    static std::vector<std::shared_ptr<data::options::Option>> GetOptions(
        const std::shared_ptr<data::options::Option>& node, const std::string& path);
};

} // namespace commands::factory
} // namespace velmora
