#pragma once
// The rules of the HSV colour-wheel editor that hold without a window: where a colour sits on the
// wheel and back, the list of colour-information callbacks, and the colour-table library's names
// and button rules.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"

namespace hsvwheelrules {
// Whether a and b are the same but for letter case.
bool SameNoCase(std::wstring_view a, std::wstring_view b);
}  // namespace hsvwheelrules

// The wheel's geometry in its client area.
inline constexpr int kHSVWheelCentre = 89;
inline constexpr int kHSVWheelRadius = 90;

// The point of a colour (hue in degrees, saturation 0..1) on a skin skinWidth pixels wide.
POINT HSVColorToPoint(double hue, double saturation, int skinWidth);

struct SHueSat {
    double hue = 0.0;          // whole degrees 0..359
    double saturation = 0.0;   // 0..1
};
// The colour under a marker whose centre is at (x, y); nullopt outside the wheel or at its centre.
std::optional<SHueSat> HSVFromMarkerCentre(int x, int y);

// Called on the user-interface thread with the new colour information and the context it was
// registered with; 0 stops the calls to those registered after it.
using ColorInfoUpdateCallBack = int (*)(const SColorInfo& info, void* context);

// Who hears of colour-information changes, in registration order. A call made while the list is
// calling out returns at once.
class CColorInfoCallbackList {
public:
    // 0 when the pair is registered already, else 1.
    int AddColorInfoUpdateCallBack(ColorInfoUpdateCallBack function, void* context);
    // Remove the first pair with that function, or with that context.
    void RemoveColorInfoUpdateCallBack(ColorInfoUpdateCallBack function);
    void RemoveColorInfoUpdateCallBack(const void* context);
    void RemoveAllColorInfoUpdateCallBack() { m_callbacks.clear(); }
    void NotifyColorInfoUpdate(const SColorInfo& info);

    std::size_t size() const { return m_callbacks.size(); }
    bool IsNotifying() const { return m_bNotifying; }

private:
    struct SEntry {
        ColorInfoUpdateCallBack function = nullptr;
        void* context = nullptr;
    };
    std::vector<SEntry> m_callbacks;
    bool m_bNotifying = false;
};

// The colour-information plumbing of an editor page, for Derived to inherit: its listeners, a
// notification that does nothing while a call of the page is under way (m_bReentry, which the
// page also sets while it takes information in), and the callback that hands information to
// Derived::OnColorInfoUpdate.
template <class Derived>
class CColorInfoPublisher {
public:
    // Calls the listeners in registration order up to the first that answers 0; nothing while a
    // call of this page is under way.
    void NotifyColorInfoUpdate(const SColorInfo& info)
    {
        if (m_bReentry)
            return;
        m_bReentry = true;
        m_callbacks.NotifyColorInfoUpdate(info);
        m_bReentry = false;
    }
    // 0 when the pair is registered already.
    int AddColorInfoUpdateCallBack(ColorInfoUpdateCallBack function, void* context)
    {
        return m_callbacks.AddColorInfoUpdateCallBack(function, context);
    }
    // The first registration of that function, or of that context.
    void RemoveColorInfoUpdateCallBack(ColorInfoUpdateCallBack function) { m_callbacks.RemoveColorInfoUpdateCallBack(function); }
    void RemoveColorInfoUpdateCallBack(const void* context) { m_callbacks.RemoveColorInfoUpdateCallBack(context); }
    void RemoveAllColorInfoUpdateCallBack() { m_callbacks.RemoveAllColorInfoUpdateCallBack(); }

    // For the callback list; context is the page, 1 without one.
    static int OnColorInfoUpdateCB(const SColorInfo& info, void* context)
    {
        return context != nullptr ? static_cast<Derived*>(context)->OnColorInfoUpdate(info) : 1;
    }

protected:
    CColorInfoPublisher() = default;
    ~CColorInfoPublisher() = default;

    bool m_bReentry = false;

private:
    CColorInfoCallbackList m_callbacks;
};

// The library's combo text of the default table: "name (Default)", or nothing when the default
// is the built-in "Default" itself.
std::optional<std::wstring> DefaultClutEntry(const std::wstring& defaultName);
// The combo's entries: "********", the saved tables in order, then the default entry.
std::vector<std::wstring> ClutComboNames(const std::vector<tagsCLUTInfo>& list, const tagsCLUTInfo& defaultClut);
// Whether Save and Delete apply to entry: not to "********", the default entry or a built-in table.
bool CanSaveOrDeleteClut(const std::wstring& entry, const std::wstring& defaultEntry);
// The default entry's table name: the entry without its appended " (Default)".
std::wstring StripDefaultSuffix(const std::wstring& entry);
