/*
 * Wraps the shared model editor form for one procedure space and adds a tool bar whose button
 * hands the form back to the main form. SetFloating keeps the flag and the tool bar's visibility
 * in step. A click on the button goes out through the main form's callbacks, and OnAttached then
 * clears the floating state. Saving works on the diagram the base form holds and change notices go
 * to the main form; each is skipped when its partner is absent.
 */
#include "app/ProcSpaceForm.h"

#include <QIcon>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/KzoModelDiagram.h"
#include "app/MainFormCallbacks.h"
#include "app/ProcedureSpacePropertyPage.h"
#include "qmvfileformat/LoadString.h"

namespace App {

ProcSpaceForm::ProcSpaceForm(const QString& caption, QWidget* pParent)
    : KzoModelEditorForm(caption, CKzoModelDiagram::kProcedureSpace, pParent)
{
    setObjectName(QStringLiteral("ProcSpaceForm"));
    // Above the diagram, shown only while the form floats.
    m_pToolBar = new QToolBar(this);
    m_pToolBar->setObjectName(QStringLiteral("FloatingToolBar"));
    m_pAttach = new QToolButton(m_pToolBar);
    m_pAttach->setObjectName(QStringLiteral("AttachToMainWindow"));
    m_pAttach->setText(QStringLiteral("Attach to Main window"));
    m_pAttach->setIcon(QIcon::fromTheme(QStringLiteral("go-home"), style()->standardIcon(QStyle::SP_TitleBarNormalButton)));
    m_pAttach->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_pAttach->setToolTip(QString::fromStdWString(CLoadString(kAttachToolTipId).GetResourceString()));
    m_pToolBar->addWidget(m_pAttach);
    QObject::connect(m_pAttach, &QToolButton::clicked, this, [this] { OnAttachToParentWindowClick(); });
    // The panel is looked up by its object name, so renaming it would leave the tool bar a child
    // of the form outside the layout.
    if (QWidget* const pPanel = findChild<QWidget*>(QStringLiteral("BackgroundPanel"))) {
        if (auto* const pLayout = qobject_cast<QVBoxLayout*>(pPanel->layout()))
            pLayout->insertWidget(0, m_pToolBar);
    }
    // Hidden explicitly, because Qt would otherwise show the child together with the form.
    // SetFloating is what brings it up.
    m_pToolBar->setVisible(false);
}

void ProcSpaceForm::SetFloating(bool bFloating)
{
    m_bFloating = bFloating;
    m_pToolBar->setVisible(bFloating);
}

void ProcSpaceForm::OnAttached() { SetFloating(false); }

std::unique_ptr<KzoModelPropertyPage> ProcSpaceForm::CreateModelPropertyPage()
{
    return std::make_unique<ProcedureSpacePropertyPage>();
}

bool ProcSpaceForm::SaveAsProcedureSpace()
{
    CKzoModelDiagram* const pModel = GetModelDiagram();
    if (pModel == nullptr)
        return false;
    // The space's name serves as the suggested file name: a space called Scan is offered as
    // Scan.ihl.
    const std::wstring strPath = AskSavePath(pModel->GetSpaceName() + L".ihl");
    // An empty path means that no file was chosen, and the test keeps WriteSingleModel from being
    // called with it.
    return !strPath.empty() && WriteSingleModel(*pModel, strPath);
}

void ProcSpaceForm::OnAttachToParentWindowClick()
{
    // The floating flag is not touched here; it changes in OnAttached, so a click without a main
    // form leaves the form floating with its button still shown.
    if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
        pMain->AttachEditorForm(*this);
}

void ProcSpaceForm::NotifyProcedureChanged(int nChange)
{
    if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
        pMain->OnProcedureSpaceFormChanged(*this, nChange);
}

bool ProcSpaceForm::OnCloseOutsideTabs()
{
    hide();
    // A form without a diagram is still hidden; there is just no open mark to clear.
    if (CKzoModelDiagram* const pModel = GetModelDiagram())
        pModel->SetOpen(false);
    return false;
}

}  // namespace App
