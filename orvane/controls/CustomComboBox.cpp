/*
 * Turns Enter in an editable combo into a chain of notifications: the edit sends NM_RETURN, the
 * combo's OnNotify selects or adds the typed text and then sends NM_RETURN under its own id. A
 * separate tool bar combo sets up its own font.
 */
#include "orvane/controls/CustomComboBox.h"

#include <cstdlib>

#include <QKeyEvent>

#include "orvane/controls/ControlCodes.h"
#include "zam/TGraphics.h"

CComboEdit::CComboEdit(QWidget* parent) : QLineEdit(parent), CTWin(this)
{
}

void CComboEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    SendNotify(this, ControlId(this), NControlCodes::NM_RETURN);
    QLineEdit::keyPressEvent(event);
    // Handled here: the combo would hand the key back to the edit.
    event->accept();
}

CCustomComboBox::CCustomComboBox(QWidget* parent) : QComboBox(parent), CTWin(this), m_edit(new CComboEdit(this))
{
    setEditable(true);
    // Keeps Qt from adding the text on Enter by itself; OnNotify does that.
    setInsertPolicy(QComboBox::NoInsert);
    setLineEdit(m_edit);
}

intptr_t CCustomComboBox::OnNotify(const NMHDR& header, void*)
{
    if (header.code != NControlCodes::NM_RETURN || header.hwndFrom != m_edit)
        return 0;
    const QString text = m_edit->text();
    if (!text.isEmpty()) {
        // MatchStartsWith alone ignores case: entering "ab" selects an item "Abc".
        int item = findText(text, Qt::MatchStartsWith);
        if (item < 0) {
            addItem(text);
            item = count() - 1;
        }
        setCurrentIndex(item);
    }
    // Sent for an empty text too, and after the selection is set.
    return SendNotify(this, ControlId(this), NControlCodes::NM_RETURN);
}

CToolBarComboBox::CToolBarComboBox(QWidget* parent) : QComboBox(parent), CTWin(this)
{
    CreateFontW(m_nFontHeight, m_nFontWeight, m_strFaceName.c_str());
}

BOOL CToolBarComboBox::CreateFontW(int height, int weight, const wchar_t* face)
{
    m_nFontHeight = height;
    m_nFontWeight = weight;
    m_strFaceName = face != nullptr ? face : L"";
    m_font = QFont(CTGraphics::FontFamily(m_strFaceName));
    // A height of -10 gives 10 pixels; 0 is raised to 1 because QFont needs a positive size. The
    // getters still return the values as passed.
    m_font.setPixelSize(std::max(1, std::abs(height)));
    m_font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    setFont(m_font);
    return TRUE;
}
