/*
 * Shows one object of an item kind in a small editor, lets the user drag its pins and stores their
 * places in the pin descriptors. SetItemInfo must come before OnInitDialog, which builds the
 * editor window and the preview unless they exist. CreatePreview lays an invisible handle over
 * each visible pin; dragging one moves only the preview's pin, and the descriptors change when
 * OnUpdate copies the positions. ReleasePreview takes the handles' group and the object out of the
 * diagram again.
 */
#include "app/KzoItemPinPosCustomizeForm.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/KzoItemObject.h"
#include "app/KzoItemObjectTool.h"
#include "app/KzoItemPin.h"
#include "app/KzoItemPinObject.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoModelEditorForm.h"
#include "app/KzoModelEditorWnd.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/PaletteToolChoice.h"
#include "app/UncountedInstances.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "zam/TDCanvas.h"
#include "zam/TDGroupObject.h"
#include "zam/TDSelectionTool.h"

namespace App {

namespace {

// Null both for a pin of another class and for an item pin not yet bound; OnUpdate skips either.
const CKzoPin* KzoPinOf(const CTMBlockPin& pin)
{
    const auto* const pItemPin = dynamic_cast<const CKzoItemPin*>(&pin);
    return pItemPin != nullptr ? pItemPin->GetKzoPin() : nullptr;
}

}  // namespace

KzoItemPinPosCustomizeForm::KzoItemPinPosCustomizeForm(EEditorFormKind eEditor, QWidget* pParent)
    : CDialogBodyT<QDialog>(pParent), m_eEditor(eEditor)
{
    setObjectName(QStringLiteral("KzoItemPinPosCustomizeForm"));
    setWindowTitle(QStringLiteral("Customize Pin Position"));
    auto* const pLayout = new QVBoxLayout(this);
    m_pEditorPanel = new QWidget(this);
    m_pEditorPanel->setObjectName(QStringLiteral("EditorPanel"));
    m_pEditorPanel->setMinimumSize(320, 240);
    auto* const pPanelLayout = new QVBoxLayout(m_pEditorPanel);
    pPanelLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pEditorPanel, 1);
    auto* const pButtons = new QDialogButtonBox(this);
    m_pUpdate = pButtons->addButton(QStringLiteral("Update"), QDialogButtonBox::ApplyRole);
    m_pClose = pButtons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    pLayout->addWidget(pButtons);
    // Update leaves the dialog open, so it can be used again after more drags.
    QObject::connect(m_pUpdate, &QPushButton::clicked, this, [this] { OnUpdate(); });
    ConnectOkCancel(nullptr, m_pClose);
    resize(480, 400);
}

// Runs before QWidget's destructor deletes the panel and the editor window in it, so the preview
// leaves the diagram while the window still stands.
KzoItemPinPosCustomizeForm::~KzoItemPinPosCustomizeForm() { ReleasePreview(); }

void KzoItemPinPosCustomizeForm::SetItemInfo(CKzoItemInfo* pInfo, const std::wstring& strEntryName)
{
    m_pInfo.reset(pInfo);
    m_strEntryName = strEntryName;
}

BOOL KzoItemPinPosCustomizeForm::OnInitDialog()
{
    if (m_pEditorWnd == nullptr) {
        auto* const pWindow = new CKzoModelEditorWnd;
        pWindow->setObjectName(QStringLiteral("Model Editor"));
        pWindow->setWindowTitle(QStringLiteral("Model Editor"));
        m_pEditorPanel->layout()->addWidget(pWindow);
        pWindow->setGeometry(0, 0, KzoModelEditorForm::kEditorWidth, KzoModelEditorForm::kEditorHeight);
        // On failure m_pEditorWnd stays null and the dialog opens without a preview, so OnUpdate
        // returns at once.
        if (pWindow->Create(m_pEditorPanel) != 1 || pWindow->GetCanvas() == nullptr) {
            delete pWindow;
            return TRUE;
        }
        m_pEditorWnd = pWindow;
    }
    if (!m_pPreview)
        CreatePreview();
    return TRUE;
}

bool KzoItemPinPosCustomizeForm::CreatePreview()
{
    CTDCanvas* const pCanvas = m_pEditorWnd != nullptr ? m_pEditorWnd->GetCanvas() : nullptr;
    auto* const pDiagram = pCanvas != nullptr ? dynamic_cast<CKzoModelDiagram*>(pCanvas->GetDiagram()) : nullptr;
    if (pDiagram == nullptr || !m_pInfo)
        return false;
    // The tool of the entry's editor makes the object of the entry's kind.
    CTRefPtr<CKzoItemObjectTool> pTool = CreatePaletteTool(m_eEditor, m_pInfo.get(), m_strEntryName, nullptr, nullptr);
    if (!pTool)
        return false;
    pTool->SetCanvas(pCanvas);
    CTRefPtr<CKzoItemObject> pObject;
    {
        const CUncountedInstances uncounted;
        auto* const pMade = dynamic_cast<CKzoItemObject*>(pTool->CreateObject(nullptr));
        pObject = CTRefPtr<CKzoItemObject>(pMade);
    }
    if (!pObject)
        return false;
    pDiagram->GetBlockLayer().AppendChild(*pObject);
    // The pins must be laid out before the handles below read their positions.
    pObject->UpdatePinInfo();
    pObject->SetXY(kPreviewOrigin, kPreviewOrigin);
    const CTRectF rect = pObject->GetRect();
    // The margin is taken off the corner once but added to the size twice, so it shows on both
    // sides: with a width of 60 and a margin of 20 the diagram would be 100 wide.
    pDiagram->SetRect(CTRectF(rect.X - kMargin, rect.Y - kMargin, rect.Width + 2 * kMargin, rect.Height + 2 * kMargin));
    m_pPreview = pObject;

    // A handle over each pin, the inputs' shifted onto the block's left edge.
    m_pGroup = CTRefPtr<CTDGroupObject>(new CTDGroupObject);
    pDiagram->AppendChild(*m_pGroup);
    for (const bool bInput : {true, false})
        for (const auto& pPin : bInput ? pObject->GetInPin() : pObject->GetOutPin()) {
            if (!pPin->IsPinVisible())
                continue;
            const CTPointF& at = pPin->GetPosition();
            CTRefPtr<CKzoItemPinObject> pHandle(new CKzoItemPinObject);
            // Pin positions are relative to the block, hence the origin added. An input's handle
            // ends 1 unit right of its pin; UpdatePinFromPosition adds 9 to get back, which fits
            // only while kHandleSize is 10. The 5 taken from Y below matches its kHandleRaise.
            const float x = bInput ? at.X + kPreviewOrigin - kHandleSize + 1.0f : at.X + kPreviewOrigin;
            pHandle->SetRect(CTRectF(x, at.Y + kPreviewOrigin - 5.0f, kHandleSize, kHandleSize));
            pHandle->SetPin(pObject.Get(), pPin.Get(), bInput ? CKzoItemPinObject::kLeftSide : 1);
            m_pGroup->AppendChild(*pHandle);
            m_handles.push_back(pHandle);
        }
    // The framework's own selection tool: the editor's takes only items and connectors, and
    // here only the handles are picked.
    const CTRefPtr<CTDSelectionTool> pSelection(new CTDSelectionTool);
    pCanvas->SetTool(pSelection.Get(), CTDCanvas::TOOL_SELECTION);
    pSelection->OnInitialUpdate();
    pCanvas->SetTool(pSelection.Get(), CTDCanvas::TOOL_CURRENT);
    pSelection->SetSelectionRootObject(m_pGroup.Get());
    if (pCanvas->GetWindow() != nullptr)
        pCanvas->GetWindow()->InvalidateRect(nullptr, TRUE);
    return true;
}

void KzoItemPinPosCustomizeForm::OnUpdate()
{
    if (!m_pPreview || !m_pInfo)
        return;
    for (const bool bInput : {true, false})
        for (const auto& pPin : bInput ? m_pPreview->GetInPin() : m_pPreview->GetOutPin()) {
            const CKzoPin* const pKzoPin = KzoPinOf(*pPin);
            CKzoPinInfo* const pInfo = pKzoPin != nullptr ? pKzoPin->GetPinInfo() : nullptr;
            // A pin that the descriptor does not mark as selected keeps its stored place.
            if (pInfo == nullptr || !pInfo->m_bSelected)
                continue;
            // The cast cuts toward zero: a pin dragged to 12.9 is stored as 12, and -0.5 becomes
            // 0.
            pInfo->m_nX = static_cast<int32_t>(pPin->GetPosition().X);
            pInfo->m_nY = static_cast<int32_t>(pPin->GetPosition().Y);
        }
    // The places count from now on, and the palette keeps them.
    m_pInfo->m_bCustomPinPosition = 1;
    if (CLItemProfile* const pPalette = CLWorkspaces::Instance()->GetItemProfile())
        pPalette->SetModified(1);
    if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
        pMain->OnItemPinPosChanged(m_pInfo.get(), m_pPreview.Get());
}

void KzoItemPinPosCustomizeForm::OnCancel()
{
    // Closing takes nothing back here: places stored by an earlier Update stay in the descriptors,
    // and drags made since then are not stored.
    if (IMainFormCallbacks* const pMain = GetMainFormCallbacks())
        pMain->ResetWorkBenchModel();
    CDialogBodyT<QDialog>::OnCancel();
}

void KzoItemPinPosCustomizeForm::ReleasePreview()
{
    // Each node leaves its parent while the member still refers to it, and the members are emptied
    // after, so a second call finds nothing to do.
    m_handles.clear();
    if (m_pGroup && m_pGroup->GetParentNode() != nullptr)
        m_pGroup->GetParentNode()->RemoveChild(*m_pGroup);
    m_pGroup = {};
    if (m_pPreview && m_pPreview->GetParentNode() != nullptr)
        m_pPreview->GetParentNode()->RemoveChild(*m_pPreview);
    m_pPreview = {};
}

}  // namespace App
