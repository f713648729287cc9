#include "orvane/image/ColorDataExchange.h"

#include <QLineEdit>

#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"

namespace colordataexchange {

constexpr int kMaxNumberText = 64;
const wchar_t* const kCaption = L"Lumo";

void ReplaceAll(std::wstring& text, std::wstring_view what, const std::wstring& with)
{
    for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

void ShowRangeMessage(CWnd* owner, const std::wstring& text)
{
    GetUserDialogs().MessageBox(owner, text, kCaption, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace colordataexchange

std::wstring FormatRangeMessage(UINT id, const std::wstring& first, const std::wstring& second)
{
    std::wstring text = CLoadString(id).GetResourceString();
    colordataexchange::ReplaceAll(text, L"%1", first);
    colordataexchange::ReplaceAll(text, L"%2", second);
    return text;
}

bool _TextFloatFormat(CWnd* owner, QLineEdit& edit, bool bSaveAndValidate, double& value, int precision)
{
    if (bSaveAndValidate) {
        const std::wstring text = edit.text().left(colordataexchange::kMaxNumberText).toStdWString();
        double parsed = 0.0;
        wchar_t trailing = 0;
        // One number and nothing after it but blanks: the second field must stay unassigned.
        if (platform::Scan(text.c_str(), L" %lf %c", &parsed, &trailing) != 1) {
            GetUserDialogs().MessageBox(owner, CLoadString(kInvalidNumberStringId).GetResourceString(),
                                        colordataexchange::kCaption, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        value = parsed;
        return true;
    }
    const QString text = QString::fromStdWString(platform::Format(L"%.*g", precision, value));
    if (edit.text() != text)
        edit.setText(text);
    return true;
}

bool _FailMinMaxReal(CWnd* owner, double min, double max, int precision)
{
    colordataexchange::ShowRangeMessage(owner, FormatRangeMessage(kRealRangeStringId, platform::Format(L"%.*g", precision, min),
                                                                  platform::Format(L"%.*g", precision, max)));
    return false;
}

bool _FailMinMaxWithFormat(CWnd* owner, long min, long max)
{
    colordataexchange::ShowRangeMessage(owner, FormatRangeMessage(kIntegerRangeStringId, platform::Format(L"%ld", min),
                                                                  platform::Format(L"%ld", max)));
    return false;
}
