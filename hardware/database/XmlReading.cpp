/*
 * Reading helpers for hardware component XML. They cover element and attribute lookups that accept
 * null, number and flag parsing that never yields a non-finite value, and a guarded path from text
 * to a parsed tree. parseDocument first runs nestsDeeperThan. That scan uses endOfMarkup and
 * endOfDeclaration to skip quoted values and declarations. The text reaches the JUCE parser only
 * when it stays within maxXmlDepth and declares no entity. readTextEntry supplies such text from
 * an archive, bounded by the entry's recorded length and maxTextEntryBytes.
 */
#include "hardware/database/XmlReading.h"

#include "core/EqualIgnoreCase.h"
#include "core/zip/ZipFile.h"

#include <juce_core/juce_core.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace velmora::hwc {

namespace {

bool isSpace(char c)
{
    // Space plus tab, line feed, vertical tab, form feed and carriage return (codes 9 to 13), with
    // no dependence on locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool startsAt(const std::string& text, std::size_t at, const char* word)
{
    // compare clamps the length to the end of text, so a word running past the end simply fails to
    // match; at must not exceed text.size().
    return text.compare(at, std::char_traits<char>::length(word), word) == 0;
}

// The position after the first quote-free '>' from at, honouring quoted values; npos when none.
std::size_t endOfMarkup(const std::string& text, std::size_t at, bool* selfClosing)
{
    // Holds the open quote character while inside a quoted value and 0 otherwise, so a '>' inside
    // quotes does not end the markup.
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
        else if (c == '>')
        {
            if (selfClosing != nullptr)
                *selfClosing = i > at && text[i - 1] == '/';
            return i + 1;
        }
    }
    return std::string::npos;
}

// The position after a declaration "<!..." that may hold an internal subset in brackets; npos
// when it does not end. Sets declaresEntity when an entity declaration appears inside it.
std::size_t endOfDeclaration(const std::string& text, std::size_t at, bool& declaresEntity)
{
    // Counts '[' minus ']' outside quotes, so a '>' that ends a declaration inside an internal
    // subset does not end the outer one; only a '>' at depth zero or below does.
    int brackets = 0;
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
        else if (c == '<' && startsAt(text, i, "<!ENTITY"))
            declaresEntity = true;
        else if (c == '>' && brackets <= 0)
            return i + 1;
    }
    return std::string::npos;
}

} // namespace

bool hasTag(const juce::XmlElement* element, const char* name)
{
    // Compared by hand: the XML class's own tag test asserts when only the case differs.
    if (element == nullptr)
        return false;
    const juce::String& tag = element->getTagName();
    // Builds the tag from its UTF-8 bytes and their byte count, so the comparison sees the whole
    // tag.
    return std::equalIgnoreCase(std::string(tag.toRawUTF8(), tag.getNumBytesAsUTF8()), name);
}

juce::XmlElement* firstChild(const juce::XmlElement* parent, const char* name)
{
    if (parent == nullptr)
        return nullptr;
    // Only direct children are searched, in document order.
    for (auto* child : parent->getChildIterator())
        if (hasTag(child, name))
            return child;
    return nullptr;
}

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
    if (element == nullptr)
        return {};
    // The exact name: the XML class's own lookup ignores case.
    for (int i = 0; i < element->getNumAttributes(); ++i)
        if (element->getAttributeName(i) == juce::StringRef(name))
            return element->getAttributeValue(i).toStdString();
    return {};
}

bool yesNoAttribute(const juce::XmlElement* element, const char* name, bool fallback)
{
    if (element == nullptr)
        return fallback;
    for (int i = 0; i < element->getNumAttributes(); ++i)
    {
        // Case-sensitive match, as in attribute; the first attribute with that exact name decides.
        if (element->getAttributeName(i) != juce::StringRef(name))
            continue;
        const std::string value = element->getAttributeValue(i).toStdString();
        std::size_t at = 0;
        while (at < value.size() && isSpace(value[at]))
            ++at;
        // A value that is present but empty or all blank reads as false, not as fallback.
        if (at == value.size())
            return false;
        const char c = value[at];
        // Only the first character counts: "yes" and "true" give true, while "no", "false" and "0"
        // give false.
        return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
    }
    return fallback;
}

std::string text(const juce::XmlElement* element)
{
    // getAllSubText joins the text of all descendants, so <a>1<b>2</b></a> gives "12".
    return element == nullptr ? std::string() : element->getAllSubText().toStdString();
}

std::string childText(const juce::XmlElement* parent, const char* name)
{
    return text(firstChild(parent, name));
}

double readNumber(const std::string& text)
{
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && isSpace(*p))
        ++p;
    bool negative = false;
    // The sign is taken here because from_chars accepts no leading '+'; a second sign is refused,
    // since the digit test below fails on "--1".
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    // Only digits or a point followed by a digit start a number: "inf" and "nan" do not.
    const bool startsNumber = p < end && (isDigit(*p) || (*p == '.' && p + 1 < end && isDigit(p[1])));
    if (!startsNumber)
        return 0.0;
    double value = 0.0;
    // general accepts both fixed and scientific forms; from_chars stops at the first character
    // that cannot continue the number, so "2.5kg" reads 2.5, and it reports out of range for
    // "1e999", which then reads 0.
    const auto [next, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (error != std::errc() || !std::isfinite(value))
        return 0.0;
    (void)next;
    // Example: " -1.5e2" skips the blank, takes the sign, parses 150 and returns -150.
    return negative ? -value : value;
}

double childNumber(const juce::XmlElement* parent, const char* name)
{
    return readNumber(childText(parent, name));
}

std::string trim(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    // Empty or all-blank text gives the empty string, since begin reaches end.
    return text.substr(begin, end - begin);
}

bool nestsDeeperThan(const std::string& text, int maxDepth)
{
    // Depth may go below zero on stray closing tags; it is not clamped.
    int depth = 0;
    std::size_t at = 0;
    while (at < text.size())
    {
        const std::size_t open = text.find('<', at);
        if (open == std::string::npos)
            return false;
        std::size_t next = std::string::npos;
        if (startsAt(text, open, "<!--"))
        {
            // Comments, CDATA sections and processing instructions are skipped whole without
            // changing depth, so a '<' inside them is not taken as a tag.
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
        else if (startsAt(text, open, "<!"))
        {
            bool declaresEntity = false;
            next = endOfDeclaration(text, open + 2, declaresEntity);
            // The parser expands declared entities recursively without a bound: a document that
            // declares any is refused like one nested too deep.
            if (declaresEntity)
                return true;
        }
        else if (startsAt(text, open, "</"))
        {
            --depth;
            // A closing tag lowers depth before its end is found; an unterminated one still ends
            // the scan below.
            next = endOfMarkup(text, open + 2, nullptr);
        }
        else
        {
            bool selfClosing = false;
            next = endOfMarkup(text, open + 1, &selfClosing);
            // Only a terminated start tag that is not self-closing adds a level: with maxDepth
            // 256, the 257th open element returns true, while <a/> never adds depth.
            if (next != std::string::npos && !selfClosing && ++depth > maxDepth)
                return true;
        }
        if (next == std::string::npos)
            return false; // unterminated: the parser refuses what follows
        at = next;
    }
    return false;
}

std::unique_ptr<juce::XmlElement> parseDocument(const std::string& text)
{
    // The depth and entity scan runs on the raw text, before the parser can recurse at all.
    if (text.empty() || nestsDeeperThan(text, maxXmlDepth))
        return nullptr;
    juce::XmlDocument document(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
    // Text nodes made only of white space are dropped, so the tree holds elements and real text
    // only.
    document.setEmptyTextElementsIgnored(true);
    // false asks for the whole document rather than just the outer element; a parse error gives
    // null.
    return document.getDocumentElement(false);
}

bool readTextEntry(ZipFile& archive, const std::string& entryName, std::string& out)
{
    out.clear();
    // The recorded length is checked before any inflation, so an oversized entry is refused
    // without reading a byte.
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
    // A 64 KiB buffer on the stack; each read appends at most this much.
    char buffer[chunk];
    for (;;)
    {
        const int got = stream->read(buffer, chunk);
        if (got <= 0)
            break;
        const auto* zero = static_cast<const char*>(std::memchr(buffer, 0, static_cast<std::size_t>(got)));
        // Keeps the bytes before the first zero byte of this chunk, and the loop then stops, so
        // nothing after a zero is read.
        const std::size_t take = zero == nullptr ? static_cast<std::size_t>(got) : static_cast<std::size_t>(zero - buffer);
        // Checked before appending: an entry recorded as 100 bytes that yields 101 fails here,
        // leaving out empty because it was cleared above.
        if (static_cast<std::int64_t>(text.size() + take) > limit)
            return false;
        text.append(buffer, take);
        if (zero != nullptr)
            break;
    }
    // out receives text only on success.
    out = std::move(text);
    return true;
}

} // namespace velmora::hwc
