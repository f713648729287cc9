/*
 * Converts between colours and wheel positions, calls listeners when colour information changes,
 * and builds and judges the names in the colour-table combo. The conversions and name rules are
 * free functions without state. The callback list keeps its entries and a flag that is set while
 * it calls out, so a listener that triggers another notification does not start a second round.
 */
#include "orvane/image/HSVWheelRules.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <numbers>

#include "orvane/image/ColorInfo2.h"

namespace hsvwheelrules {

constexpr std::wstring_view kDefaultSuffix = L" (Default)";

bool SameNoCase(std::wstring_view a, std::wstring_view b)
{
    // The four-iterator form of std::equal also compares lengths, so a prefix does not count as
    // equal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
    });
}

}  // namespace hsvwheelrules

// Rows grow downwards while hue runs anticlockwise, hence the subtraction from skinWidth. With a
// width of 180, hue 90 and saturation 1 give (90, 0).
POINT HSVColorToPoint(double hue, double saturation, int skinWidth)
{
    const double r = skinWidth / 2.0;
    const double angle = hue * std::numbers::pi / 180.0;
    POINT point;
    point.x = static_cast<LONG>(r + std::cos(angle) * saturation * r);
    point.y = static_cast<LONG>(skinWidth - (r + std::sin(angle) * saturation * r));
    return point;
}

std::optional<SHueSat> HSVFromMarkerCentre(int x, int y)
{
    const double dx = x - kHSVWheelCentre;
    const double dy = y - kHSVWheelCentre;
    const double distance = std::sqrt(dx * dx + dy * dy);
    const double saturation = distance / kHSVWheelRadius;
    // Must come before the division by distance below; the centre has no angle and therefore no
    // hue.
    if (distance == 0.0 || saturation > 1.0)
        return std::nullopt;
    // asin covers only -90 to 90 degrees, so the signs of dx and up choose the half. Marker centre
    // (89, 44) has up 45 and dx 0: h is 90, the second case gives 180 - 90 = 90, and the
    // saturation is 45 / 90 = 0.5. Down to the right, h is negative and 360 is added.
    const double h = std::asin(-dy / distance) * 180.0 / std::numbers::pi;
    const double up = -dy;
    double degrees = 0.0;
    if (up >= 0.0 && dx > 0.0)
        degrees = h;
    else if ((up > 0.0 && dx <= 0.0) || (up <= 0.0 && dx < 0.0))
        degrees = 180.0 - h;
    else
        degrees = h + 360.0;
    // The nudge keeps a marker exactly on an axis from falling one degree short through rounding.
    const double hue = std::floor(degrees + 1e-9);
    return SHueSat{hue, saturation};
}

int CColorInfoCallbackList::AddColorInfoUpdateCallBack(ColorInfoUpdateCallBack function, void* context)
{
    // Both parts must match, so one function may be registered several times with different
    // contexts.
    const bool known = std::any_of(m_callbacks.begin(), m_callbacks.end(), [&](const SEntry& e) {
        return e.function == function && e.context == context;
    });
    if (known)
        return 0;
    m_callbacks.push_back({function, context});
    return 1;
}

void CColorInfoCallbackList::RemoveColorInfoUpdateCallBack(ColorInfoUpdateCallBack function)
{
    // Takes out one registration per call; a function registered with two contexts needs two
    // calls.
    const auto it = std::find_if(m_callbacks.begin(), m_callbacks.end(), [&](const SEntry& e) { return e.function == function; });
    if (it != m_callbacks.end())
        m_callbacks.erase(it);
}

void CColorInfoCallbackList::RemoveColorInfoUpdateCallBack(const void* context)
{
    const auto it = std::find_if(m_callbacks.begin(), m_callbacks.end(), [&](const SEntry& e) { return e.context == context; });
    if (it != m_callbacks.end())
        m_callbacks.erase(it);
}

void CColorInfoCallbackList::NotifyColorInfoUpdate(const SColorInfo& info)
{
    if (m_bNotifying)
        return;
    m_bNotifying = true;
    // A copy: a callback may register or remove others while the list calls out.
    const std::vector<SEntry> callbacks = m_callbacks;
    // The round runs on the copy: a listener removed meanwhile is still called, so its context
    // must stay alive until the round ends, and one added waits for the next round. A null
    // function is passed over without stopping the round.
    for (const SEntry& e : callbacks) {
        if (e.function != nullptr && e.function(info, e.context) == 0)
            break;
    }
    m_bNotifying = false;
}

std::optional<std::wstring> DefaultClutEntry(const std::wstring& defaultName)
{
    if (hsvwheelrules::SameNoCase(defaultName, L"Default"))
        return std::nullopt;
    return defaultName + std::wstring(hsvwheelrules::kDefaultSuffix);
}

std::vector<std::wstring> ClutComboNames(const std::vector<tagsCLUTInfo>& list, const tagsCLUTInfo& defaultClut)
{
    // The order fixes the indices: the table at position i of list becomes entry i + 1, and the
    // default entry, when there is one, comes at list.size() + 1.
    std::vector<std::wstring> names;
    names.reserve(list.size() + 2);
    names.emplace_back(kUnsavedCLUTName);
    for (const tagsCLUTInfo& clut : list)
        names.push_back(clut.strName);
    if (auto entry = DefaultClutEntry(defaultClut.strName))
        names.push_back(std::move(*entry));
    return names;
}

bool CanSaveOrDeleteClut(const std::wstring& entry, const std::wstring& defaultEntry)
{
    if (entry == kUnsavedCLUTName || hsvwheelrules::SameNoCase(entry, defaultEntry))
        return false;
    return !IsBuiltInCLUTName(entry);
}

std::wstring StripDefaultSuffix(const std::wstring& entry)
{
    const std::wstring_view suffix = hsvwheelrules::kDefaultSuffix;
    // The size test comes first because the unsigned subtraction would wrap on a shorter entry.
    // "Warm (Default)" has 14 characters, the suffix 10, which leaves "Warm".
    if (entry.size() >= suffix.size() && std::wstring_view(entry).substr(entry.size() - suffix.size()) == suffix)
        return entry.substr(0, entry.size() - suffix.size());
    return entry;
}
