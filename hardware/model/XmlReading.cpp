/*
 * Reads the text of a hardware component file with guards, then answers lookups in the parsed
 * tree. readTextEntry pulls an entry from the archive with a size cap and stops at a zero byte.
 * parseDocument then refuses entity declarations and deep nesting by scanning the raw text before
 * the XML parser sees it. The lookup helpers treat a null element as absent, match tags ignoring
 * ASCII case and match attributes exactly, so callers can chain them without null checks.
 */
#include "hardware/model/XmlReading.h"

#include "core/EqualIgnoreCase.h"
#include "core/math/Units.h"
#include "core/zip/ZipFile.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>

namespace velmora::hwc {

namespace {

bool isSpace(char c)
{
    // This matches a space and the control characters tab through carriage return (9 to 13).
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool startsAt(const std::string& text, std::size_t at, const char* word)
{
    return text.compare(at, std::char_traits<char>::length(word), word) == 0;
}

struct MarkupEnd
{
    std::size_t next = std::string::npos; // after the closing '>'; npos when the markup does not end
    bool selfClosing = false;
};

// The end of the markup that starts at at: the first '>' outside quoted values and outside a
// bracketed internal subset.
MarkupEnd endOfMarkup(const std::string& text, std::size_t at)
{
    MarkupEnd end;
    int brackets = 0;
    // Inside a quoted value only the matching quote ends it, so '>' and brackets there are
    // ignored. For example, <a b="x>y"/> ends at its last '>' and counts as self-closing.
    char quote = 0;
    for (std::size_t i = at; i < text.size(); ++i)
    {
        const char c = text[i];
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[')
            ++brackets;
        else if (c == ']')
            --brackets;
        else if (c == '>' && brackets <= 0)
        {
            end.selfClosing = i > at && text[i - 1] == '/';
            end.next = i + 1;
            return end;
        }
    }
    return end;
}

} // namespace

std::vector<juce::XmlElement*> childrenNamed(const juce::XmlElement* parent, const char* name)
{
    std::vector<juce::XmlElement*> found;
    if (parent == nullptr)
        return found;
    for (auto* child : parent->getChildIterator())
        if (hasTag(child, name))
            found.push_back(child);
    return found;
}

bool hasAttribute(const juce::XmlElement* element, const char* name)
{
    return element != nullptr && element->hasAttribute(name);
}

std::string attribute(const juce::XmlElement* element, const char* name)
{
    return element == nullptr ? std::string() : element->getStringAttribute(name).toStdString();
}

bool yesNoAttribute(const juce::XmlElement* element, const char* name, bool fallback)
{
    if (!hasAttribute(element, name))
        return fallback;
    const std::string value = attribute(element, name);
    std::size_t at = 0;
    while (at < value.size() && isSpace(value[at]))
        ++at;
    // An empty or all-space value reads as false, not as fallback; " yes" reads true and "no"
    // reads false.
    if (at == value.size())
        return false;
    const char c = value[at];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

std::string childText(const juce::XmlElement* parent, const char* name)
{
    return text(firstChild(parent, name));
}

math::Vector3T<double> childVector(const juce::XmlElement* element, double defX, double defY, double defZ)
{
    return { childNumber(element, "X", defX), childNumber(element, "Y", defY), childNumber(element, "Z", defZ) };
}

Orientation childOrientation(const juce::XmlElement* element, double defRoll, double defPitch, double defYaw)
{
    // Each angle is converted from degrees to radians, so 180 degrees becomes pi.
    return Orientation(childNumber(element, "Roll", defRoll) * math::radiansPerDegree,
                       childNumber(element, "Pitch", defPitch) * math::radiansPerDegree,
                       childNumber(element, "Yaw", defYaw) * math::radiansPerDegree);
}

std::string trim(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    // A text made only of white space gives begin == end and so the empty string.
    return text.substr(begin, end - begin);
}

bool nestsDeeperThan(const std::string& text, int maxDepth)
{
    int depth = 0;
    std::size_t at = 0;
    while (at < text.size())
    {
        const std::size_t open = text.find('<', at);
        if (open == std::string::npos)
            return false;
        std::size_t next = std::string::npos;
        // Comments, CDATA and processing instructions are skipped to their closing marker, so tags
        // written inside them are never counted.
        if (startsAt(text, open, "<!--"))
        {
            const std::size_t close = text.find("-->", open + 4);
            next = close == std::string::npos ? close : close + 3;
        }
        else if (startsAt(text, open, "<![CDATA["))
        {
            const std::size_t close = text.find("]]>", open + 9);
            next = close == std::string::npos ? close : close + 3;
        }
        else if (startsAt(text, open, "<?"))
        {
            const std::size_t close = text.find("?>", open + 2);
            next = close == std::string::npos ? close : close + 2;
        }
        else
        {
            // With maxDepth 2, <a><b><c/></b></a> reaches depth 2 at <b>; <c/> is self-closing and
            // adds nothing, so the result is false. Declarations starting with '!' are skipped
            // without counting.
            const MarkupEnd end = endOfMarkup(text, open + 1);
            next = end.next;
            if (text[open + 1] == '/')
                --depth;
            else if (text[open + 1] != '!' && next != std::string::npos && !end.selfClosing && ++depth > maxDepth)
                return true;
        }
        if (next == std::string::npos)
            return false; // unterminated: the parser refuses what follows
        at = next;
    }
    return false;
}

bool declaresEntity(const std::string& text)
{
    const std::string word = "<!entity";
    // Every '<!' is tested, so a declaration is found even inside a comment or a quoted value. A
    // match too near the end is shorter than the word and fails the comparison.
    for (std::size_t at = text.find("<!"); at != std::string::npos; at = text.find("<!", at + 2))
        if (std::equalIgnoreCase(text.substr(at, word.size()), word))
            return true;
    return false;
}

std::unique_ptr<juce::XmlElement> parseDocument(const std::string& text)
{
    // The cheap scans run first, so the parser never sees a text it would expand or recurse on
    // without bound.
    if (text.empty() || declaresEntity(text) || nestsDeeperThan(text, maxXmlDepth))
        return nullptr;
    juce::XmlDocument document(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    document.setEmptyTextElementsIgnored(true);
    return document.getDocumentElement(false);
}

bool readTextEntry(ZipFile& archive, const std::string& entryName, std::string& out)
{
    // out is emptied first and filled only on success, so every false return leaves it empty.
    out.clear();
    const std::int64_t recorded = archive.getRecordedLength(entryName);
    if (recorded > maxTextEntryBytes)
        return false;
    const auto stream = archive.createStreamForEntry(entryName, false);
    if (stream == nullptr)
        return false;
    // An entry that delivers more than its directory records is damaged: reading stops there.
    const std::int64_t limit = recorded;
    // Read in chunks so that an entry that inflates past its recorded length stops at the limit.
    constexpr int chunk = 1 << 16;
    std::string text;
    // This is a 64 KiB buffer on the stack; each read returns at most that many bytes.
    char buffer[chunk];
    for (;;)
    {
        const int got = stream->read(buffer, chunk);
        if (got <= 0)
            break;
        const auto* zero = static_cast<const char*>(std::memchr(buffer, 0, static_cast<std::size_t>(got)));
        // Only the bytes before a zero byte are kept, and reading ends after that chunk.
        const std::size_t take = zero == nullptr ? static_cast<std::size_t>(got) : static_cast<std::size_t>(zero - buffer);
        // With a recorded length of 100 and an entry that inflates to 70000 bytes, the read fails
        // as soon as the kept bytes pass 100, without taking the rest.
        if (static_cast<std::int64_t>(text.size() + take) > limit)
            return false;
        text.append(buffer, take);
        if (zero != nullptr)
            break;
    }
    out = std::move(text);
    return true;
}

} // namespace velmora::hwc
