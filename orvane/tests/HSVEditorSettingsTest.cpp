/*
 * Checks the settings behind the HSV editors without any window. The editor kind given to the
 * constructor decides the defaults, the smallest number of colours and how a marker's position is
 * read as a value. Validate reports a bad setting in a message box and returns false, whereas the
 * marker functions change a colour directly. In the calls here end 1 is the start colour and 2 the
 * end colour.
 */
#include "orvane/image/HSVEditorSettings.h"

#include <gtest/gtest.h>

#include "support/RecordingDialogs.h"

TEST(HSVEditorSettings, EachEditorStartsFromItsDefaults)
{
    const CHSVEditorSettings dialog(CHSVEditorSettings::EEditor::Dialog);
    EXPECT_EQ(dialog.m_start, (tagsHSVColor{1.0f, 0.5f, 1.0f}));
    EXPECT_EQ(dialog.m_end, (tagsHSVColor{280.0f, 0.5f, 1.0f}));
    EXPECT_EQ(dialog.m_nDirection, 1);
    EXPECT_EQ(dialog.m_nColors, 256);
    const CHSVEditorSettings page(CHSVEditorSettings::EEditor::Page);
    // The page differs from the dialog in its start value, 0 instead of 1; the end colours are the
    // same.
    EXPECT_EQ(page.m_start, (tagsHSVColor{1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(page.m_end, dialog.m_end);
}

TEST(HSVEditorSettings, PageRefusesSevenColoursTheDialogTakesOne)
{
    struct Case {
        CHSVEditorSettings::EEditor editor;
        int colours;
        const wchar_t* message;   // null: accepted
    };
    using E = CHSVEditorSettings::EEditor;
    // The cases sit on both sides of each limit: 7 and 8 for the page's minimum, 257 just above
    // the maximum, 0 and 1 for the dialog's minimum.
    const Case cases[] = {
        {E::Page, 7, L"Please enter an integer between 8 and 256."},
        {E::Page, 8, nullptr},
        {E::Page, 257, L"Please enter an integer between 8 and 256."},
        {E::Dialog, 1, nullptr},
        {E::Dialog, 0, L"Please enter an integer between 1 and 256."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        RecordingDialogs dialogs;
        CHSVEditorSettings settings(c.editor);
        settings.m_nColors = c.colours;
        EXPECT_EQ(settings.Validate(nullptr), c.message == nullptr);
        // A refusal must give exactly one message, and an accepted count none.
        ASSERT_EQ(dialogs.Calls().size(), c.message == nullptr ? 0u : 1u);
        if (c.message != nullptr) {
            EXPECT_EQ(dialogs.Calls()[0].text, c.message);
        }
    }
}

TEST(HSVEditorSettings, ColoursOutOfRangeShowTheRealRange)
{
    struct Case {
        float hue;
        float saturation;
        float value;
        const wchar_t* message;
    };
    // One component is wrong in each case, so the message can be tied to it. Hue 360 is refused
    // because the range ends at 359.9.
    const Case cases[] = {
        {360.0f, 0.5f, 0.5f, L"Please enter a number between 0 and 359.9."},
        {-1.0f, 0.5f, 0.5f, L"Please enter a number between 0 and 359.9."},
        {10.0f, 1.5f, 0.5f, L"Please enter a number between 0 and 1."},
        {10.0f, 0.5f, -0.1f, L"Please enter a number between 0 and 1."},
    };
    for (const Case& c : cases) {
        RecordingDialogs dialogs;
        CHSVEditorSettings settings(CHSVEditorSettings::EEditor::Page);
        // Only the end colour is replaced; the start colour keeps its valid defaults and cannot
        // cause the message.
        settings.m_end = {c.hue, c.saturation, c.value};
        EXPECT_FALSE(settings.Validate(nullptr));
        ASSERT_EQ(dialogs.Calls().size(), 1u);
        EXPECT_EQ(dialogs.Calls()[0].text, c.message);
    }
}

TEST(HSVEditorSettings, WheelAndValueMarkersUpdateTheTable)
{
    CHSVEditorSettings settings(CHSVEditorSettings::EEditor::Page);
    settings.m_nColors = 16;
    settings.UpdateHueSat(120.0, 1.0, 1);
    EXPECT_EQ(settings.m_start.fHue, 120.0f);
    // UpdateHueSat also recomputes the table, so its size and first hue are right without a
    // further call.
    ASSERT_EQ(settings.m_table.GetColorTableEntries(), 16);
    EXPECT_FLOAT_EQ(settings.m_table.GetHueArray()[0], 120.0f);

    // The page: the marker's centre, clamped to the bar (top 20, 100 high).
    settings.SetValueFromMarker(1, 20 + 50 - 5, 20, 100);
    EXPECT_FLOAT_EQ(settings.m_start.fValue, 0.5f);
    // The centre would be 505, far below the bar's end at 120, so the value is held at 1.
    settings.SetValueFromMarker(1, 500, 20, 100);
    EXPECT_FLOAT_EQ(settings.m_start.fValue, 1.0f);
    // The last argument is the bar's bottom, not its height: value 1 puts the centre at 120 and
    // the top at 115.
    EXPECT_EQ(settings.ValueMarkerTop(1, 20, 120), 115);

    // The dialog reads the marker's top with its own offset.
    CHSVEditorSettings dialog(CHSVEditorSettings::EEditor::Dialog);
    // The dialog adds 6 to the top, so 44 + 6 = 50 of 100 gives 0.5; the page's 5 would give 0.49.
    dialog.SetValueFromMarker(2, 20 + 44, 20, 100);
    EXPECT_FLOAT_EQ(dialog.m_end.fValue, 0.5f);
}
