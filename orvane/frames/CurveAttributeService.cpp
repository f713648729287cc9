#include "orvane/frames/CurveAttributeService.h"

#include <utility>

namespace curve_attribute_service {

// Set while the library loads, before any frame asks.
CurveAttributeServiceCreator& Creator()
{
    static CurveAttributeServiceCreator creator;
    return creator;
}

}  // namespace curve_attribute_service

void SetCurveAttributeServiceCreator(CurveAttributeServiceCreator creator)
{
    curve_attribute_service::Creator() = std::move(creator);
}

std::unique_ptr<ICurveAttributeService> CreateCurveAttributeService()
{
    const CurveAttributeServiceCreator& creator = curve_attribute_service::Creator();
    return creator ? creator() : nullptr;
}
