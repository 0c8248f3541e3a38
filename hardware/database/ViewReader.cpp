#include "hardware/database/HwcFileParser.h"

#include "hardware/model/ComponentView.h"
#include "hardware/model/HardwareComponentImpl.h"

#include <juce_core/juce_core.h>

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

} // namespace

void HwcFileParser::readView(juce::XmlElement* view, hardware::HardwareComponentImpl* component, std::string prefix,
                             std::string archivePath)
{
    if (view == nullptr || component == nullptr || prefix.empty() || hwc::firstChild(view, elemPosition) == nullptr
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

    // The picture is read as bounded text; an absent, empty, oversize or too deeply nested entry
    // adds no view, and so does one with a zero byte before its last byte (data left unread).
    ZipFile archive(archivePath);
    std::string data;
    if (!hwc::readTextEntry(archive, entryName, data)
        || static_cast<std::int64_t>(data.size()) + 1 < archive.getRecordedLength(entryName)
        || hwc::nestsDeeperThan(data, hwc::maxXmlDepth))
        return;

    std::vector<hardware::ComponentView> views;
    if (const auto current = component->getComponentViewsPtr())
        views = *current;
    views.emplace_back(std::move(data), static_cast<hardware::ComponentView::PointOfView>(sides));
    component->setComponentViews(std::make_shared<std::vector<hardware::ComponentView>>(std::move(views)));
}

} // namespace velmora
