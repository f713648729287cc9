/*
 * Puts message boxes, colour choice and modal dialogs on screen with Qt, behind an interface whose
 * implementation can be swapped. Callers go through GetUserDialogs, which returns the object last
 * given to SetUserDialogs or, when that is null, a shared Qt one. Each Qt call blocks in a modal
 * loop and turns its result back into the Windows-style answer or COLORREF.
 */
#include "orvane/foundation/UserDialogs.h"

#include <algorithm>
#include <vector>

#include <QColorDialog>
#include <QDialog>
#include <QMessageBox>

#include "zam/TWin.h"

namespace {

QWidget* WidgetOf(CWnd* owner)
{
    // A null owner, or one that is not a CTWin, gives a null parent, and the dialog opens without
    // one.
    auto* win = dynamic_cast<CTWin*>(owner);
    return win != nullptr ? win->GetWidget() : nullptr;
}

QColor ToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

COLORREF FromQColor(const QColor& colour)
{
    return RGB(static_cast<uint8_t>(colour.red()), static_cast<uint8_t>(colour.green()), static_cast<uint8_t>(colour.blue()));
}

class CQtUserDialogs : public IUserDialogs {
public:
    int MessageBox(CWnd* owner, const std::wstring& text, const std::wstring& caption, UINT type) override
    {
        struct SButton {
            QMessageBox::StandardButton button;
            int answer;
        };
        // The order matters: the default button below is picked by index in this list, not by its
        // place on screen.
        std::vector<SButton> buttons;
        switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
        case MB_ABORTRETRYIGNORE:
            buttons = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
            break;
        case MB_YESNOCANCEL: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}; break;
        case MB_YESNO: buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
        case MB_RETRYCANCEL: buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
        // Covers MB_OK and any type value not listed, so the list is never empty and front() below
        // is valid.
        default: buttons = {{QMessageBox::Ok, IDOK}}; break;
        }
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (type & MB_ICONMASK) {
        case MB_ICONHAND: icon = QMessageBox::Critical; break;
        case MB_ICONQUESTION: icon = QMessageBox::Question; break;
        case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
        case MB_ICONASTERISK: icon = QMessageBox::Information; break;
        default: break;
        }
        QMessageBox box(icon, QString::fromStdWString(caption), QString::fromStdWString(text), QMessageBox::NoButton,
                        WidgetOf(owner));
        for (const SButton& b : buttons)
            box.addButton(b.button);
        // For example, type 0x0124 is MB_YESNO with the question icon and MB_DEFBUTTON2: index 1,
        // so No is the default. A one-button box stays at index 0.
        const size_t defaultIndex = (type & MB_DEFBUTTON2) != 0 && buttons.size() > 1 ? 1 : 0;
        box.setDefaultButton(buttons[defaultIndex].button);
        const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
        for (const SButton& b : buttons) {
            if (b.button == pressed)
                return b.answer;
        }
        // Closed without a button: the cancel answer when the box has one, else its only button.
        for (const SButton& b : buttons) {
            if (b.answer == IDCANCEL || b.answer == IDNO)
                return b.answer;
        }
        return buttons.front().answer;
    }

    bool PickColor(CWnd* owner, COLORREF& colour, std::span<COLORREF> customColours) override
    {
        // Bounded by both sides, so a short or empty span is never overrun.
        const int count = std::min(static_cast<int>(customColours.size()), QColorDialog::customCount());
        for (int i = 0; i < count; ++i)
            QColorDialog::setCustomColor(i, ToQColor(customColours[static_cast<size_t>(i)]));
        const QColor chosen = QColorDialog::getColor(ToQColor(colour), WidgetOf(owner));
        // Copied back before the cancel check, so custom colours edited in the picker are kept
        // even when no colour is chosen.
        for (int i = 0; i < count; ++i)
            customColours[static_cast<size_t>(i)] = FromQColor(QColorDialog::customColor(i));
        // Qt returns an invalid colour on cancel; the caller's colour is then left untouched.
        if (!chosen.isValid())
            return false;
        colour = FromQColor(chosen);
        return true;
    }

    int DoModal(QDialog& dialog) override { return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL; }
};

CQtUserDialogs& QtDialogs()
{
    // Built on first use, so it costs nothing while another implementation is in place.
    static CQtUserDialogs dialogs;
    return dialogs;
}

IUserDialogs* g_pDialogs = nullptr;   // user-interface thread only

}  // namespace

IUserDialogs& GetUserDialogs()
{
    return g_pDialogs != nullptr ? *g_pDialogs : QtDialogs();
}

void SetUserDialogs(IUserDialogs* dialogs)
{
    g_pDialogs = dialogs;
}
