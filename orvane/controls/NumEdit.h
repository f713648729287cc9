#pragma once
// The edit fields through which dialogs and property pages take a physical quantity: a value kept
// in base units, shown with an SI prefix chosen by its size ("12.500 mV"), typed with or without
// prefix and unit, stepped by a spin control or Page Up/Down, clamped to a range, and announced
// to the parent (code 100 through SendNotify) before every change, so that the parent can veto
// or correct it. A float branch (CEditEx) and a double branch (CEditExD) behave alike.
//
// Each control is a window object (its CTWin) that holds every rule; Create gives it its Qt
// window, a CEditWindow that feeds it focus changes, keys and spin steps. Without a window the
// rules still run: there is no text, nothing is modified and nobody is told.
// User-interface thread only.

#include <array>
#include <optional>
#include <string>

#include <QFont>
#include <QPointer>

#include "orvane/controls/NumEditWindow.h"
#include "zam/TWin.h"

// The SI prefixes a typed suffix may name and a shown value may carry, smallest first.
inline constexpr std::array<const wchar_t*, 10> g_ctszEngTable = {L"f", L"p", L"n", L"u", L"m",
                                                                 L"",  L"k", L"M", L"G", L"T"};

// The whole mechanism, for one value type (float or double).
template <class T>
class CEditExT : public CTWin, public IEditWindowSink {
public:
    using value_type = T;

    // The prefix factors of g_ctszEngTable in the value type.
    static constexpr T g_cfEngUnitValue[10] = {T(1e-15), T(1e-12), T(1e-9), T(1e-6), T(1e-3),
                                               T(1),     T(1e3),   T(1e6),  T(1e9),  T(1e12)};

    // Code of the change notification; its record follows.
    static constexpr UINT NM_CHANGED_CODE = 100;
    struct NM_CHANGED {
        NMHDR hdr;
        int nCause = 0;   // 0 step down, 1 step up, 2 focus lost, 3 commit
        T fValue = 0;     // in base units; a parent that accepts may change it
    };

    // Callbacks of _Convert2PhysUnitString: the precision to use for a scaled value, and the
    // unit value factor by which the prefix limits are moved.
    using AutoPrecisionCallback = int (*)(T scale, T scaledValue, int precision, void* context);
    using UnitValueFactorCallback = T (*)(void* context);

    CEditExT();
    ~CEditExT() override;

    // Makes the control's window under parent with the control id; FALSE when it has one.
    BOOL Create(QWidget* parent, UINT id);
    CEditWindow* GetEditWindow() const { return m_window.data(); }
    UINT GetDlgCtrlID() const { return m_nID; }

    // Added operations, in the order of their slots.
    virtual int IsAngstrom();
    // The heart of the control: reads, steps, checks, announces and stores (causes as in
    // NM_CHANGED). 1 when the stored value is unchanged afterwards, else 0.
    virtual int ChangeValue(int nCause);
    // Clamps value to the range when range checking is on; 0 when it had to.
    virtual int ValidateRange(T& value);
    // One step of the display value x shown with factor f (direction 1 up, 0 down).
    virtual T SpinChange(T x, T f, int direction);
    // The step's rule on the base-unit value: magnitudes below a minimum increment are skipped.
    virtual T PostSpinChange(T value, T f, int direction);
    virtual T GetUnitValue(const wchar_t* suffix, int& ok, int& found);
    // 0 the caption, 1 the range message, 2 the prefix message (two %s: typed, shown).
    virtual void GetMessageString(int id, std::wstring& text);
    // The display text of value; value becomes the number shown. Returns the display factor.
    virtual T UnitConversion(T& value, std::wstring& text);
    virtual T Convert2PhysUnitString(T& value, std::wstring& text);
    virtual T GetPhyUnitValue(const wchar_t* suffix, const wchar_t* unit, int& ok, int& found);

    int CreateSpinCtrl();
    void ShowSpinCtrl();
    void SetSpinDeltaValue(T step, int type);
    int SetValue(T value, const wchar_t* unit = nullptr, int update = 1);
    T GetValue() const;
    T GetPrevValue() const { return m_fValue; }
    int UpdateValue() { return ChangeValue(3); }
    void UpdateDisplay();
    int SetMinMaxValue(T minimum, T maximum, int validateNow = 1);
    void GetMinMaxValue(T& minimum, T& maximum) const;
    T GetMinValue() const { return m_fMin; }
    T GetMaxValue() const { return m_fMax; }
    void EnableMinMaxValidate(int enable, int update = 1);
    void ShowMinMaxMsgBox(int show) { m_bRangeMessage = show; }
    void SetPrecision(int precision, int update = 1);
    int GetPrecision() const { return m_nPrecision; }
    void SetUnit(const wchar_t* unit, int update = 1);
    std::wstring GetUnit() const { return m_strUnit; }
    void SetUnitType(int type);
    int GetUnitType() const { return m_nUnitType; }
    void SetEpsilon(T minimumTolerance, T maximumTolerance);
    void SetEpsilon(T tolerance, int which);
    void GetEpsilon(T& minimumTolerance, T& maximumTolerance) const;
    void GetEpsilon(T& tolerance, int which) const;
    void SetMinimumIncrement(T increment, int type);
    T GetMinimumIncrement() const { return m_fMinIncrement; }
    int GetMinimumIncrementType() const { return m_nMinIncrementType; }
    COLORREF SetTextColor(COLORREF colour);
    COLORREF SetBackColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_crText; }
    COLORREF GetBackColor() const { return m_crBack; }
    // The control's font with the face "Arial"; 0 without a window.
    int CreateFontW();
    // The font CreateFontW made, until the window goes.
    const std::optional<QFont>& GetCreatedFont() const { return m_font; }

    // Formats value (in base units; the scaled number comes back) with the SI prefix of its
    // size; returns the scale. Either callback may be null.
    static T _Convert2PhysUnitString(T& value, const wchar_t* unit, std::wstring& text, int precision,
                                     int angstromAllowed, AutoPrecisionCallback autoPrecision,
                                     void* autoPrecisionContext, UnitValueFactorCallback unitValueFactor,
                                     void* unitValueFactorContext);
    // The factor of a typed suffix ("mV", "k", "V", "Å"); ok 0 and factor 1 when it is none.
    static T _GetPhyUnitValue(const wchar_t* suffix, const wchar_t* unit, int& ok, int& found, int angstromAllowed);

    // Window messages.
    bool OnKeyDownMessage(UINT key, LPARAM flags) override;
    void OnKillFocusReflect() override { ChangeValue(2); }
    void OnSetFocusReflect() override {}
    void OnSpinDelta(int delta) override { OnSpinDeltaPosChange(delta); }
    void OnDestroyMessage() override { m_font.reset(); }
    void OnSpinDeltaPosChange(int delta);
    // Applies the colours to the window (WM_CTLCOLOR); false when both are the system ones.
    bool CtlColor();

protected:
    // The text, the modify flag and the focus of the window; neutral without one.
    std::wstring GetWindowText() const;
    void SetWindowText(const std::wstring& text);
    bool GetModify() const;
    // The parent window, owner of the control's message boxes.
    CWnd* GetParentWnd() const;
    // Recomputes display value and factor without touching the text.
    void RecomputeDisplay();
    // Fills the header (this window, its control id, code) and sends the record to the parent;
    // the parent's answer.
    intptr_t _SendNotify(NMHDR& header, UINT code, void* record);
    // Announces the change; 0 lets it through with the record's value.
    intptr_t SendChanged(int nCause, T& value);
    // Announces, and on acceptance range-checks, stores and shows value.
    void Commit(int nCause, T value, bool textModified);
    int PrefixError(int nCause, T number, const std::wstring& typed);
    void ShowRangeMessage();
    void Repaint();

    int m_bEscape = 0;              // the next ChangeValue does nothing
    int m_nSpinWidth = 17;
    int m_bPostSpinChange = 0;      // _CKyvEdit: steps apply to the base-unit value
    int m_nSpinStepType = 1;        // 1 absolute, else relative
    T m_fRelSpinStep = T(0.05);     // fraction of the shown number per step
    T m_fAbsSpinStep = T(5.0);      // display units per step
    T m_fMinIncrement = T(-1.0);    // base units; not above 0: none
    int m_nMinIncrementType = 0;    // 0 minimum magnitude, 1 minimum step
    int m_nUnitType = 0;            // 0 SI prefix, 2 two significant digits, else fixed decimals
    int m_bRangeCheck = 0;
    T m_fMin;
    T m_fMax;
    T m_fMinEpsilon;                // relative tolerances of the limits
    T m_fMaxEpsilon;
    std::wstring m_strUnit;
    T m_fDisplayFactor = T(1.0);    // prefix scale of the text shown
    T m_fDisplayValue = T(0);       // the number shown
    T m_fValue = T(0);              // accepted value, base units
    int m_nPrecision = 0;
    int m_nMaxPrecision = 10;
    int m_bRangeMessage = 0;
    COLORREF m_crText = static_cast<COLORREF>(-1);   // -1: the system colour
    COLORREF m_crBack = static_cast<COLORREF>(-1);
    std::optional<COLORREF> m_brush;                 // the background brush's colour, while one is set
    std::optional<QFont> m_font;

    QPointer<CEditWindow> m_window;
    UINT m_nID = 0;
};

extern template class CEditExT<float>;
extern template class CEditExT<double>;

class CEditEx : public CEditExT<float> {};
class CEditExD : public CEditExT<double> {};

// Ångström from the user settings, automatic precision, a unit value factor and the post-spin
// mode, over either branch; precision 3.
template <class Base>
class CKyvEditBaseT : public Base {
public:
    using T = typename Base::value_type;

    CKyvEditBaseT();

    int IsAngstrom() override;
    T SpinChange(T x, T f, int direction) override;
    T PostSpinChange(T value, T f, int direction) override;
    void GetMessageString(int id, std::wstring& text) override;
    T Convert2PhysUnitString(T& value, std::wstring& text) override;

    int GetAutoPrecision() const { return m_bAutoPrecision; }
    void SetAutoPrecision(int autoPrecision) { m_bAutoPrecision = autoPrecision; }
    T GetUnitValueFactor() const { return m_fUnitValueFactor; }
    void SetUnitValueFactor(T factor) { m_fUnitValueFactor = factor; }
    int GetPostSpinChange() const { return this->m_bPostSpinChange; }
    void SetPostSpinChange(int post) { this->m_bPostSpinChange = post; }

    // 0 decimals from 99 up, 1 from 9.9 up, else the precision given (with automatic precision).
    static int AutoPrecision(T scale, T scaledValue, int precision, void* context);
    static T UnitValueFactor(void* context);

protected:
    int m_bAutoPrecision = 0;
    T m_fUnitValueFactor = T(1.0);
};

extern template class CKyvEditBaseT<CEditEx>;
extern template class CKyvEditBaseT<CEditExD>;

class _CKyvEdit : public CKyvEditBaseT<CEditEx> {
public:
    int SetMinMax(float minimum, float maximum) { return SetMinMaxValue(minimum, maximum, 1); }
};

class _CKyvEditD : public CKyvEditBaseT<CEditExD> {
public:
    // Stores, range-checks and redisplays only when minimum <= maximum.
    void SetMinMax(double minimum, double maximum);
};

// Relative spin step, range checking and the range message on.
class CKyvEditEx : public _CKyvEdit {
public:
    CKyvEditEx();
    void SetSpinIncrValue(float percent) { SetSpinDeltaValue(percent, 0); }
    void SetMinIncrment(float increment) { SetMinimumIncrement(increment, 0); }
};

// Absolute spin step, range checking and the range message on.
class CIncrEditEx : public _CKyvEdit {
public:
    CIncrEditEx();
    void SetIncrement(float step);
};

class CKyvEditExD : public _CKyvEditD {
public:
    CKyvEditExD();
    void SetSpinIncrValue(double percent);
    void SetMinIncrment(double increment) { SetMinimumIncrement(increment, 0); }
    std::wstring GetBasicUnit() const { return m_strUnit; }
};

// Creates the spin control, stores the range (when minimum <= maximum), the precision and an
// absolute spin step of increment.
void InitializeKyvEditCtrl(CKyvEditEx& edit, float minimum, float maximum, unsigned int precision, float increment);
