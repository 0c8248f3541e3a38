/*
 * Answers a Get by copying the request's parameters into the response and returning Ok.
 */
#include "api/communication/Echo.h"

#include "api/data/Properties.h"

namespace velmora::communication {

ResultCodes Echo::executeGet(const velmora::data::Properties& request, velmora::data::Properties& response) const
{
    response = request;
    return ResultCodes::Ok;
}

} // namespace velmora::communication
