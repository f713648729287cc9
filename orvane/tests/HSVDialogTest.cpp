/*
 * Drives the HSV colour dialog as a user would and checks its fields, settings, colour table and
 * message boxes. Text in a field reaches the settings when the focus leaves it or when the dialog
 * is accepted, while a drag of the value marker counts only on release. Dialogs are set up by
 * OnInitDialog or by being shown, except in the F1 test, which needs only the fields the
 * constructor made. Each test declares its RecordingDialogs before the dialog, so the recorder
 * outlives it.
 */
#include "orvane/image/HSVDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QRadioButton>
#include <QTest>

#include "HSVEditorTestSupport.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "support/RecordingDialogs.h"
#include "support/RecordingUrlHandler.h"

using namespace hsveditor_test;

TEST(HSVDialog, ShowsItsDefaultsAndTakesOneColour)
{
    RecordingDialogs dialogs;
    CHSVDialog dialog;
    ASSERT_EQ(dialog.OnInitDialog(), TRUE);
    EXPECT_EQ(Text(dialog, CHSVEditorBase::kStartHueId), "1");
    EXPECT_EQ(Text(dialog, CHSVEditorBase::kStartSatId), "0.5");
    EXPECT_EQ(Text(dialog, CHSVEditorBase::kDialogStartValueId), "1");
    EXPECT_EQ(Text(dialog, CHSVEditorBase::kEndHueId), "280");
    EXPECT_EQ(Text(dialog, CHSVEditorBase::kColorsId), "256");
    EXPECT_TRUE(static_cast<QRadioButton*>(dialog.GetDlgItem(CHSVEditorBase::kAnticlockwiseId))->isChecked());
    // The dialog and the page have separate ids for the start value, so looking up the page's id
    // here must find nothing.
    EXPECT_EQ(dialog.GetDlgItem(CHSVEditorBase::kPageStartValueId), nullptr);
    EXPECT_EQ(dialog.GetWheel()->GetOwnerKind(), CHSVWnd::kHSVDialog);
    EXPECT_EQ(dialog.GetWheel()->pos(), dialog.GetDlgItem(CHSVEditorBase::kWheelPlaceId)->pos());
    EXPECT_EQ(dialog.GetColorStrip()->GetSource(), 1);

    // Type ends with a focus-out, and that alone commits the number: the count and the table below
    // are already at 1 before accept runs. One colour is the dialog's lower limit.
    Type(dialog, CHSVEditorBase::kColorsId, "1");
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_EQ(dialog.GetNumOfColors(), 1);
    EXPECT_EQ(dialog.GetSpmColorTable().GetColorTableEntries(), 1);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(HSVDialog, OkStaysOpenWhileAFieldIsOutOfRange)
{
    RecordingDialogs dialogs;
    CHSVDialog dialog;
    dialog.OnInitDialog();
    // The text is set without any focus event, so accept is the first to check it. A refusal there
    // leaves the wrong text in place, unlike a focus-out, which puts the old number back.
    dialog.GetField(CHSVEditorBase::kEndSatId)->setText("1.5");
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Please enter a number between 0 and 1.");
    EXPECT_EQ(dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_EQ(dialog.GetEndHSV().fSaturation, 0.5f) << "a failed exchange keeps the settings";
    EXPECT_EQ(Text(dialog, CHSVEditorBase::kEndSatId), "1.5") << "and the user's text";
}

TEST(HSVDialog, ValueMarkerFollowsInsideTheBarAndSetsTheValueOnRelease)
{
    RecordingDialogs dialogs;
    CHSVDialog dialog;
    dialog.show();
    ASSERT_TRUE(dialog.IsInitialised());
    CMarkerWnd& marker = *dialog.GetValueMarker();
    const QRect bar = dialog.GetValueBarRect();
    // The start value 1.0 puts the marker's centre on the bar's bottom, right of the bar.
    EXPECT_EQ(marker.pos(), QPoint(bar.left() + bar.width(), bar.top() + bar.height() - 5));

    // The press goes to the marker, but the dialog is what starts dragging; the moves and the
    // release that follow are therefore sent to the dialog itself.
    Mouse(marker, QEvent::MouseButtonPress, marker.mapToGlobal(QPoint(5, 5)), Qt::LeftButton);
    EXPECT_TRUE(dialog.IsDraggingValue());
    Mouse(dialog, QEvent::MouseMove, dialog.mapToGlobal(QPoint(bar.left(), bar.top() + 90)), Qt::LeftButton);
    // The marker is centred on the mouse: 90 below the bar's top, less half of its 10 pixels,
    // gives a top of 85.
    EXPECT_EQ(marker.y(), bar.top() + 85);
    EXPECT_EQ(dialog.GetStartHSV().fValue, 1.0f) << "the dialog takes the value on release";
    // Past the bar's end the marker stays where it was.
    Mouse(dialog, QEvent::MouseMove, dialog.mapToGlobal(QPoint(bar.left(), bar.top() + 400)), Qt::LeftButton);
    EXPECT_EQ(marker.y(), bar.top() + 85);
    Mouse(dialog, QEvent::MouseButtonRelease, dialog.mapToGlobal(QPoint(bar.left(), bar.top() + 400)), Qt::NoButton);
    EXPECT_FALSE(dialog.IsDraggingValue());
    // The dialog counts from the marker's top plus 6, not plus 5: with the top at 85 the value is
    // 91 / height. The ignored move to 400 has no part in it.
    EXPECT_FLOAT_EQ(dialog.GetStartHSV().fValue, (85.0f + 6.0f) / bar.height());
    EXPECT_EQ(Text(dialog, CHSVEditorBase::kDialogStartValueId), QString::number((85.0 + 6.0) / bar.height(), 'g', 6));
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST(HSVDialog, F1OpensTheHelpAtTheControl)
{
    // The help file in the test's own stand-in for the program's folder.
    ProgramFolderScope program;
    const std::filesystem::path path = GetHelpFilePath(EHelpFile::Analysis);
    // The temporary stream closes at the end of this statement, so the file is complete before F1
    // is pressed.
    std::ofstream(path) << "help";
    RecordingUrlHandler urls;
    RecordingDialogs dialogs;
    CHSVDialog dialog;
    QTest::keyClick(dialog.GetField(CHSVEditorBase::kEndHueId), Qt::Key_F1);
    ASSERT_EQ(urls.Urls().size(), 1u);
    // In this dialog the help topic in the fragment is the control's own id.
    EXPECT_EQ(urls.Urls()[0].fragment(), QString::number(CHSVEditorBase::kEndHueId));
}

TEST(HSVDialog, AMarkerReleasedWhereItStandsKeepsTheValueInRange)
{
    RecordingDialogs dialogs;
    CHSVDialog dialog;
    dialog.show();
    CMarkerWnd& marker = *dialog.GetValueMarker();
    // At the value 1 the rule of the marker's top would give (height + 1) / height.
    Mouse(marker, QEvent::MouseButtonPress, marker.mapToGlobal(QPoint(5, 5)), Qt::LeftButton);
    Mouse(marker, QEvent::MouseButtonRelease, marker.mapToGlobal(QPoint(5, 5)), Qt::NoButton);
    EXPECT_FALSE(dialog.IsDraggingValue());
    // The marker's top stands at height - 5 here, so adding 6 would overshoot the bar by one
    // pixel. The value must stay exactly 1, or the accept below would be refused as out of range.
    EXPECT_EQ(dialog.GetStartHSV().fValue, 1.0f);
    EXPECT_EQ(Text(dialog, CHSVEditorBase::kDialogStartValueId), "1");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST(HSVDialog, AMessageBoxTakingTheFocusIsNoLeavingOfTheField)
{
    RecordingDialogs dialogs;
    CHSVDialog dialog;
    dialog.OnInitDialog();
    QLineEdit& edit = *dialog.GetField(CHSVEditorBase::kStartHueId);
    edit.setText("999");
    // Both reasons mean that another window or a popup took the focus. Checking the field then
    // would report an error the user has not finished making, and a message box could set off the
    // next one.
    for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(&edit, &out);
    }
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_EQ(edit.text(), "999");
    // Tab is a real leaving of the field: 999 is reported once and the text goes back to the start
    // hue's default.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&edit, &out);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(edit.text(), "1");
}
