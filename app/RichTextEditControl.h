#pragma once
// The text control of a parameter shown as rich text. Its listeners hear every change and,
// separately, Enter. A link in the text opens only when it is a web or mail address and the user
// agrees to open what it names: the text comes from experiment files, and a link to a program
// or a local file must not start anything. User-interface thread only.

#include <functional>
#include <string>
#include <utility>

#include <QTextEdit>
#include <QUrl>

#include "app/HandlerList.h"
#include "zam/TWin.h"

namespace App {

class RichTextEditControl : public QTextEdit, public CTWin {
public:
    explicit RichTextEditControl(QWidget* pParent = nullptr);

    // Shows the text without telling the listeners.
    void SetText(const std::wstring& strText);
    std::wstring GetText() const;
    // The line of the last character plus one: what an item with a line limit counts.
    int GetLineCount() const;

    // Only http, https and mailto links are ever offered.
    static bool IsOfferedLink(const QUrl& url);
    // The link under the point of the viewport, empty when there is none or it is not offered.
    QUrl LinkAt(const QPoint& point) const;
    // Asks the user, then opens; false when the link is not offered or the user declines.
    bool OpenLink(const QUrl& url);
    // What opens a confirmed link (the desktop's handler unless replaced).
    void SetLinkOpener(std::function<void(const QUrl&)> opener) { m_opener = std::move(opener); }

    // --- TextChangedEvent: the new text; bEnter for the Enter key ---
    using TextChangedHandler = std::function<void(RichTextEditControl&, const std::wstring&, bool bEnter)>;
    int AddTextChangedHandler(TextChangedHandler handler) { return m_handlers.Add(std::move(handler)); }
    void RemoveTextChangedHandler(int nKey) { m_handlers.Remove(nKey); }

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;

private:
    void Raise(const std::wstring& strText, bool bEnter);

    bool m_bSetting = false;   // SetText is filling the control
    std::function<void(const QUrl&)> m_opener;
    CHandlerList<RichTextEditControl&, const std::wstring&, bool> m_handlers;
};

}  // namespace App
