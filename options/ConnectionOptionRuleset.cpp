/*
 * Holds the three strings of one connection-option rule, each behind the rule's own lock. Each
 * getter returns a copy made under that lock, so the string a caller gets stays valid however the
 * rule changes later.
 */
#include "options/ConnectionOptionRuleset.h"

#include "core/ScopedLockPair.h"

#include <mutex>

namespace velmora::data::options {

using Guard = std::lock_guard<const Lock>;

ConnectionOptionRuleset::ConnectionOptionRuleset(std::string option, std::string neighbourModel, std::string paired)
    : connectionOption(std::move(option)), connection(std::move(neighbourModel)), pairedOption(std::move(paired))
{
}

ConnectionOptionRuleset::ConnectionOptionRuleset(const ConnectionOptionRuleset& other)
{
    // Only the source's lock is taken, since the new object is not yet visible to any other
    // thread.
    Guard guard(other.lock);
    connectionOption = other.connectionOption;
    connection = other.connection;
    pairedOption = other.pairedOption;
}

ConnectionOptionRuleset::ConnectionOptionRuleset(ConnectionOptionRuleset&& other)
{
    // Both locks are held; swapping with the new object's empty strings leaves the source with
    // three empty fields.
    ScopedLockPair locks(other.lock, lock);
    connectionOption.swap(other.connectionOption);
    connection.swap(other.connection);
    pairedOption.swap(other.pairedOption);
}

std::string ConnectionOptionRuleset::getConnectionOption() const
{
    Guard guard(lock);
    return connectionOption;
}

std::string ConnectionOptionRuleset::getConnection() const
{
    Guard guard(lock);
    return connection;
}

std::string ConnectionOptionRuleset::getPairedOption() const
{
    Guard guard(lock);
    return pairedOption;
}

} // namespace velmora::data::options
