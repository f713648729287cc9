/*
 * Shows the workspace file name and the description of one diagram, and writes edits of the
 * description back to that diagram. Pages enter a shared list when built and leave it when
 * destroyed, and a file-name change is sent through that list to each of them. Clicks on
 * description links are watched by an event filter, which stops those the text control does not
 * offer and explains the refusal.
 */
#include "app/KzoModelPropertyPage.h"

#include <algorithm>
#include <vector>

#include <QDesktopServices>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

#include "app/KzoModelDiagram.h"
#include "app/MainFormCallbacks.h"
#include "app/MainFormMessages.h"
#include "app/RichTextEditControl.h"
#include "orvane/foundation/UserDialogs.h"

namespace App {

namespace {

// The live pages, for the file-name event; user-interface thread only.
std::vector<KzoModelPropertyPage*>& LivePages()
{
    static std::vector<KzoModelPropertyPage*> pages;
    return pages;
}

std::wstring CurrentFileName()
{
    const IMainFormCallbacks* const pMain = GetMainFormCallbacks();
    return pMain != nullptr ? pMain->GetIHLFileName() : std::wstring();
}

}  // namespace

KzoModelPropertyPage::KzoModelPropertyPage(QWidget* pParent) : QWidget(pParent), CTWin(this)
{
    setObjectName(QStringLiteral("KzoModelPropertyPage"));
    setWindowTitle(QStringLiteral("Properties"));
    m_pColumn = new QVBoxLayout(this);
    m_pProperties = new QGroupBox(QStringLiteral("Properties"), this);
    auto* const pForm = new QFormLayout(m_pProperties);
    m_pFileName = new QLineEdit(m_pProperties);
    m_pFileName->setObjectName(QStringLiteral("WorkSpace Filename"));
    m_pFileName->setReadOnly(true);
    pForm->addRow(QStringLiteral("WorkSpace Filename"), m_pFileName);
    m_pDescription = new RichTextEditControl(m_pProperties);
    m_pDescription->setObjectName(QStringLiteral("Description"));
    m_pDescription->setMinimumHeight(80);
    pForm->addRow(QStringLiteral("Description"), m_pDescription);
    m_pColumn->addWidget(m_pProperties);
    m_pColumn->addStretch(1);
    // Until SetDiagram has supplied a diagram, typed text stays in the control alone.
    m_pDescription->AddTextChangedHandler([this](RichTextEditControl&, const std::wstring& strText, bool) {
        if (m_pDiagram)
            m_pDiagram->SetDescription(strText);
    });
    // A click on a link the control does not offer is refused in words, not in silence.
    m_pDescription->viewport()->installEventFilter(this);
    // The page joins the list only once its file-name field exists, because a notification writes
    // straight into that field.
    LivePages().push_back(this);
    OnFileNameChanged(CurrentFileName());
}

KzoModelPropertyPage::~KzoModelPropertyPage()
{
    // Without this removal, the next file-name change would call into a destroyed page.
    auto& pages = LivePages();
    pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
}

void KzoModelPropertyPage::SetDiagram(CKzoModelDiagram* pDiagram, KzoModelEditorForm* pForm)
{
    // The new diagram is stored before the text is replaced. Should the control report that
    // replacement as a change, the handler then writes the description to the diagram it came
    // from, not over the previous one's.
    m_pDiagram = CTRefPtr<CKzoModelDiagram>(pDiagram);
    m_pForm = pForm;
    m_pDescription->SetText(pDiagram != nullptr ? pDiagram->GetDescription() : std::wstring());
    OnFileNameChanged(CurrentFileName());
}

std::wstring KzoModelPropertyPage::get_Description() const { return m_pDescription->GetText(); }

void KzoModelPropertyPage::set_Description(const std::wstring& strText)
{
    // The diagram is set directly as well, so it receives the text whether or not the control
    // reports a change made by code.
    m_pDescription->SetText(strText);
    if (m_pDiagram)
        m_pDiagram->SetDescription(strText);
}

void KzoModelPropertyPage::NotifyFileNameChanged(const std::wstring& strFileName)
{
    for (KzoModelPropertyPage* pPage : LivePages())
        pPage->OnFileNameChanged(strFileName);
}

void KzoModelPropertyPage::OnFileNameChanged(const std::wstring& strFileName)
{
    // An empty name means that no file is known yet, and the field then shows kUntitled.
    m_pFileName->setText(QString::fromStdWString(strFileName.empty() ? std::wstring(kUntitled) : strFileName));
}

bool KzoModelPropertyPage::OpenDescriptionLink(const QUrl& url)
{
    if (!RichTextEditControl::IsOfferedLink(url)) {
        // The address is shown through toDisplayString, which leaves out any password it contains.
        GetUserDialogs().MessageBox(this,
                                    L"The link \"" + url.toDisplayString().toStdWString() +
                                        L"\" is not opened: only web and mail addresses open.",
                                    kAppCaption, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return m_pDescription->OpenLink(url);
}

bool KzoModelPropertyPage::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // Mouse events over the text arrive at the viewport, and anchorAt expects viewport
    // coordinates, so the event's position can be used as it is.
    if (pWatched == m_pDescription->viewport() && pEvent->type() == QEvent::MouseButtonRelease) {
        const auto* const pMouse = static_cast<QMouseEvent*>(pEvent);
        const QString anchor = m_pDescription->anchorAt(pMouse->position().toPoint());
        // Just the refused links are taken here, and returning true keeps the click from the
        // control. An offered link falls through to the control's own handling.
        if (!anchor.isEmpty() && !RichTextEditControl::IsOfferedLink(QUrl(anchor))) {
            OpenDescriptionLink(QUrl(anchor));
            return true;
        }
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void KzoModelPropertyPage::Validate()
{
    if (m_pDiagram && !m_pDiagram->GetChildItemList().empty())
        m_pDiagram->ValidateModelThreadFn();
}

}  // namespace App
