#pragma once
// The number field of the parameter controls: a value kept in base units and shown with an SI
// prefix and the parameter's unit ("12.500 mV"), its decimals and limits, step buttons, and the
// parameter's include and exclude ranges, shown green-yellow while one of them is on. Listeners
// hear each value the user commits; where allowed, the field's context menu opens "Value
// Settings" for the unit and the ranges, and listeners hear what it changed. User-interface
// thread only.

#include <functional>
#include <string>
#include <utility>

#include <QPointer>
#include <QWidget>

#include "app/HandlerList.h"
#include "app/KzoItemPropertyPageBase.h"
#include "orvane/controls/NumEdit.h"
#include "orvane/foundation/ChildNotify.h"
#include "zam/TWin.h"

class QMenu;

namespace App {

class CompositeEditControl : public QWidget, public CTWin, public IChildNotify, public IKzoRangeControl {
public:
    // The background while an include or exclude range is on, and of a highlighted parameter.
    static constexpr COLORREF kRangeColour = RGB(173, 255, 47);
    static constexpr COLORREF kHighlightColour = RGB(255, 255, 0);

    explicit CompositeEditControl(QWidget* pParent = nullptr);
    CompositeEditControl(const CompositeEditControl&) = delete;
    CompositeEditControl& operator=(const CompositeEditControl&) = delete;

    // Shows the value without telling the listeners.
    void SetValue(double dValue);
    double GetValue() const { return m_edit.GetPrevValue(); }
    void SetUnit(const std::wstring& strUnit);
    std::wstring GetUnit() const { return m_edit.GetUnit(); }
    void SetDecimals(int nDecimals);
    int GetDecimals() const { return m_edit.GetPrecision(); }
    // Typed and stepped values are kept inside; minimum above maximum switches the limits off.
    void SetMinMax(double dMinimum, double dMaximum);
    bool HasLimits() const { return m_bLimits; }
    double GetMinimum() const { return m_dMinimum; }
    double GetMaximum() const { return m_dMaximum; }
    // The step of the buttons, in base units.
    void SetIncrement(double dIncrement);
    // The step buttons at the field's right end; shown unless a form wants a plain field.
    void ShowSpinButtons(bool bShow);
    bool HasSpinButtons() const;

    void SetIncludeRange(double dLimit1, double dLimit2, bool bOn) override;
    void SetExcludeRange(double dLimit1, double dLimit2, bool bOn) override;
    bool IsIncludeOn() const { return m_include.bOn; }
    bool IsExcludeOn() const { return m_exclude.bOn; }
    double GetIncludeLimit1() const { return m_include.dLimit1; }
    double GetIncludeLimit2() const { return m_include.dLimit2; }
    double GetExcludeLimit1() const { return m_exclude.dLimit1; }
    double GetExcludeLimit2() const { return m_exclude.dLimit2; }
    // The yellow background of a highlighted parameter (under an active range's colour).
    void SetHighlight(bool bHighlight);
    bool IsHighlighted() const { return m_bHighlight; }
    // The colour the field is filled with now.
    QColor GetBackColour() const;

    // The context menu offers "Value Settings..." while the unit or the ranges may be changed by
    // the user.
    void SetUnitEditable(bool bEditable) { m_bUnitEditable = bEditable; }
    bool IsUnitEditable() const { return m_bUnitEditable; }
    void SetRangesEditable(bool bEditable) { m_bRangesEditable = bEditable; }
    bool IsRangesEditable() const { return m_bRangesEditable; }
    bool HasSettings() const { return m_bUnitEditable || m_bRangesEditable; }
    static constexpr const char* kSettingsText = "Value Settings...";
    // The field's editing entries and, where allowed, "Value Settings..."; it goes when closed.
    QMenu* ShowContextMenu(const QPoint& globalPoint);
    // The menu shown last while it is open, else null.
    QMenu* GetContextMenu() const { return m_pContextMenu; }
    // "Value Settings" through the dialogs in place; what OK changed is taken and told.
    void ShowSettingsDialog();

    CEditWindow* GetEditWindow() const { return m_edit.GetEditWindow(); }
    std::wstring GetText() const;

    // --- ValueChangedEvent: a value the user typed or stepped, in base units ---
    using ValueChangedHandler = std::function<void(CompositeEditControl&, double)>;
    int AddValueChangedHandler(ValueChangedHandler handler) { return m_handlers.Add(std::move(handler)); }
    void RemoveValueChangedHandler(int nKey) { m_handlers.Remove(nKey); }

    // A unit or ranges the user set in "Value Settings", after the field took them.
    std::function<void(CompositeEditControl&, const std::wstring& strUnit)> onUnitChanged;
    std::function<void(CompositeEditControl&)> onRangesChanged;

    intptr_t OnNotify(const NMHDR& header, void* pRecord) override;
    void OnCommand(UINT, UINT, CWnd*) override {}

private:
    struct SRange {
        double dLimit1 = 0;
        double dLimit2 = 0;
        bool bOn = false;
    };
    void UpdateColour();

    CKyvEditExD m_edit;
    bool m_bLimits = false;
    double m_dMinimum = 0;
    double m_dMaximum = 0;
    SRange m_include;
    SRange m_exclude;
    bool m_bHighlight = false;
    bool m_bUnitEditable = false;
    bool m_bRangesEditable = false;
    QPointer<QMenu> m_pContextMenu;   // deletes itself when closed
    CHandlerList<CompositeEditControl&, double> m_handlers;
};

}  // namespace App
