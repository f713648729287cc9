/*
 * Edits the procedure-space settings of one diagram and writes each user change straight into it,
 * with no apply step. SetDiagram fills the widgets from the diagram, and the edit handlers carry
 * changes back, then call Tell so that the surrounding form can pass them on. The list of types
 * belongs to the shared execution manager, so a type added here outlives the page's binding to a
 * diagram. m_bFilling separates the page's own filling from the user's edits, and the handlers
 * ignore values that change nothing.
 */
#include "app/ProcedureSpacePropertyPage.h"

#include <algorithm>
#include <list>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/KzoModelDiagram.h"
#include "app/MainFormMessages.h"
#include "app/ProcSpaceForm.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Text.h"
#include "yod/ExecutionManager.h"

namespace App {

namespace {

// Asks the execution manager anew on each call, so a type registered a moment ago is already in
// the result.
std::list<std::wstring> ProcedureTypes()
{
    std::list<std::wstring> types;
    IExecutionManager::GetInstance()->GetProcedureTypeList(types);
    return types;
}

// Compares without regard to ASCII case: with "Batch" in the list, "BATCH" counts as present.
bool HasType(const std::list<std::wstring>& types, const std::wstring& strType)
{
    return std::any_of(types.begin(), types.end(),
                       [&](const std::wstring& type) { return platform::EqualsNoCaseAscii(type, strType); });
}

}  // namespace

ProcedureSpacePropertyPage::ProcedureSpacePropertyPage(QWidget* pParent) : KzoModelPropertyPage(pParent)
{
    setObjectName(QStringLiteral("ProcedureSpacePropertyPage"));
    setWindowTitle(QStringLiteral("Procedure Space"));
    QVBoxLayout* const pColumn = Column();
    auto* const pGroup = new QGroupBox(QStringLiteral("Procedure Space"), this);
    auto* const pForm = new QFormLayout(pGroup);
    m_pName = new QLineEdit(pGroup);
    m_pName->setObjectName(QStringLiteral("Procedure Name"));
    pForm->addRow(QStringLiteral("Procedure Name"), m_pName);
    auto* const pTypeRow = new QHBoxLayout;
    m_pType = new QComboBox(pGroup);
    m_pType->setObjectName(QStringLiteral("Procedure Type"));
    m_pNewTypeText = new QLineEdit(pGroup);
    m_pNewTypeText->setObjectName(QStringLiteral("New Procedure Type"));
    m_pNewTypeText->setToolTip(QString::fromWCharArray(kNewTypeTip));
    m_pNewTypeText->hide();
    m_pNewType = new QToolButton(pGroup);
    m_pNewType->setObjectName(QStringLiteral("NewProcedureType"));
    m_pNewType->setIcon(QIcon::fromTheme(QStringLiteral("list-add"), style()->standardIcon(QStyle::SP_FileDialogNewFolder)));
    m_pNewType->setToolTip(QStringLiteral("New procedure type"));
    pTypeRow->addWidget(m_pType, 1);
    pTypeRow->addWidget(m_pNewTypeText, 1);
    pTypeRow->addWidget(m_pNewType);
    pForm->addRow(QStringLiteral("Procedure Type"), pTypeRow);
    m_pCompile = new QCheckBox(QStringLiteral("Compile on Initialize"), pGroup);
    m_pCompile->setObjectName(QStringLiteral("Compile on Initialize"));
    pForm->addRow(QString(), m_pCompile);
    m_pValidate = new QPushButton(QStringLiteral("Validate"), pGroup);
    m_pValidate->setObjectName(QStringLiteral("Validate"));
    pForm->addRow(QString(), m_pValidate);
    pColumn->insertWidget(0, pGroup);

    // textEdited reports typing but not setText, so filling the name in SetDiagram does not come
    // back as a rename.
    QObject::connect(m_pName, &QLineEdit::textEdited, this, [this](const QString& text) { OnNameEdited(text.toStdWString()); });
    // Only a choice of the user's: the list being filled tells nothing.
    QObject::connect(m_pType, &QComboBox::activated, this,
                     [this](int nIndex) { OnTypeChosen(m_pType->itemText(nIndex).toStdWString()); });
    QObject::connect(m_pNewType, &QToolButton::clicked, this, [this] { SetNewTypeMode(!m_bNewTypeMode); });
    QObject::connect(m_pNewTypeText, &QLineEdit::returnPressed, this, [this] { OnNewTypeEntered(); });
    // toggled also fires for setChecked, unlike the signals used for the name and the type, so the
    // filling flag is needed to keep SetDiagram from writing back.
    QObject::connect(m_pCompile, &QCheckBox::toggled, this, [this](bool bOn) {
        if (!m_bFilling && GetDiagram() != nullptr)
            GetDiagram()->SetCompileOnInitialize(bOn);
    });
    QObject::connect(m_pValidate, &QPushButton::clicked, this, [this] { Validate(); });
    // Lets eventFilter see the field's keys before the field does; Escape handling depends on it.
    m_pNewTypeText->installEventFilter(this);
}

void ProcedureSpacePropertyPage::SetDiagram(CKzoModelDiagram* pDiagram, KzoModelEditorForm* pForm)
{
    KzoModelPropertyPage::SetDiagram(pDiagram, pForm);
    if (pDiagram == nullptr)
        return;
    m_bFilling = true;
    m_pName->setText(QString::fromStdWString(pDiagram->GetSpaceName()));
    m_pCompile->setChecked(pDiagram->GetCompileOnInitialize());
    // A diagram may carry a type the manager does not know. It is registered before ReloadTypes
    // runs, because the drop-down is not editable and can select only a type that is in its list.
    const std::wstring& strType = pDiagram->GetProcedureType();
    if (!strType.empty() && !HasType(ProcedureTypes(), strType))
        IExecutionManager::GetInstance()->AddNewProcedureType(strType);
    m_bFilling = false;
    ReloadTypes();
}

// Rebuilds the drop-down and selects the diagram's type. The filling flag is a plain bool, not a
// count, and is false on return, so a caller cannot keep its own filling phase open across this
// call.
void ProcedureSpacePropertyPage::ReloadTypes()
{
    m_bFilling = true;
    m_pType->clear();
    for (const std::wstring& strType : ProcedureTypes())
        m_pType->addItem(QString::fromStdWString(strType));
    if (GetDiagram() != nullptr)
        m_pType->setCurrentText(QString::fromStdWString(GetDiagram()->GetProcedureType()));
    m_bFilling = false;
}

// Without a forbidden character find_first_of gives npos and the whole text stays. "Load/Save"
// becomes "Load"; ":Load" becomes an empty name.
std::wstring ProcedureSpacePropertyPage::CutProcedureName(const std::wstring& strText)
{
    return strText.substr(0, strText.find_first_of(L"\\/:*?\"<>|"));
}

// Does nothing when the page has no editor form or one of another kind, as the cast then gives
// null.
void ProcedureSpacePropertyPage::Tell(int nChange)
{
    if (auto* const pForm = dynamic_cast<ProcSpaceForm*>(GetEditorForm()))
        pForm->NotifyProcedureChanged(nChange);
}

void ProcedureSpacePropertyPage::OnNameEdited(const std::wstring& strText)
{
    CKzoModelDiagram* const pDiagram = GetDiagram();
    const std::wstring strName = CutProcedureName(strText);
    // Compares the cut name, not the typed text: adding ":" to "Pump" still gives "Pump" and
    // raises no rename.
    if (pDiagram == nullptr || strName == pDiagram->GetSpaceName())
        return;
    pDiagram->SetTitle(strName);
    // A rename drops the compiled mark; the diagram already has its new name when the forms hear
    // of it below.
    pDiagram->SetProceduresCompiled(false);
    if (GetEditorForm() != nullptr)
        GetEditorForm()->SetNewFileName(strName);
    Tell(2);
}

// activated also fires when the current entry is picked again; the comparison keeps that from
// being told as a change.
void ProcedureSpacePropertyPage::OnTypeChosen(const std::wstring& strType)
{
    CKzoModelDiagram* const pDiagram = GetDiagram();
    if (pDiagram == nullptr || m_bFilling || strType == pDiagram->GetProcedureType())
        return;
    pDiagram->SetProcedureType(strType);
    Tell(3);
}

// Entering the mode empties the field, so text left from an abandoned entry does not return.
void ProcedureSpacePropertyPage::SetNewTypeMode(bool bOn)
{
    m_bNewTypeMode = bOn;
    m_pType->setVisible(!bOn);
    m_pNewTypeText->setVisible(bOn);
    if (bOn) {
        m_pNewTypeText->clear();
        m_pNewTypeText->setFocus();
    }
}

void ProcedureSpacePropertyPage::OnNewTypeEntered()
{
    const std::wstring strType = m_pNewTypeText->text().trimmed().toStdWString();
    // Blank input leaves the mode on, so the user can go on typing.
    if (strType.empty())
        return;
    if (HasType(ProcedureTypes(), strType)) {
        GetUserDialogs().MessageBox(this, L"The Procedure Type \"" + strType + L"\" already exists.", kAppCaption,
                                    MB_OK | MB_ICONEXCLAMATION);
        m_pNewTypeText->setFocus();
        return;
    }
    // Registration comes before ReloadTypes, which reads the manager's list and could not select
    // the new type otherwise. The diagram gets its type first for the same reason, and the form is
    // told last, when both agree.
    IExecutionManager::GetInstance()->AddNewProcedureType(strType);
    m_pNewTypeText->clear();
    SetNewTypeMode(false);
    if (CKzoModelDiagram* const pDiagram = GetDiagram()) {
        pDiagram->SetProcedureType(strType);
        ReloadTypes();
        Tell(3);
    }
}

void ProcedureSpacePropertyPage::DisableValidateButton() { m_pValidate->setEnabled(false); }

bool ProcedureSpacePropertyPage::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    if (pWatched == m_pNewTypeText && pEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Escape) {
        // Returning true consumes Escape, so it reaches neither the field nor a parent that might
        // close on it.
        SetNewTypeMode(false);
        return true;
    }
    return KzoModelPropertyPage::eventFilter(pWatched, pEvent);
}

// Moving the pointer off the page abandons a new type while its field has the focus; the typed
// text is not registered.
void ProcedureSpacePropertyPage::leaveEvent(QEvent* pEvent)
{
    if (m_bNewTypeMode && m_pNewTypeText->hasFocus())
        SetNewTypeMode(false);
    KzoModelPropertyPage::leaveEvent(pEvent);
}

}  // namespace App
