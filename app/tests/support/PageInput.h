#pragma once
// What page tests read of an item and type into its number fields.

#include <string>

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "app/CompositeEditControl.h"
#include "kzo/model/KzoItem.h"

namespace app_test {

// The parameter's value as a number, and as text; a failure when the item has no such parameter.
inline double ParamNumber(CKzoItem& item, int32_t nID)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param)) << nID;
    return param.m_vtValue.GetValue<double>();
}
inline std::wstring ParamText(CKzoItem& item, int32_t nID)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param)) << nID;
    return param.GetStringValue();
}

// Activates a dialog a person is about to type into until it stays active: the menu that opened
// it may hand the activation back to its own window a moment later, and an inactive window moves
// no focus, so neither Tab nor Enter would commit a field.
inline void ActivateUntilItStays(QWidget& window)
{
    for (int nTry = 0; nTry < 10; ++nTry) {
        window.activateWindow();
        if (QTest::qWaitForWindowActive(&window)) {
            QTest::qWait(50);
            if (window.isActiveWindow())
                break;
        }
    }
    EXPECT_TRUE(window.isActiveWindow());
}

// Types the text over the field's content and commits it with Enter.
inline void TypeInto(App::CompositeEditControl& edit, const QString& text)
{
    QLineEdit* pWindow = edit.GetEditWindow();
    pWindow->setFocus();
    pWindow->selectAll();
    QTest::keyClicks(pWindow, text);
    QTest::keyClick(pWindow, Qt::Key_Return);
}

}  // namespace app_test
