#pragma once

#include "core/Lock.h"

#include <string>

namespace velmora::data::options {

// One rule of a cardioid orientation option: next to a neighbour of model connection (whose own
// active cardioid option is pairedOption, when given) the joint takes connectionOption. Each rule
// has its own lock; copies lock the source, moves lock both.
class ConnectionOptionRuleset
{
public:
    ConnectionOptionRuleset() = default;
    ConnectionOptionRuleset(std::string option, std::string neighbourModel, std::string paired);
    ConnectionOptionRuleset(const ConnectionOptionRuleset& other);
    ConnectionOptionRuleset(ConnectionOptionRuleset&& other);
    ConnectionOptionRuleset& operator=(const ConnectionOptionRuleset&) = delete;

    std::string getConnectionOption() const;
    std::string getConnection() const;
    std::string getPairedOption() const;

private:
    Lock lock;
    std::string connectionOption;
    std::string connection;
    std::string pairedOption;
};

} // namespace velmora::data::options
