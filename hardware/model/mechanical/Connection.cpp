/*
 * Maps connection positions to and from their names and tracks which of a connection's allowed
 * options is active and which is marked default. All text matching goes through one table, so
 * parsing, printing and the validity tests agree. Activation makes the matched option the only
 * active one, and the getters report not found unless exactly one option is active or marked.
 */
#include "hardware/model/mechanical/Connection.h"

#include "core/EqualIgnoreCase.h"

#include <array>
#include <utility>

namespace velmora::mechanical {

namespace {

struct NamedPosition
{
    const char* text;
    ConnectionPosition position;
};

// The order in which text is matched.
constexpr std::array<NamedPosition, 7> positionNames{ {
    { "Above", Above },
    { "Below", Below },
    { "Left", Left },
    { "Right", Right },
    { "Back", Back },
    { "Front", Front },
    { "All", All },
} };

} // namespace

std::string_view positionToString(ConnectionPosition position) noexcept
{
    // None is not in the table, so it is named here; a value outside the table gives an empty
    // view.
    if (position == None)
        return "None";
    for (const auto& named : positionNames)
        if (named.position == position)
            return named.text;
    return {};
}

Connection::Connection(std::string connectionName, ConnectionPosition connectionPosition, State connectionState)
    : name(std::move(connectionName)), state(connectionState), position(connectionPosition)
{
}

ConnectionPosition Connection::getPositionFromString(const std::string& text)
{
    for (const auto& named : positionNames)
        if (std::equalIgnoreCase(text, named.text))
            return named.position;
    return None;
}

bool Connection::positionStringIsValid(const std::string& text)
{
    const ConnectionPosition position = getPositionFromString(text);
    // All and unmatched text, "None" included, do not count as valid single positions.
    return position != None && position != All;
}

bool Connection::positionIsValid(ConnectionPosition position)
{
    // The check goes through the text: Above becomes "Above" and then Above, so it is valid; None
    // becomes "None", which matches no table entry.
    return positionStringIsValid(std::string(positionToString(position)));
}

void Connection::setConnectionOptionActive(const std::string& optionName, bool)
{
    // The probe carries this connection's position, so the match uses ConnectionOption's equality
    // at that position. The flag is not read.
    const ConnectionOption probe(optionName, position);
    ConnectionOption* found = nullptr;
    for (auto& option : allowedOptions)
    {
        if (option == probe)
        {
            found = &option;
            break;
        }
    }
    if (!found)
        return;
    // When an option matches, every option is cleared before the match is set, which leaves it the
    // only active one; when none matches, nothing changes.
    for (auto& option : allowedOptions)
        option.setActive(false);
    found->setActive(true);
}

std::size_t Connection::getNumActiveConnectionOptions() const
{
    std::size_t count = 0;
    for (const auto& option : allowedOptions)
        if (option.isActive())
            ++count;
    return count;
}

ConnectionOption Connection::getActiveConnectionOption(bool& found) const
{
    found = false;
    // No active option, or several of them, gives found false and a default-constructed option.
    if (getNumActiveConnectionOptions() != 1)
        return {};
    for (const auto& option : allowedOptions)
    {
        if (option.isActive())
        {
            found = true;
            return option;
        }
    }
    return {};
}

ConnectionOption Connection::getDefaultConnectionOption(bool* found) const
{
    const ConnectionOption* first = nullptr;
    for (const auto& option : allowedOptions)
    {
        if (!option.isMarkedDefault())
            continue;
        // A second marked option returns at once with found false, and it is that second option
        // that is returned.
        if (first)
        {
            if (found)
                *found = false;
            return option;
        }
        first = &option;
    }
    if (found)
        *found = first != nullptr;
    return first ? *first : ConnectionOption();
}

void Connection::setDefaultConnectionOption(std::optional<std::string> optionName)
{
    defaultOptionName = std::move(optionName);
    for (auto& option : allowedOptions)
        option.setMarkedDefault(defaultOptionName && option.getName() == *defaultOptionName);
}

bool operator==(const Connection& a, const Connection& b)
{
    // Placement equality locks both offsets as a pair, which refuses one placement twice.
    if (&a == &b)
        return true;
    // The allowed options and the default option name take no part in the comparison.
    return a.id == b.id && a.canSplay == b.canSplay && a.name == b.name && a.state == b.state &&
           a.position == b.position && a.offset == b.offset;
}

} // namespace velmora::mechanical
