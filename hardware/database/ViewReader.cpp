#include "hardware/database/HwcFileParser.h"

#include "core/logger/StandardErrorWriter.h"

#include "hardware/model/ComponentView.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

namespace velmora {

namespace {

std::int32_t sideBit(const std::string& word)
{
    static const std::pair<const char*, hardware::ComponentView::PointOfView> sides[] = {
        { "above", hardware::ComponentView::above }, { "below", hardware::ComponentView::below },
        { "left", hardware::ComponentView::left },   { "right", hardware::ComponentView::right },
        { "front", hardware::ComponentView::front }, { "back", hardware::ComponentView::back },
    };
    for (const auto& [name, bit] : sides)
        if (word == name)
            return bit;
    return 0;
}

// The element holds exactly one node, its text.
bool singleText(const juce::XmlElement* child, std::string& text)
{
    if (child->getNumChildElements() != 1 || !child->getFirstChildElement()->isTextElement())
        return false;
    text = child->getFirstChildElement()->getText().toStdString();
    return true;
}

// What the views of one component read share: the archive, opened once; the views read so far,
// each picture entry read once however many elements name it; and the bytes they hold, bounded.
class ViewReading
{
public:
    ViewReading(hardware::HardwareComponentImpl& component, std::string archivePath)
        : component(component), archivePath(std::move(archivePath)), archive(this->archivePath)
    {
        if (const auto current = component.getComponentViewsPtr())
            views = *current;
        for (const auto& view : views)
            heldBytes += static_cast<std::int64_t>(view.data.size());
    }

    // The view an element describes, appended unless the element or its picture is refused.
    void read(juce::XmlElement* view, const std::string& prefix)
    {
        if (view == nullptr || prefix.empty() || hwc::firstChild(view, elemPosition) == nullptr
            || hwc::firstChild(view, elemName) == nullptr)
            return;
        std::int32_t sides = 0;
        std::string entryName;
        bool named = false;
        for (auto* child : view->getChildIterator())
        {
            std::string text;
            if (!singleText(child, text))
                return;
            const juce::String tag = child->getTagName();
            if (tag == elemPosition)
                sides |= sideBit(juce::String(hwc::trim(text)).toLowerCase().toStdString());
            else if (tag == elemName && !named)
            {
                entryName = prefix + hwc::trim(text);
                named = true;
            }
            else
                return;
        }
        if (sides == 0)
            return;
        const auto pointOfView = static_cast<hardware::ComponentView::PointOfView>(sides);

        if (const auto known = readBefore.find(entryName); known != readBefore.end())
        {
            if (known->second >= 0)
                add(hardware::ComponentView(views[static_cast<std::size_t>(known->second)].data, pointOfView));
            return;
        }
        // The directory's length bounds the read, so a picture that cannot fit is not read at all.
        if (archive.getRecordedLength(entryName) > maxViewBytes - heldBytes)
        {
            readBefore[entryName] = -1;
            reportLimit();
            return;
        }
        std::string data;
        // The picture is read as bounded text; an absent, empty, oversize or too deeply nested entry
        // adds no view, and so does one with a zero byte before its last byte (data left unread).
        if (!hwc::readTextEntry(archive, entryName, data)
            || static_cast<std::int64_t>(data.size()) + 1 < archive.getRecordedLength(entryName)
            || hwc::nestsDeeperThan(data, hwc::maxXmlDepth))
        {
            readBefore[entryName] = -1;
            return;
        }
        readBefore[entryName] = static_cast<std::int64_t>(views.size());
        add(hardware::ComponentView(std::move(data), pointOfView));
    }

    // Installs the views as one new list (the list is never changed in place); nothing when no
    // view was added.
    void install()
    {
        if (added)
            component.setComponentViews(std::make_shared<std::vector<hardware::ComponentView>>(std::move(views)));
    }

private:
    void add(hardware::ComponentView view)
    {
        const auto bytes = static_cast<std::int64_t>(view.data.size());
        if (bytes > maxViewBytes - heldBytes)
        {
            reportLimit();
            return;
        }
        heldBytes += bytes;
        views.push_back(std::move(view));
        added = true;
    }

    void reportLimit()
    {
        if (limitReported)
            return;
        limitReported = true;
        StandardErrorWriter::writeLine("'" + archivePath + "' component views hold more than "
                                       + std::to_string(maxViewBytes) + " bytes; the views past the limit are not read.");
    }

    // All views of one component together hold no more than one text entry may.
    static constexpr std::int64_t maxViewBytes = hwc::maxTextEntryBytes;

    hardware::HardwareComponentImpl& component;
    const std::string archivePath;
    ZipFile archive;
    std::vector<hardware::ComponentView> views;
    std::map<std::string, std::int64_t> readBefore; // entry -> index of its first view, -1 when refused
    std::int64_t heldBytes = 0;
    bool added = false;
    bool limitReported = false;
};

} // namespace

void HwcFileParser::readView(juce::XmlElement* view, hardware::HardwareComponentImpl* component, std::string prefix,
                             std::string archivePath)
{
    if (component == nullptr)
        return;
    ViewReading reading(*component, std::move(archivePath));
    reading.read(view, prefix);
    reading.install();
}

void HwcFileParser::readViews(juce::XmlElement* views, hardware::HardwareComponentImpl* component,
                              const std::string& prefix, const std::string& archivePath)
{
    if (component == nullptr || views == nullptr)
        return;
    ViewReading reading(*component, archivePath);
    for (auto* view : hwc::childrenNamed(views, elemView))
        reading.read(view, prefix);
    reading.install();
}

} // namespace velmora
