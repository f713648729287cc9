#pragma once
// The dialog "Customize Pin Position" of a palette entry: a preview of the entry's item in an
// editor window of its own, with a handle over each pin by which the pin is dragged along its
// block. "Update" keeps the configurable pins' places in the descriptor and has every editor form
// move the placed objects' pins alike.
//
// Threads: the user-interface thread.

#include <string>
#include <vector>

#include <QDialog>

#include "app/EditorFormKind.h"
#include "kzo/model/ClassRef.h"
#include "orvane/controls/DialogBody.h"
#include "zam/TBase.h"

class CKzoItemInfo;
class CTDGroupObject;
class QPushButton;

namespace App {

class CKzoItemObject;
class CKzoItemPinObject;
class CKzoModelEditorWnd;

class KzoItemPinPosCustomizeForm : public CDialogBodyT<QDialog> {
public:
    // The preview's place in the dialog's diagram, and the margin the diagram keeps around it.
    static constexpr float kPreviewOrigin = 20.0f;
    static constexpr float kMargin = 10.0f;
    static constexpr float kHandleSize = 10.0f;

    // eEditor: the form whose palette holds the entry (its tool makes the preview).
    explicit KzoItemPinPosCustomizeForm(EEditorFormKind eEditor, QWidget* pParent = nullptr);
    ~KzoItemPinPosCustomizeForm() override;

    // The descriptor (held) and the palette entry's name; the preview is made when the dialog
    // initialises.
    void SetItemInfo(CKzoItemInfo* pInfo, const std::wstring& strEntryName);
    // The editor window, the preview at (20, 20) and its pin handles; false when the editor
    // window or the preview cannot be made (the dialog stays empty).
    BOOL OnInitDialog() override;
    // The configurable pins' places into the descriptor; the main form is told.
    void OnUpdate();
    void OnCancel() override;

    CKzoItemObject* Preview() const { return m_pPreview.Get(); }
    const std::vector<CTRefPtr<CKzoItemPinObject>>& Handles() const { return m_handles; }
    CKzoModelEditorWnd* EditorWindow() const { return m_pEditorWnd; }
    QPushButton* UpdateButton() const { return m_pUpdate; }
    QPushButton* CloseButton() const { return m_pClose; }

private:
    bool CreatePreview();
    void ReleasePreview();

    EEditorFormKind m_eEditor;
    CClassRefPtr<CKzoItemInfo> m_pInfo;
    std::wstring m_strEntryName;
    QWidget* m_pEditorPanel = nullptr;
    CKzoModelEditorWnd* m_pEditorWnd = nullptr;   // the editor panel's child
    CTRefPtr<CKzoItemObject> m_pPreview;
    CTRefPtr<CTDGroupObject> m_pGroup;
    std::vector<CTRefPtr<CKzoItemPinObject>> m_handles;
    QPushButton* m_pUpdate = nullptr;
    QPushButton* m_pClose = nullptr;
};

}  // namespace App
