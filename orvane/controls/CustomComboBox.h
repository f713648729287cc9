#pragma once
// Editable combos of the dialogs and tool bars: an edit that turns Enter into NM_RETURN, a combo
// that adds what was typed and entered to its list once, and a combo sized for tool bars.

#include <string>

#include <QComboBox>
#include <QFont>
#include <QLineEdit>

#include "orvane/foundation/ChildNotify.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CComboEdit : public QLineEdit, public CTWin {
public:
    explicit CComboEdit(QWidget* parent = nullptr);

protected:
    // Enter goes to the parent as NM_RETURN before the edit handles it.
    void keyPressEvent(QKeyEvent* event) override;
};

class CCustomComboBox : public QComboBox, public CTWin, public IChildNotify {
public:
    explicit CCustomComboBox(QWidget* parent = nullptr);

    CComboEdit* GetEdit() const { return m_edit; }

    // NM_RETURN from the edit: a text no item starts with is added, the item starting with it is
    // selected, and the parent hears NM_RETURN from the combo.
    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT, UINT, CWnd*) override {}

private:
    CComboEdit* m_edit;   // a child of the combo
};

class CToolBarComboBox : public QComboBox, public CTWin {
public:
    explicit CToolBarComboBox(QWidget* parent = nullptr);

    // Makes the font (pixel height as its absolute value, weight, face) and sets it; 1.
    BOOL CreateFontW(int height, int weight, const wchar_t* face);

    int GetFontHeight() const { return m_nFontHeight; }
    int GetFontWeight() const { return m_nFontWeight; }
    const std::wstring& GetFaceName() const { return m_strFaceName; }

private:
    QFont m_font;
    int m_nFontHeight = -10;
    int m_nFontWeight = 400;
    std::wstring m_strFaceName = L"MS Sans Serif";
};
