#pragma once
// The dialog that names a colour table before it is saved: refuses an empty name, the name of
// the unsaved settings and a name the owner already has.

#include <string>

#include <QDialog>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class QLineEdit;

// What the owning editor answers about a proposed name.
class IColorTableNameCheck {
public:
    virtual ~IColorTableNameCheck() = default;
    // multiColorScale: asked as the multi-colour-scale dialog, else as the image colour dialog.
    virtual bool IsColorTableNameUnique(const std::wstring& name, bool multiColorScale) const = 0;
};

class CColorTableNameDlg : public QDialog, public CTWin {
public:
    static constexpr UINT IDD = 7883;
    static constexpr int kNameEditId = 8176;
    static constexpr int kMaxNameLength = 25;
    static constexpr UINT kEmptyNameStringId = 30108;
    static constexpr UINT kReservedNameStringId = 30109;
    static constexpr UINT kNameInUseStringId = 30110;

    explicit CColorTableNameDlg(QWidget* parent = nullptr);

    // Not owned. multiColorScale picks which of the owner's checks answers.
    void SetParentWindow(CWnd* owner, bool multiColorScale = false);
    // The name and whether it is not empty.
    bool GetColorTableName(std::wstring& name) const;
    void SetColorTableName(const std::wstring& name);

    QLineEdit* NameEdit() const { return m_pEdit; }

    // OK: closes with the trimmed name, or shows why it is refused and stays open.
    void accept() override;

private:
    std::wstring m_strName;
    CWnd* m_pOwner = nullptr;
    bool m_bMultiColorScale = false;
    QLineEdit* m_pEdit = nullptr;   // owned by the dialog
};
