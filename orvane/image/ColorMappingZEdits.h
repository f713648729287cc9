#pragma once
// The colour-mapping page's Z-limit and Z-reference edits (7523 high, 7522 low, 9193 reference):
// unit edits in the page's Z unit, so that a limit of 1e-6 m reads "1.000 um" and "2 nm" typed
// into one stores 2e-9. The page owns them; their windows are the page's Qt children.
// User-interface thread only.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <QRect>

class CKyvEditEx;
class QWidget;

class CColorMappingZEdits {
public:
    static constexpr int kZLowId = 7522;
    static constexpr int kZHighId = 7523;
    static constexpr int kZRefId = 9193;

    // changed(id) after the user changed an edit's value (typed and committed, or stepped).
    explicit CColorMappingZEdits(std::function<void(int id)> changed);
    ~CColorMappingZEdits();
    CColorMappingZEdits(const CColorMappingZEdits&) = delete;
    CColorMappingZEdits& operator=(const CColorMappingZEdits&) = delete;

    // Makes the edit's window under page at rect, with its spin; the window.
    QWidget* Create(int id, QWidget* page, const QRect& rect);
    // Null for an id that is none of the three.
    CKyvEditEx* GetEdit(int id) const;
    float GetValue(int id) const;
    // Shows value without telling anyone.
    void SetValue(int id, float value);
    // The page's Z unit, in all three.
    void SetUnit(const std::wstring& unit);
    // The unit modes of the high and low limits: 1 and below 0 show SI prefixes, 2 two
    // significant digits, any other fixed decimals. The reference shows SI prefixes.
    void SetUnitModes(int high, int low);
    // The range of all three; a positive increment is the smallest step.
    void SetBounds(float minimum, float maximum, float increment);

    // The edit type of a unit mode.
    static int UnitTypeOfMode(int mode);

private:
    class CEdit;
    static int Slot(int id);

    std::function<void(int)> m_changed;
    std::array<std::unique_ptr<CEdit>, 3> m_edits;
};
