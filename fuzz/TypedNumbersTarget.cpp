// Numbers typed into the small fields of the display library, the first byte choosing the reader
// and the rest (UTF-8) the text: a colour page's number field (_TextFloatFormat at any precision),
// the HSV editor's six colour fields and its number of colours (pieces split at '|', the fields
// left out keeping what they show), and the curve window's count and start fields
// (NCurveWindow::EditValue).
// A number field takes a number or leaves the value as it was with one message; what it writes
// reads back (infinity and NaN from 6 digits on). The editor takes every field in its range or none and keeps its settings, with one
// message. A count or start is a whole number from 1 up, written back as itself.

#include <QLineEdit>
#include <QRadioButton>
#include <QString>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "orvane/graphframe/GraphFrameRules.h"
#include "orvane/image/ColorDataExchange.h"
#include "orvane/image/HSVDialog.h"
#include "orvane/tests/support/RecordingDialogs.h"

namespace {

bool SameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

bool SameColour(const tagsHSVColor& a, const tagsHSVColor& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void NumberField(const QString& text, int precision)
{
    RecordingDialogs dialogs;
    QLineEdit edit;
    edit.setText(text);
    constexpr double kBefore = 12.5;
    double value = kBefore;
    if (!_TextFloatFormat(nullptr, edit, true, value, precision)) {
        fuzz::Require(value == kBefore, "a refused text leaves the value");
        fuzz::Require(dialogs.Calls().size() == 1, "a refused text says why, once");
        fuzz::Require(edit.text() == text, "a refused text stays in the field");
        return;
    }
    fuzz::Require(dialogs.Calls().empty(), "a number is taken without a message");
    const double taken = value;
    fuzz::Require(_TextFloatFormat(nullptr, edit, false, value, precision), "a number is written");
    // Below 6 digits the letters of infinity and NaN are rounded, as the Windows runtime does.
    if (!std::isfinite(taken) && precision < 6)
        return;
    double again = kBefore;
    fuzz::Require(_TextFloatFormat(nullptr, edit, true, again, precision), "what is written reads back");
    if (precision == 17)
        fuzz::Require(SameNumber(again, taken), "17 digits give the number back");
    const QString written = edit.text();
    fuzz::Require(_TextFloatFormat(nullptr, edit, false, again, precision) && edit.text() == written,
                  "a number written and read settles");
}

bool InRange(const tagsHSVColor& colour)
{
    const auto unit = [](float v) { return v >= 0.0f && v <= 1.0f; };
    return colour.fHue >= 0.0f && colour.fHue <= CHSVEditorSettings::kMaxHue && unit(colour.fSaturation) &&
           unit(colour.fValue);
}

void HsvEditor(std::u16string_view text, bool bClockwise)
{
    static CHSVDialog& dialog = [] () -> CHSVDialog& {
        static CHSVDialog made;
        made.OnInitDialog();
        return made;
    }();
    // Each input from the same settings.
    dialog.SetStartHSV(tagsHSVColor{1.0f, 0.5f, 1.0f});
    dialog.SetEndHSV(tagsHSVColor{280.0f, 0.5f, 1.0f});
    dialog.SetNoOfColors(256);
    dialog.SetDirection(1);
    dialog.UpdateData(false);

    const int ids[] = {CHSVEditorBase::kStartHueId, CHSVEditorBase::kStartSatId, dialog.GetStartValueId(),
                       CHSVEditorBase::kEndHueId,   CHSVEditorBase::kEndSatId,   CHSVEditorBase::kEndValueId,
                       CHSVEditorBase::kColorsId};
    std::size_t start = 0;
    for (const int id : ids) {
        if (start > text.size())
            break;
        const std::size_t end = std::min(text.find(u'|', start), text.size());
        const std::u16string_view piece = text.substr(start, end - start);
        dialog.GetField(id)->setText(QString::fromUtf16(piece.data(), static_cast<qsizetype>(piece.size())));
        start = end + 1;
    }
    static_cast<QRadioButton*>(dialog.GetDlgItem(bClockwise ? CHSVEditorBase::kClockwiseId
                                                             : CHSVEditorBase::kAnticlockwiseId))
        ->setChecked(true);

    RecordingDialogs dialogs;
    const tagsHSVColor startBefore = dialog.GetStartHSV();
    const tagsHSVColor endBefore = dialog.GetEndHSV();
    if (!dialog.UpdateData(true)) {
        fuzz::Require(dialogs.Calls().size() == 1, "a refused field says why, once");
        fuzz::Require(SameColour(dialog.GetStartHSV(), startBefore) && SameColour(dialog.GetEndHSV(), endBefore) &&
                          dialog.GetNumOfColors() == 256 && dialog.GetDirection() == 1,
                      "a refused field leaves the settings");
        return;
    }
    fuzz::Require(dialogs.Calls().empty(), "fields in range are taken without a message");
    fuzz::Require(InRange(dialog.GetStartHSV()) && InRange(dialog.GetEndHSV()), "colours taken are in range");
    fuzz::Require(dialog.GetNumOfColors() >= 1 && dialog.GetNumOfColors() <= CHSVEditorSettings::kMaxColors,
                  "a number of colours taken is in range");
    fuzz::Require(dialog.GetDirection() == (bClockwise ? 0 : 1), "the direction is the radio's");
    dialog.ComputeColorTable();
    fuzz::Require(dialog.GetSpmColorTable().GetColorTableEntries() <= CHSVEditorSettings::kMaxColors,
                  "a table of at most 256 colours");
    // What the fields show of the settings taken is taken again.
    dialog.UpdateData(false);
    fuzz::Require(dialog.UpdateData(true) && dialogs.Calls().empty(), "what the fields show reads back");
}

void CountField(const std::wstring& text)
{
    const int value = NCurveWindow::EditValue(text);
    fuzz::Require(value >= 1, "a count or start is at least 1");
    fuzz::Require(NCurveWindow::EditValue(NCurveWindow::EditText(value)) == value, "a count written reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::EnsureQtApplication();
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (selector % 3) {
    case 0:
        NumberField(text, 1 + (selector >> 2) % 17);
        break;
    case 1:
        HsvEditor(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())),
                  (selector & 4) != 0);
        break;
    default:
        CountField(text.toStdWString());
        break;
    }
    return 0;
}
