/*
 * Describes a parsable option to the API as a property bag: its name and datatype as strings, then
 * a table that the subclass fills with its own columns and row.
 */
#include "options/tree/ParsableOption.h"

#include "api/data/Properties.h"
#include "api/data/PropertyTable.h"

namespace velmora::data::options {

void ParsableOption::AddToProperties(data::Properties& properties)
{
    const std::string optionName = getName().toStdString();
    const std::string type = getDatatype().toStdString();
    properties.add("Name", PropertyVariant(std::in_place_type<std::string>, optionName));
    properties.add("Type", PropertyVariant(std::in_place_type<std::string>, type));
    // A fresh table has no columns yet, so the subclass sets them before adding its row.
    data::PropertyTable table;
    AddToPropertyTable(table);
    properties.add("OptionProperties", PropertyVariant(std::in_place_type<data::PropertyTable>, std::move(table)));
}

} // namespace velmora::data::options
