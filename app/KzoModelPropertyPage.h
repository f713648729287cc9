#pragma once
// The model's own page in the property bar of a model-editor form: the experiment's file name
// and the diagram's description. The workbench and procedure-space pages build on it.
//
// Threads: the user-interface thread.

#include <string>

#include <QWidget>

#include "zam/TBase.h"
#include "zam/TWin.h"

class QGroupBox;
class QLineEdit;
class QUrl;
class QVBoxLayout;

namespace App {

class CKzoModelDiagram;
class KzoModelEditorForm;
class RichTextEditControl;

class KzoModelPropertyPage : public QWidget, public CTWin {
public:
    static constexpr const wchar_t* kUntitled = L"<Untitled>";

    explicit KzoModelPropertyPage(QWidget* pParent = nullptr);
    ~KzoModelPropertyPage() override;
    KzoModelPropertyPage(const KzoModelPropertyPage&) = delete;
    KzoModelPropertyPage& operator=(const KzoModelPropertyPage&) = delete;

    // Holds the diagram and follows the main form's file name from now on.
    virtual void SetDiagram(CKzoModelDiagram* pDiagram, KzoModelEditorForm* pForm);
    CKzoModelDiagram* GetDiagram() const { return m_pDiagram.Get(); }
    KzoModelEditorForm* GetEditorForm() const { return m_pForm; }
    std::wstring get_Description() const;
    void set_Description(const std::wstring& strText);

    // The experiment's file name changed: every model page shows it.
    static void NotifyFileNameChanged(const std::wstring& strFileName);
    void OnFileNameChanged(const std::wstring& strFileName);

    // A link of the description: web and mail addresses open after the user agreed, any other
    // is refused with a message. True when it opened.
    bool OpenDescriptionLink(const QUrl& url);

    // --- What the workbench and procedure-space pages answer; nothing here ---
    virtual int GetSelectedInitProcedureIndex() const { return 0; }
    virtual int GetSelectedShutdownProcedureIndex() const { return 0; }
    virtual CKzoModelDiagram* GetInitModelDiagram() const { return nullptr; }
    virtual CKzoModelDiagram* GetShutDownModelDiagram() const { return nullptr; }
    virtual void UpdateControls() {}
    virtual void DisableValidateButton() {}
    virtual void OnProcedureSpaceChanged(KzoModelEditorForm* /*pForm*/, int /*nChange*/) {}

    QLineEdit* FileNameField() const { return m_pFileName; }
    RichTextEditControl* DescriptionField() const { return m_pDescription; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
    // The page's column, below "Properties": the derived pages add their groups.
    QVBoxLayout* Column() const { return m_pColumn; }
    // Starts the diagram's validation when it holds an item.
    void Validate();

private:
    QVBoxLayout* m_pColumn = nullptr;
    QGroupBox* m_pProperties = nullptr;
    QLineEdit* m_pFileName = nullptr;
    RichTextEditControl* m_pDescription = nullptr;
    CTRefPtr<CKzoModelDiagram> m_pDiagram;
    KzoModelEditorForm* m_pForm = nullptr;   // the form owns the sheet that owns the page
};

}  // namespace App
