#pragma once
// The older numeric edits some dialogs still use, and the spin pair for fields that carry their
// unit in the text:
//  - CKyvEdit: a float value with unit and SI prefix (the data-file library's formatter), a spin
//    control, a range, and a veto through a private message of the owner's choice;
//  - CIncrEdit: a double shown with 0, 1 or 2 decimals and its unit, stepped by an increment;
//  - CNumEditCtrl with CNumSpinCtrl: an edit that takes only digits and signs and keeps the unit
//    shown in its text, and a spin button that steps its buddy by an absolute or percentage delta.
// The owner's notify message goes through SendPrivateMessage(window, message, cause, lParam);
// CKyvEdit's lParam is the address of an int the receiver sets nonzero to veto.
// Like the edits of NumEdit.h, each is a window object holding the rules, fed by its Qt window.
// User-interface thread only.

#include <optional>
#include <string>

#include <QFont>
#include <QPointer>

#include "orvane/controls/NumEditWindow.h"
#include "zam/TWin.h"

class CKyvEdit : public CTWin, public IEditWindowSink {
public:
    static constexpr UINT kSpinId = 20000;

    CKyvEdit() = default;
    ~CKyvEdit() override;

    BOOL Create(QWidget* parent, UINT id);
    CEditWindow* GetEditWindow() const { return m_window.data(); }

    int CreateSpinCtrl();
    void ShowSpinCtrl();
    void SetValue(double value, const std::wstring& unit);
    // The number at the start of the text in the prefix shown.
    double GetValue() const;
    double GetPrevValue() const { return m_dValue; }
    void SetMinMaxValue(float minimum, float maximum);
    void EnableMinMaxValidate(int enable) { m_bRangeCheck = enable; }
    void ShowMinMaxMsgBox(bool show) { m_bRangeMessage = show; }
    void SetSpinIncrValue(int percent) { m_nSpinPercent = percent; }
    void SetMinIncrment(double increment) { m_dMinIncrement = increment; }
    void SetMessageId(int message) { m_nNotifyMessage = message; }
    void SetMsgHandleWnd(QWidget* window) { m_notifyWindow = window; }
    std::wstring GetBasicUnit() const { return m_strUnit; }
    int CreateFontW();
    const std::optional<QFont>& GetCreatedFont() const { return m_font; }
    // Causes 0 step down, 1 step up, 2 focus lost.
    void ChangeValue(int nCause);

    bool OnKeyDownMessage(UINT key, LPARAM flags) override;
    void OnSetFocusReflect() override { ShowSpinCtrl(); }
    void OnKillFocusReflect() override { ChangeValue(2); }
    void OnSpinDelta(int delta) override { OnSpinVolt(delta); }
    void OnDestroyMessage() override { m_font.reset(); }
    void OnSpinVolt(int delta);

private:
    // The text a value is shown by, and its prefix factor.
    std::wstring DisplayText(double value, float& factor) const;
    double Clamped(double value) const;
    // Tells the owner; false when it vetoed.
    bool NotifyOwner(int nCause);
    CWnd* GetParentWnd() const;

    std::optional<QFont> m_font;
    std::wstring m_strUnit;
    float m_fDisplayFactor = 1.0f;    // prefix scale of the text shown
    int m_nSpinPercent = 5;
    float m_fMin = 1e-38f;            // refuses 0 and negative values by default
    float m_fMax = 1e38f;
    int m_nNotifyMessage = 0;         // 0: none
    QPointer<QWidget> m_notifyWindow;
    double m_dValue = 0;
    double m_dMinIncrement = -1.0;    // not above 0: none
    int m_bRangeCheck = 1;
    bool m_bRangeMessage = true;
    bool m_bEscape = false;

    QPointer<CEditWindow> m_window;
    UINT m_nID = 0;
};

class CIncrEdit : public CTWin, public IEditWindowSink {
public:
    static constexpr UINT kSpinId = 20200;

    CIncrEdit() = default;
    ~CIncrEdit() override;

    BOOL Create(QWidget* parent, UINT id);
    CEditWindow* GetEditWindow() const { return m_window.data(); }

    int CreateSpinCtrl();
    void ShowSpinCtrl();
    void SetValue(double value, std::wstring unit);
    // The number at the start of the text; the unit is not looked at.
    double GetValue() const;
    double GetPrevValue() const { return m_dValue; }
    void SetMinMax(double minimum, double maximum);
    void SetIncrement(double increment) { m_dIncrement = increment; }
    // 0, 1 or 2 decimals; any other value shows none.
    void SetPrecision(int precision) { m_nPrecision = precision; }
    void SetMessageId(int message) { m_nNotifyMessage = message; }
    void SetMsgHandleWnd(QWidget* window) { m_notifyWindow = window; }
    void ShowUnits(int) {}
    void ChangeValue(int nCause);

    bool OnKeyDownMessage(UINT key, LPARAM flags) override;
    void OnSetFocusReflect() override { ShowSpinCtrl(); }
    void OnKillFocusReflect() override { ChangeValue(2); }
    void OnSpinDelta(int delta) override { OnSpinVolt(delta); }
    void OnSpinVolt(int delta);

private:
    std::wstring Formatted(double value) const;
    double Clamped(double value) const;

    std::wstring m_strUnit;
    double m_dIncrement = 1.0;
    double m_dMin = 1e-38;
    double m_dMax = 1e38;
    double m_dValue = 0;
    int m_nNotifyMessage = 0;
    QPointer<QWidget> m_notifyWindow;
    int m_nPrecision = 0;
    int m_bEnter = 0;     // Enter pressed; a range error clears it, and the Enter is swallowed
    int m_bEscape = 0;

    QPointer<CEditWindow> m_window;
    UINT m_nID = 0;
};

// Takes digits, "+", "-", ".", "Å" and control keys, and keeps the unit shown in its text:
// typing 7 over "5.00 kHz" gives 7000 Hz.
class CNumEditCtrl : public CTWin, public IEditWindowSink {
public:
    CNumEditCtrl() = default;
    ~CNumEditCtrl() override;

    BOOL Create(QWidget* parent, UINT id);
    CEditWindow* GetEditWindow() const { return m_window.data(); }

    // The factor of a unit text by its first character ("k" 1e3, "Å" 1e-10, ...); 1 for others.
    static double GetUnitValue(const std::wstring& text);
    // The unit a remainder is shown in ("kHz" -> "Hz", "Å" -> "m"), and the text of a value in it.
    static std::wstring DisplayUnit(const std::wstring& remainder);
    static std::wstring DisplayText(double value, const std::wstring& remainder, int unitMode);

    // Shows value in the unit of remainder (as the spin does) and takes it as the value.
    void SetValue(double value, const std::wstring& remainder);
    double GetValue() const { return m_dValue; }
    void SetMinMax(double minimum, double maximum);
    double GetMinimum() const { return m_dMin; }
    double GetMaximum() const { return m_dMax; }
    void SetMessageDigits(int digits) { m_nMessageDigits = digits; }
    void SetUnitRemainder(const std::wstring& remainder) { m_strUnitRemainder = remainder; }
    const std::wstring& GetUnitRemainder() const { return m_strUnitRemainder; }
    const std::wstring& GetDisplayText() const { return m_strDisplayText; }
    void SetUnitMode(int mode) { m_nUnitMode = mode; }
    int GetUnitMode() const { return m_nUnitMode; }

    // The entry on leaving the field: 0 when taken, 1 when refused (the old text comes back).
    int OnKillFocusEntry();

    bool OnCharMessage(wchar_t character) override;
    bool OnKeyDownMessage(UINT key, LPARAM flags) override;
    bool OnKeyUpMessage(UINT key, LPARAM flags) override;
    void OnKillFocusReflect() override;

private:
    // Shows text as the last accepted display text, its remainder the unit remainder.
    void Show(const std::wstring& text);

    double m_dValue = 0;
    double m_dMax = 0;
    double m_dMin = 0;
    int m_nMessageDigits = -1;       // digits of the limits in the range message; 2 below 1
    std::wstring m_strUnitRemainder; // the text after the number in the last accepted display text
    std::wstring m_strDisplayText;
    int m_nUnitMode = 1;

    QPointer<CEditWindow> m_window;
    UINT m_nID = 0;
};

// A spin button that steps its buddy CNumEditCtrl; with UDS_WRAP it wraps at the limits.
class CNumSpinCtrl : public CTWin {
public:
    CNumSpinCtrl() = default;
    ~CNumSpinCtrl() override;

    BOOL Create(QWidget* parent, UINT id, DWORD style = 0);
    CSpinButtonWindow* GetSpinWindow() const { return m_window.data(); }
    void SetBuddy(CNumEditCtrl* buddy);
    CNumEditCtrl* GetBuddy() const { return m_pBuddy; }

    // A delta of 0 is told and becomes 1.
    void SetRangeAndDelta(double minimum, double maximum, double delta);
    void GetRangeAndDelta(double& minimum, double& maximum, double& delta) const;
    // The buddy's number in base units; its unit becomes the spin's.
    double GetPos();
    void SetValueForBuddy(double value);
    void SetPhysUnits(const std::wstring& unit);
    void SetPhysUnitsMode(int mode);
    // Nonzero: the delta is a percentage of the value.
    void SetPercentMode(int percent) { m_bPercent = percent; }
    const std::wstring& GetPhysUnits() const { return m_strUnit; }

    // UDN_DELTAPOS: a delta above 0 steps down, else up. 0; the parent hears of it too.
    LRESULT OnDeltapos(int delta);

private:
    void ApplyRange();

    double m_dMin = 0.0;
    double m_dMax = 100.0;
    double m_dDelta = 1.0;
    std::wstring m_strUnit = L"m";
    int m_bPercent = 0;
    int m_nUnitMode = 1;
    DWORD m_dwStyle = 0;
    CNumEditCtrl* m_pBuddy = nullptr;   // not owned; the dialog keeps it

    QPointer<CSpinButtonWindow> m_window;
    UINT m_nID = 0;
};

// Create the spin control, then store the range (and precision and increment).
void InitializeKyvEditCtrl(CIncrEdit& edit, float minimum, float maximum, unsigned int precision, float increment);
void InitializeKyvEditCtrl(CKyvEdit& edit, float minimum, float maximum);
