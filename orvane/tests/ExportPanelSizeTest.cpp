/*
 * Checks how CKyvFileDialog fits the rule in its export panel when the panel's width changes, and
 * that the other panels, which have no rule, take the same calls. The first test keeps the rule's
 * starting geometry as its yardstick, resizes the shown dialog, then calls OnSize directly with
 * widths down to zero.
 */
#include <gtest/gtest.h>

#include <QRect>
#include <QWidget>

#include "orvane/frames/KyvFileDialog.h"

namespace export_panel_size_test {

const std::wstring kPngFilter = L"PNG Files (*.png)|*.png|All Files (*.*)|*.*||";

}  // namespace export_panel_size_test

using namespace export_panel_size_test;

TEST(KyvFileDialog, ExportLineEndsTwiceItsLeftOffsetShortOfThePanel)
{
    CKyvFileDialog dialog(FALSE, L"*.png", L"", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kPngFilter, nullptr,
                          CKyvFileDialog::kExportTemplate);
    QWidget* rule = dialog.GetControl(CKyvFileDialog::kExportRule);
    ASSERT_NE(rule, nullptr);
    const QRect before = rule->geometry();
    ASSERT_GT(before.x(), 0);
    QWidget* panel = rule->parentWidget();
    dialog.show();
    for (const int width : {700, 950, 640}) {
        SCOPED_TRACE(width);
        dialog.resize(width, 600);
        // Below three offsets the width is held at zero and the equation checked next would not
        // hold.
        ASSERT_GT(panel->width(), 3 * before.x());
        EXPECT_EQ(rule->geometry().topLeft(), before.topLeft());
        EXPECT_EQ(rule->height(), before.height());
        EXPECT_EQ(rule->x() + rule->width(), panel->width() - 2 * before.x());
    }
    dialog.hide();

    struct Case { int cx; int width; };
    // With a left offset of 10, a width of 500 leaves 470, while 30, 10 and 0 all leave 0: the
    // width stops at zero instead of going negative.
    const Case cases[] = {{500, 500 - 3 * before.x()}, {3 * before.x(), 0}, {before.x(), 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cx);
        dialog.OnSize(c.cx, 100);
        EXPECT_EQ(rule->geometry(), QRect(before.topLeft(), QSize(c.width, before.height())));
    }
}

TEST(KyvFileDialog, PanelsWithoutTheExportLineIgnoreTheirSize)
{
    for (const WORD id : {CKyvFileDialog::kSessionTemplate, CKyvFileDialog::kAutoSaveTemplate, WORD{0}}) {
        SCOPED_TRACE(id);
        CKyvFileDialog dialog(FALSE, L"*.xms", L"", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kPngFilter, nullptr, id);
        EXPECT_EQ(dialog.GetControl(CKyvFileDialog::kExportRule), nullptr);
        dialog.OnSize(400, 100);
        dialog.resize(700, 600);
        dialog.show();
        dialog.hide();
    }
}
