// The time axis: tick texts as time spans, and the range kept within the recording.
#include "chronel/HistoryGraphInterface.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"

namespace {

TEST(HistoryTimeAxis, TickTextsAreTimeSpansWithTheSubMillisecondPartInFourDigits)
{
    struct Case {
        double seconds;
        const wchar_t* text;
    };
    const Case cases[] = {
        {65.25, L"1 min 5 sec 250.0 milli sec"},
        {1.2e-6, L"0.0012 milli sec"},
        {90061.5, L"1 days 1 hour 1 min 1 sec 500.0 milli sec"},
        {1.25e-3, L"1.25 milli sec"},
        {0.0, L"0.0 milli sec"},
        {3600.0, L"1 hour 0.0 milli sec"},
        {2.0001, L"2 sec 0.1 milli sec"},
        {0.1234567, L"123.4567 milli sec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(platform::ToUtf8(CHistoryGraphInterface::TimeSpanText(c.seconds * 1e9)), platform::ToUtf8(c.text));
    }
}

TEST(HistoryTimeAxis, TheTimeAxisTextsAreTheViewersOwn)
{
    CHistoryGraphInterface chart;
    std::wstring text;
    EXPECT_EQ(chart.GenerateLabel(text, NChart::CHART_AXIS_X, NChart::SRange{65.25e9, 65.25e9}, L"Time", L"s", 0), 1);
    EXPECT_EQ(platform::ToUtf8(text), "1 min 5 sec 250.0 milli sec");
    // The axis label stands without unit and prefix: the tick texts carry them.
    EXPECT_EQ(chart.GenerateLabel(text, NChart::CHART_AXIS_X, NChart::SRange{0, 1e9}, L"Time", L"s", 1), 1);
    EXPECT_EQ(platform::ToUtf8(text), "Time");
    // The texts of the Y axes are the chart's.
    EXPECT_EQ(chart.GenerateLabel(text, NChart::CHART_AXIS_Y, NChart::SRange{1, 1}, L"Z", L"V", 0), 0);
}

TEST(HistoryTimeAxis, ARangeBeforeTheRecordingMovesToItsStartKeepingItsSpan)
{
    CHistoryGraphInterface chart;
    struct Case {
        double min, max, wantMin, wantMax;
    };
    const Case cases[] = {{-5, 10, 0, 15}, {0, 10, 0, 10}, {3, 4, 3, 4}, {-1e9, -5e8, 0, 5e8}};
    for (const Case& c : cases) {
        double min = c.min;
        double max = c.max;
        chart.ValidateXRange(min, max);
        EXPECT_EQ(min, c.wantMin);
        EXPECT_EQ(max, c.wantMax);
    }
}

}  // namespace
