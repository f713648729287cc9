/*
 * Fills a tabbed panel with property pages and builds the item pages that go into it. MakePage is
 * static and hands a finished page to its caller; AddPropertyPage then takes a page as a raw
 * pointer, adds it as a tab and widens the recorded largest size. Showing the sheet turns that
 * size into its minimum size. ResetPage is the way out for all pages, and the destructor runs it
 * too.
 */
#include "app/KzoItemPropertySheet.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/KzoItemObject.h"
#include "app/KzoItemPinConfigPage.h"
#include "app/KzoItemPropertyPage.h"
#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoPinPropertyPage.h"
#include "kzo/model/KzoItem.h"

namespace App {

namespace {

// The general item page that holds the item's pin configuration.
std::unique_ptr<KzoItemPropertyPageBase> PinConfigurationPage(CKzoItemObject& object)
{
    // A plain base page serves as host: it is entered in the object's page list, while the pin
    // page inside it is its child and gets the object by SetItemObject.
    auto pPage = std::make_unique<KzoItemPropertyPageBase>();
    pPage->SetDisplayLocation(kGeneralPage);
    pPage->SetPagePtr(&object);
    auto* const pLayout = new QVBoxLayout(pPage.get());
    pLayout->setContentsMargins(0, 0, 0, 0);
    auto* const pPins = new KzoItemPinConfigPage(pPage.get());
    pPins->SetItemObject(&object);
    pLayout->addWidget(pPins);
    // Counted after the pin page has its object. Two inputs and no outputs give true; two empty
    // lists give false.
    pPage->SetHasProperties(pPins->Inputs().pList->count() + pPins->Outputs().pList->count() > 0);
    return pPage;
}

}  // namespace

KzoItemPropertySheet::KzoItemPropertySheet(QWidget* pParent) : QWidget(pParent), CTWin(this)
{
    setObjectName(QStringLiteral("KzoItemPropertySheet"));
    auto* const pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(2, 2, 2, 2);
    m_pFrame = new QGroupBox(QStringLiteral("Property Sheet"), this);
    auto* const pFrameLayout = new QVBoxLayout(m_pFrame);
    m_pTabs = new QTabWidget(m_pFrame);
    m_pTabs->setObjectName(QStringLiteral("PropertyTabs"));
    pFrameLayout->addWidget(m_pTabs, 1);
    auto* const pButtons = new QHBoxLayout;
    pButtons->addStretch(1);
    auto* const pOK = new QPushButton(QStringLiteral("OK"), m_pFrame);
    auto* const pCancel = new QPushButton(QStringLiteral("Cancel"), m_pFrame);
    m_pApply = new QPushButton(QStringLiteral("Apply"), m_pFrame);
    for (QPushButton* pButton : {pOK, pCancel, m_pApply}) {
        // The object name equals the caption, so a button can be found by its text, such as
        // "Apply".
        pButton->setObjectName(pButton->text());
        pButtons->addWidget(pButton);
    }
    pFrameLayout->addLayout(pButtons);
    pLayout->addWidget(m_pFrame, 1);
    QObject::connect(m_pApply, &QPushButton::clicked, this, [this] { RaisePropertyChangedEvent(); });
}

// Runs while the tab widget still exists: QWidget's own destructor deletes the child widgets only
// after this body, so item pages are disposed first.
KzoItemPropertySheet::~KzoItemPropertySheet() { ResetPage(); }

void KzoItemPropertySheet::AddPropertyPage(QWidget* pPage, bool bSelect)
{
    if (pPage == nullptr)
        return;
    // Read before the page is added, so it is the index the page will get: the first untitled page
    // becomes " Tab Page 0".
    const int nIndex = m_pTabs->count();
    QString caption = pPage->windowTitle();
    if (caption.isEmpty())
        caption = QStringLiteral(" Tab Page %1").arg(nIndex);
    // Takes the larger value per dimension: a hint of 200 x 150 with a minimum of 240 x 110 counts
    // as 240 x 150. The recorded largest size grows the same way, so its width and height may come
    // from different pages.
    const QSize size = pPage->sizeHint().expandedTo(pPage->minimumSize());
    m_largest = m_largest.expandedTo(size);
    m_pTabs->addTab(pPage, caption);
    if (bSelect)
        m_pTabs->setCurrentIndex(nIndex);
}

void KzoItemPropertySheet::ResetPage()
{
    // Removing a tab shifts the rest down, so index 0 is the next page until none is left.
    // removeTab does not delete the widget, hence the delete below.
    while (m_pTabs->count() > 0) {
        QWidget* const pPage = m_pTabs->widget(0);
        m_pTabs->removeTab(0);
        if (auto* const pItemPage = dynamic_cast<KzoItemPropertyPageBase*>(pPage))
            pItemPage->Dispose();
        pPage->hide();
        pPage->setParent(nullptr);
        delete pPage;   // the sheet owned it since AddPropertyPage
    }
    // Without this the next set of pages would be sized by the old ones.
    m_largest = QSize(0, 0);
}

QWidget* KzoItemPropertySheet::GetCurrentPage() const { return m_pTabs->currentWidget(); }

QWidget* KzoItemPropertySheet::get_PropertyPage(int nIndex) const
{
    // A negative index also gives null.
    return nIndex >= 0 && nIndex < m_pTabs->count() ? m_pTabs->widget(nIndex) : nullptr;
}

int KzoItemPropertySheet::PageCount() const { return m_pTabs->count(); }

// A largest page of 400 x 900 gives 425 x 1000, cut to 425 x 800; a sheet without pages gets 25 x
// 100.
void KzoItemPropertySheet::ReAdjustSize() { setMinimumSize(SheetSize().boundedTo(QSize(600, 800))); }

void KzoItemPropertySheet::RaisePropertyChangedEvent()
{
    // Calling an empty std::function would throw, so a sheet without a handler ignores Apply.
    if (m_onPropertyChanged)
        m_onPropertyChanged();
}

void KzoItemPropertySheet::showEvent(QShowEvent* pEvent)
{
    // Pages added while the sheet is visible do not change its minimum size until the next show or
    // an explicit ReAdjustSize.
    ReAdjustSize();
    QWidget::showEvent(pEvent);
}

std::unique_ptr<KzoItemPropertyPageBase> KzoItemPropertySheet::MakePage(EItemPageClass ePage, CKzoItemObject& object,
                                                                        int nLocation)
{
    switch (ePage) {
    case EItemPageClass::ItemPage:
        break;
    case EItemPageClass::PinConfigurationPage:
        // The place is not passed on: this page takes kGeneralPage whatever nLocation says.
        return PinConfigurationPage(object);
    case EItemPageClass::PinPropertyGroup: {
        auto pGroup = std::make_unique<KzoPinPropertyPageGroup>(nLocation);
        pGroup->CreatePropetyPage(&object);
        return pGroup;
    }
    case EItemPageClass::ADCPage:
    case EItemPageClass::CompositePage:
    case EItemPageClass::LabviewPage:
    case EItemPageClass::ActivatePage:
    case EItemPageClass::ConditionPage:
        // The kind's own page; a kind whose page is not registered shows the generated one.
        if (const CKzoItem* const pItem = object.GetItem())
            if (std::unique_ptr<KzoItemPropertyPageBase> pPage =
                    KzoItemPropertyPage::GetDashBoardPage(&object, pItem->GetType(), nLocation))
                return pPage;
        // Reached when the object has no item or its kind gives no page; both end at the generated
        // page below.
        break;
    }
    auto pPage = std::make_unique<KzoItemPropertyPage>(nLocation);
    pPage->CreatePropetyPage(&object);
    return pPage;
}

}  // namespace App
