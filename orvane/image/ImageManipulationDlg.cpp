/*
 * Hosts the colour dialog and the transform dialog as pages of one window, with a tree that picks
 * the page and a shared row of buttons. Contrast and owner have to be set before OnInitDialog,
 * which builds the pages and hands them over; colour information set later is still passed on.
 * SelectPage records the current page in m_nSelected, and Apply to All, Undo and OK act on the
 * page recorded there.
 */
#include "orvane/image/ImageManipulationDlg.h"

#include <QPushButton>
#include <QTreeWidget>

#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/Help.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/image/ImageColorDlg.h"
#include "orvane/image/ImageManipulationRules.h"
#include "orvane/image/ImageTransformDlg.h"
#include "qmvfileformat/LoadString.h"

namespace imagemanipulationdlg {

constexpr QSize kSize(600, 400);
constexpr QRect kPlaceRect(160, 10, 430, 340);

}  // namespace imagemanipulationdlg

CImageManipulationDlg::CImageManipulationDlg(QWidget* parent) : QDialog(parent), CTWin(this)
{
    using namespace imagemanipulationdlg;
    setWindowTitle(QStringLiteral("Image Colors"));
    resize(kSize);
    m_pTree = new QTreeWidget(this);
    m_pTree->setHeaderHidden(true);
    m_pTree->setGeometry(10, 10, 140, 340);
    SetControlId(m_pTree, kTreeId);
    m_pPlace = new QWidget(this);
    m_pPlace->setGeometry(kPlaceRect);
    SetControlId(m_pPlace, kPlaceId);
    // Stays hidden: it only marks the place whose geometry OnInitDialog gives to both pages.
    m_pPlace->hide();

    const auto button = [this](const char* text, int id, int x) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setGeometry(x, kSize.height() - 38, 90, 28);
        SetControlId(b, id);
        return b;
    };
    m_pOk = button("OK", IDOK, 120);
    m_pClose = button("Close", kCloseId, 215);
    m_pApplyToAll = button("Apply to All", kApplyToAllId, 310);
    m_pUndo = button("Undo", kUndoId, 405);
    m_pHelp = button("Help", 0, 500);
    connect(m_pOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_pClose, &QPushButton::clicked, this, [this] { reject(); });
    connect(m_pApplyToAll, &QPushButton::clicked, this, [this] { OnApplyToAll(); });
    connect(m_pUndo, &QPushButton::clicked, this, [this] { OnUndo(); });
    connect(m_pHelp, &QPushButton::clicked, this, [this] { OnHelp(); });
}

CImageManipulationDlg::~CImageManipulationDlg()
{
    imagemanip::DisconnectChildren(*this);
}

QPushButton* CImageManipulationDlg::GetButton(int id) const
{
    // Help, made with id 0, is not among the buttons searched.
    for (QPushButton* b : {m_pOk, m_pClose, m_pApplyToAll, m_pUndo})
        if (b->property("controlId").toInt() == id)
            return b;
    return nullptr;
}

void CImageManipulationDlg::SetColorInfo(const SColorInfo& info)
{
    m_colorInfo = info;
    // Before initialisation there is no page yet; OnInitDialog then hands over the stored copy.
    if (m_pColorDlg != nullptr)
        m_pColorDlg->SetColorInfo(info);
}

void CImageManipulationDlg::showEvent(QShowEvent* event)
{
    OnInitDialog();
    QDialog::showEvent(event);
}

BOOL CImageManipulationDlg::OnInitDialog()
{
    // showEvent calls this at each showing, and the flag keeps the pages from being built twice.
    if (m_bInitialised)
        return TRUE;
    m_bInitialised = true;
    const auto embed = [this](QDialog* dialog) {
        // Drops the window flag of a QDialog, so that it is drawn inside this dialog instead of as
        // a window of its own.
        dialog->setWindowFlags(Qt::Widget);
        dialog->setGeometry(m_pPlace->geometry());
        dialog->hide();
    };
    m_pColorDlg = new CImageColorDlg(this);
    // The values go in before the page's own OnInitDialog, which takes the undo copy from them.
    m_pColorDlg->SetColorInfo(m_colorInfo);
    m_pColorDlg->SetOwner(m_pOwner, m_nOwnerKind);
    embed(m_pColorDlg);
    m_pTransformDlg = new CImageTransformDlg(this);
    m_pTransformDlg->SetContrast(m_contrast);
    m_pTransformDlg->SetOwner(m_pOwner, CImageTransformDlg::kOwnerImageFrame);
    embed(m_pTransformDlg);
    const bool made = m_pColorDlg->OnInitDialog() != FALSE && m_pTransformDlg->OnInitDialog() != FALSE;
    if (!made) {
        GetUserDialogs().MessageBox(this, CLoadString(kCannotCreateStringId).GetResourceString(), L"",
                                    MB_OK | MB_ICONERROR);
        return FALSE;
    }
    m_pTree->clear();
    m_pTree->addTopLevelItem(new QTreeWidgetItem(QStringList(QStringLiteral("Color Range"))));
    m_pTree->addTopLevelItem(new QTreeWidgetItem(QStringList(QStringLiteral("Transformation"))));
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (item != nullptr)
            SelectPage(m_pTree->indexOfTopLevelItem(item));
    });
    m_pTree->setCurrentItem(m_pTree->topLevelItem(kColorRange));
    // The signal from setCurrentItem may have selected the page already; a second run ends in the
    // same state.
    SelectPage(kColorRange);
    return TRUE;
}

void CImageManipulationDlg::SelectPage(int page)
{
    if (page != kColorRange && page != kTransformation)
        return;
    // Set before the tree is touched, because setCurrentItem raises the signal that calls
    // SelectPage again. That inner call finds the item already current, so the recursion ends
    // there.
    m_nSelected = page;
    if (m_pTree->currentItem() != m_pTree->topLevelItem(page))
        m_pTree->setCurrentItem(m_pTree->topLevelItem(page));
    if (m_pColorDlg != nullptr)
        m_pColorDlg->setVisible(page == kColorRange);
    if (m_pTransformDlg != nullptr)
        m_pTransformDlg->setVisible(page == kTransformation);
    // The transform dialog applies every change at once: there is nothing to undo.
    m_pUndo->setEnabled(page == kColorRange);
}

void CImageManipulationDlg::OnApplyToAll()
{
    const bool applied = m_nSelected == kColorRange
                             ? m_pColorDlg != nullptr && m_pColorDlg->UpdateParams(2) != 0
                             : m_pTransformDlg != nullptr && m_pTransformDlg->UpdateParams(2) != 0;
    if (!applied)
        SelectPage(m_nSelected);
}

void CImageManipulationDlg::OnUndo()
{
    // Tested here too, since the method is public and can be called without the button that
    // SelectPage disables.
    if (m_nSelected == kColorRange && m_pColorDlg != nullptr)
        m_pColorDlg->UndoChanges();
}

void CImageManipulationDlg::OnHelp()
{
    // The analysis program's help file (its name is text 16563).
    OpenHelp(this, EHelpFile::Analysis, 0);
}

void CImageManipulationDlg::accept()
{
    if (m_nSelected == kTransformation) {
        if (m_pTransformDlg == nullptr || m_pTransformDlg->UpdateParams(1) == 0)
            return;
        // Copied back only once the page has accepted its fields, so after Close GetContrast still
        // returns the contrast handed in.
        m_contrast = m_pTransformDlg->GetContrast();
    } else if (m_pColorDlg != nullptr && m_pColorDlg->UpdateParams(0) == 0) {
        // Flag 0 checks the fields without applying them to the owner; a refusal keeps the dialog
        // open.
        return;
    }
    QDialog::accept();
}
