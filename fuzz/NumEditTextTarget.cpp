// What a user types into the numeric edits, as each of them reads it: the suffix reader of both
// branches, the edits with units and SI prefixes leaving the field and stepping, the older edits,
// the unit-keeping edit and its spin. The first byte chooses the unit, the Ångström switch, range
// checking and the unit type; the rest is the text, UTF-8. Whatever is typed, the value that is
// kept is a number, inside the range when there is one.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include <QApplication>

#include "fuzz/FuzzSupport.h"
#include "orvane/controls/NumEdit.h"
#include "orvane/controls/OldNumEdits.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingNotifyParent.h"
#include "platform/Text.h"
#include "qmvfileformat/KyvConf.h"

namespace {

constexpr const wchar_t* kUnits[] = {L"V", L"m", L"Hz", L"A", L"", L"mm", L"M", L"N/m"};

int g_argc = 1;
char g_name[] = "fuzz_numedit_text";
char* g_argv[] = {g_name, nullptr};

// The windows need an application; it goes at exit, and Qt's font caches with it.
void EnsureApplication()
{
    static const bool offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(g_argc, g_argv);
    (void)offscreen;
}

void SetAngstrom(bool on)
{
    tagSUserInt settings = CKyvConf::UserIntSnapshot();
    settings.nAngstrom = on ? 1 : 0;
    CKyvConf::SetUserInt(settings);
}

template <class Edit>
void CheckSuffix(const std::wstring& text, const wchar_t* unit, int angstrom)
{
    using T = typename Edit::value_type;
    int ok = -1;
    int found = -1;
    const T factor = Edit::_GetPhyUnitValue(text.c_str(), unit, ok, found, angstrom);
    fuzz::Require(ok == 0 || ok == 1, "ok is a flag");
    fuzz::Require(found == 0 || found == 1, "found is a flag");
    if (!ok) {
        fuzz::Require(factor == T(1) && found == 0, "a suffix that does not fit gives factor 1");
        return;
    }
    bool known = factor == T(1e-10);
    for (const T entry : Edit::g_cfEngUnitValue)
        known = known || factor == entry;
    fuzz::Require(known, "a suffix that fits gives a prefix factor");
}

template <class Edit>
void TypeIntoEdit(QWidget& parent, const QString& text, const wchar_t* unit, bool rangeCheck, int unitType)
{
    using T = typename Edit::value_type;
    Edit edit;
    edit.Create(&parent, 1001);
    edit.SetUnitType(unitType);
    edit.SetMinMaxValue(T(-1e3), T(1e3), 0);
    edit.EnableMinMaxValidate(rangeCheck ? 1 : 0, 0);
    edit.SetValue(T(1), unit, 1);
    for (const int cause : {2, 1, 0, 3}) {
        edit.GetEditWindow()->setText(text);
        edit.GetEditWindow()->setModified(true);
        edit.ChangeValue(cause);
        const T value = edit.GetPrevValue();
        fuzz::Require(std::isfinite(value), "the value is a number");
        if (rangeCheck)
            fuzz::Require(value >= T(-1e3) && value <= T(1e3), "the value is inside the range");
        std::wstring shown;
        T display = value;
        edit.UnitConversion(display, shown);
        // Fixed decimals of the largest double take some 320 characters.
        fuzz::Require(shown.size() < 512, "the text of a value is bounded");
    }
}

void TypeIntoOlderEdits(QWidget& parent, const QString& text, const std::wstring& unit)
{
    CKyvEdit kyv;
    kyv.Create(&parent, 1002);
    kyv.SetValue(1, unit);
    for (const int cause : {2, 1, 0}) {
        kyv.GetEditWindow()->setText(text);
        kyv.ChangeValue(cause);
        fuzz::Require(kyv.GetPrevValue() >= double(1e-38f) && kyv.GetPrevValue() <= double(1e38f),
                      "CKyvEdit keeps its default range");
    }

    CIncrEdit incr;
    incr.Create(&parent, 1003);
    incr.SetMinMax(-5, 5);
    incr.SetPrecision(2);
    incr.SetValue(1, unit);
    for (const int cause : {2, 1, 0}) {
        incr.GetEditWindow()->setText(text);
        incr.ChangeValue(cause);
        fuzz::Require(std::fabs(incr.GetPrevValue()) <= 5 + 1e-6, "CIncrEdit keeps its range");
    }

    CNumEditCtrl buddy;
    buddy.Create(&parent, 1004);
    CNumSpinCtrl spin;
    spin.Create(&parent, 1005, UDS_WRAP);
    spin.SetBuddy(&buddy);
    spin.SetRangeAndDelta(-1e6, 1e6, 10);
    buddy.SetValue(5000, L"Hz");
    buddy.GetEditWindow()->setText(text);
    buddy.OnKillFocusEntry();
    fuzz::Require(buddy.GetValue() >= -1e6 && buddy.GetValue() <= 1e6, "CNumEditCtrl keeps its range");
    for (const int percent : {0, 1}) {
        spin.SetPercentMode(percent);
        buddy.GetEditWindow()->setText(text);
        fuzz::Require(std::isfinite(spin.GetPos()), "the spin reads a number");
        spin.OnDeltapos(1);
        fuzz::Require(buddy.GetValue() >= -1e6 && buddy.GetValue() <= 1e6, "a step stays inside the range");
        buddy.GetEditWindow()->setText(text);
        spin.OnDeltapos(-1);
        fuzz::Require(buddy.GetValue() >= -1e6 && buddy.GetValue() <= 1e6, "a step stays inside the range");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    EnsureApplication();
    fuzz::CInputReader input(data, size);
    const uint8_t settings = input.Byte();
    const wchar_t* unit = kUnits[settings & 7];
    const bool angstrom = (settings & 8) != 0;
    const bool rangeCheck = (settings & 16) != 0;
    const int unitType = (settings >> 5) & 3;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring text = platform::FromUtf8(bytes.substr(std::min<std::size_t>(1, size)));

    CheckSuffix<CEditEx>(text, unit, angstrom ? 1 : 0);
    CheckSuffix<CEditExD>(text, unit, angstrom ? 1 : 0);

    SetAngstrom(angstrom);
    RecordingDialogs dialogs;
    RecordingNotifyParent parent;
    // No fallback fonts for characters the face lacks: fontconfig keeps what those lookups
    // allocate past the application's end, which the leak check would blame on the input.
    QFont font = parent.font();
    font.setStyleStrategy(QFont::NoFontMerging);
    parent.setFont(font);
    const QString typed = QString::fromStdWString(text);
    TypeIntoEdit<CKyvEditEx>(parent, typed, unit, rangeCheck, unitType);
    TypeIntoEdit<CKyvEditExD>(parent, typed, unit, rangeCheck, unitType);
    TypeIntoOlderEdits(parent, typed, unit);
    SetAngstrom(false);
    return 0;
}
