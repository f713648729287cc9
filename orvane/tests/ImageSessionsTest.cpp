/*
 * Checks how three XML-backed image settings records turn into text and back. Each record is a
 * CXmlDataNode whose state goes out as the attributes of one element. WrittenBy and ReadInto drive
 * the two directions, and AttributeNames pulls the names out of the text so that their order can
 * be compared. The round-trip tests describe a record as a table of SField entries and hand it to
 * ExpectRoundTrip; the remaining tests pin down defaults, missing attributes and nested elements.
 */
#include "orvane/foundation/ImageSessions.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

// The record is taken by non-const reference, and a fresh writer per call keeps one record's text
// out of the next.
std::wstring WrittenBy(CXmlDataNode& record)
{
    CTXmlWriter writer(1, 0, false);
    record.WriteXml(writer);
    return writer.GetXml();
}

// Reads xml's first element into record.
void ReadInto(CXmlDataNode& record, std::wstring xml)
{
    CTXmlReader reader;
    // Taking xml by value gives Open a private, writable buffer that stays alive until ReadXml has
    // finished.
    reader.Open(xml.data());
    // A failed ASSERT returns from this helper only, so the calling test carries on with a record
    // that was not read. ASSERT macros also require the function to return void.
    ASSERT_EQ(reader.SetFirstChild(), 1);
    record.ReadXml(reader);
}

// The attribute names of the first element, in written order.
std::vector<std::wstring> AttributeNames(const std::wstring& xml)
{
    // Searches for each =" pair and walks back to the whitespace before it. In <ColorInfo
    // StructSize="76" the equals sign is at 21 and the last space at 10, so the name is the 10
    // characters from 11. The scan runs to the end of the string, so it suits text with a single
    // element whose values are all closed by a double quote.
    std::vector<std::wstring> names;
    size_t at = 0;
    while ((at = xml.find(L"=\"", at)) != std::wstring::npos) {
        size_t start = xml.find_last_of(L" \t\n", at) + 1;
        names.push_back(xml.substr(start, at - start));
        // The search for the closing quote starts past the opening one, so an empty value works
        // too. Resuming after the closing quote keeps an equals sign inside a value from being
        // taken for an attribute.
        at = xml.find(L'"', at + 2) + 1;
    }
    return names;
}

}  // namespace

TEST(ImageSessions, DefaultColorInfoWritesItsTableInOrder)
{
    CImageColorInfoSession session;
    const std::wstring xml = WrittenBy(session);
    // Calling rfind with position 0 can match only at the very start, which makes it a prefix
    // test. The trailing space in the pattern rules out a longer element name.
    EXPECT_EQ(xml.rfind(L"<ColorInfo ", 0), 0u) << std::string(xml.begin(), xml.end());
    EXPECT_NE(xml.find(L"/>"), std::wstring::npos);
    EXPECT_EQ(xml.find(L"</ColorInfo>"), std::wstring::npos) << "one empty element";
    EXPECT_EQ(AttributeNames(xml),
              (std::vector<std::wstring>{L"StructSize", L"HueStart", L"HueEnd", L"SatStart", L"SatEnd", L"ValStart", L"ValEnd",
                                         L"ColorDir", L"NumEntries", L"StartSlidePos", L"EndSlidePos", L"Gamma", L"Alpha",
                                         L"XStart", L"XStop", L"YStart", L"YStop", L"MapMode", L"Invert"}));
    // These pin the exact text: whole floats appear without a decimal part, 0.8 without extra
    // digits, and Invert as a word, not a number.
    for (const wchar_t* expected : {L"StructSize=\"76\"", L"HueStart=\"1\"", L"HueEnd=\"90\"", L"SatStart=\"0.8\"",
                                    L"ValEnd=\"1\"", L"ColorDir=\"1\"", L"NumEntries=\"256\"", L"EndSlidePos=\"1\"",
                                    L"MapMode=\"0\"", L"Invert=\"FALSE\""}) {
        EXPECT_NE(xml.find(expected), std::wstring::npos) << std::string(expected, expected + std::wcslen(expected));
    }

    CImageColorInfoSession read;
    // Invert defaults to FALSE, so it is set to 1 first; otherwise the check below would pass even
    // if the read left the field alone.
    read.m_sColorInfo.sTransform.i7 = 1;
    ReadInto(read, L"<ColorInfo Invert=\"1\"/>");
    EXPECT_EQ(read.m_sColorInfo.sTransform.i7, 0) << "\"1\" is not TRUE";
    // The constructor's value is 256, as the default text above shows, so a 0 here proves that
    // reading does not fall back to the defaults.
    EXPECT_EQ(read.m_sColorInfo.nColors, 0) << "a missing attribute reads 0";
}

TEST(ImageSessions, EmptyPlotSettingsZeroEveryCarriedField)
{
    CImage2DSettingsSession session;
    // A reference into the session, so the assignments below dirty the record itself. Every value
    // is non-zero, so a zero found later must come from the read.
    tagSContrast& c = session.m_sContrast;
    c.MapMode = c.ScaleMode = c.ZRefMode = c.SmoothFlag = c.SmoothMode = c.AngleType = c.ZAuto = 3;
    c.ZLimit = c.ZInclude = c.ZLow = c.ZHigh = c.HighPass = c.ZRef = c.Theta = c.PI = 1.5f;
    c.TransForm = c.ColorMode = c.Wrap = c.Invert = c.nSpare5 = c.Max = c.Min = c.MaxDisplay = c.MinDisplay = 4;
    c.ColorLow = c.ColorHigh = c.Gamma = c.Alpha = c.XStart = c.XStop = c.YStart = c.YStop = c.Center = 2.5f;
    c.dwSpare[0] = c.dwSpare[1] = 7;
    c.fSpare2[0] = c.fSpare2[1] = 8.5f;
    c.Theta = 9.0f;
    c.nSpare = 12;   // carried by "ThreeDContrast" only
    session.m_fPlotAngle = 30.0f;
    session.m_bInteractiveLightShading = TRUE;
    ReadInto(session, L"<PlotSettings/>");

    // nSpare is the one field expected to survive: this element has no attribute for it, so the
    // read must leave 12 in place.
    tagSContrast expected;
    expected.nSpare = 12;
    EXPECT_TRUE(session.m_sContrast == expected);
    // These two members sit in the session outside m_sContrast, so the struct comparison does not
    // cover them.
    EXPECT_EQ(session.m_fPlotAngle, 0.0f);
    EXPECT_EQ(session.m_bInteractiveLightShading, FALSE);
}

namespace {

// One attribute of a record with a non-zero value: how the test sets it and reads it back.
template <class Session>
struct SField {
    // Not owned; the tables pass string literals, which outlive the entries.
    const wchar_t* attribute;
    std::function<void(Session&)> set;
    std::function<bool(const Session&)> check;
};

// Sets every listed field, writes the record, then reads the text into a second record and checks
// each field there. The table must list all attributes in written order, so a new attribute in a
// record fails the name comparison until its table gains an entry. Values should be non-zero,
// because a missing attribute can read as 0 and would otherwise go unnoticed.
template <class Session>
void ExpectRoundTrip(const std::vector<SField<Session>>& fields, const wchar_t* element)
{
    Session written;
    for (const auto& f : fields)
        f.set(written);
    const std::wstring xml = WrittenBy(written);
    std::vector<std::wstring> names;
    for (const auto& f : fields)
        names.push_back(f.attribute);
    EXPECT_EQ(AttributeNames(xml), names) << "every attribute, in the table's order";
    EXPECT_EQ(xml.rfind(std::wstring(L"<") + element + L" ", 0), 0u);

    Session read;
    ReadInto(read, xml);
    for (const auto& f : fields) {
        // The check yields a bare bool, so the trace supplies the name of the attribute that
        // failed.
        SCOPED_TRACE(testing::Message() << std::string(f.attribute, f.attribute + std::wcslen(f.attribute)));
        EXPECT_TRUE(f.check(read));
    }
}

// The lambdas capture nothing, so value has to be a constant. The member argument is pasted as
// text, which lets it be a path such as m_sContrast.MapMode.
#define INT_FIELD(Session, name, member, value) \
    SField<Session>{name, [](Session& s) { s.member = value; }, [](const Session& s) { return s.member == value; }}
// Expands just as INT_FIELD does. Floats are compared with exact ==, so the written text must
// carry enough digits to restore the same float; 1e-9f is the demanding case, as it has no exact
// binary form.
#define FLOAT_FIELD(Session, name, member, value) \
    SField<Session>{name, [](Session& s) { s.member = value; }, [](const Session& s) { return s.member == value; }}

}  // namespace

TEST(ImageSessions, PlotSettingsRoundTripEveryAttribute)
{
    using S = CImage2DSettingsSession;
    // Attribute names are part of the format and must match letter for letter, including
    // ZRefernceMode. They often differ from the member behind them: ZExclude is held in ZLimit,
    // Phi in PI and ColorSteps in nSpare5. Neighbours get different values, such as -3.5 and 4.5
    // for ZLo and ZHi, so swapped fields show up.
    const std::vector<SField<S>> fields = {
        INT_FIELD(S, L"MapMode", m_sContrast.MapMode, 1),
        INT_FIELD(S, L"ScaleMode", m_sContrast.ScaleMode, 2),
        INT_FIELD(S, L"ZRefernceMode", m_sContrast.ZRefMode, 3),
        INT_FIELD(S, L"SmoothEnabled", m_sContrast.SmoothFlag, 4),
        INT_FIELD(S, L"SmoothMode", m_sContrast.SmoothMode, 5),
        INT_FIELD(S, L"AngleType", m_sContrast.AngleType, 6),
        INT_FIELD(S, L"ZAuto", m_sContrast.ZAuto, 7),
        FLOAT_FIELD(S, L"ZExclude", m_sContrast.ZLimit, 1.25f),
        FLOAT_FIELD(S, L"ZInclude", m_sContrast.ZInclude, 2.25f),
        FLOAT_FIELD(S, L"ZLo", m_sContrast.ZLow, -3.5f),
        FLOAT_FIELD(S, L"ZHi", m_sContrast.ZHigh, 4.5f),
        FLOAT_FIELD(S, L"ZHighPass", m_sContrast.HighPass, 5.5f),
        FLOAT_FIELD(S, L"ZReference", m_sContrast.ZRef, 6.5f),
        FLOAT_FIELD(S, L"Theta", m_sContrast.Theta, 7.5f),
        FLOAT_FIELD(S, L"Phi", m_sContrast.PI, 8.5f),
        FLOAT_FIELD(S, L"PlotAngle", m_fPlotAngle, 30.0f),
        INT_FIELD(S, L"InteractiveLightShading", m_bInteractiveLightShading, TRUE),
        INT_FIELD(S, L"Transform", m_sContrast.TransForm, 8),
        INT_FIELD(S, L"ColorMode", m_sContrast.ColorMode, 9),
        INT_FIELD(S, L"WrapCount", m_sContrast.Wrap, 10),
        INT_FIELD(S, L"Invert", m_sContrast.Invert, 1),
        FLOAT_FIELD(S, L"ColorLo", m_sContrast.ColorLow, 0.125f),
        FLOAT_FIELD(S, L"ColorHi", m_sContrast.ColorHigh, 0.875f),
        FLOAT_FIELD(S, L"Gamma", m_sContrast.Gamma, 1.5f),
        FLOAT_FIELD(S, L"Alpha", m_sContrast.Alpha, 2.5f),
        INT_FIELD(S, L"ColorSteps", m_sContrast.nSpare5, 64),
        FLOAT_FIELD(S, L"XStart", m_sContrast.XStart, 0.25f),
        FLOAT_FIELD(S, L"XStop", m_sContrast.XStop, 0.75f),
        FLOAT_FIELD(S, L"YStart", m_sContrast.YStart, 0.375f),
        FLOAT_FIELD(S, L"YStop", m_sContrast.YStop, 0.625f),
        FLOAT_FIELD(S, L"Center", m_sContrast.Center, 11.0f),
        INT_FIELD(S, L"Max", m_sContrast.Max, 32767),
        INT_FIELD(S, L"Min", m_sContrast.Min, -32768),
        INT_FIELD(S, L"MaxDisplay", m_sContrast.MaxDisplay, 1000),
        INT_FIELD(S, L"MinDisplay", m_sContrast.MinDisplay, -1000),
        INT_FIELD(S, L"ColorLoValue", m_sContrast.dwSpare[0], 0xFFFFFF9Cu),   // -100 as signed
        INT_FIELD(S, L"ColorHiValue", m_sContrast.dwSpare[1], 200u),
        FLOAT_FIELD(S, L"DisplayZScale", m_sContrast.fSpare2[0], 1e-9f),
        FLOAT_FIELD(S, L"DisplayZOffset", m_sContrast.fSpare2[1], -2.5f),
    };
    ExpectRoundTrip<S>(fields, L"PlotSettings");
    // The round trip would also pass with 4294967196 in the text. This check fixes the signed
    // form: 0xFFFFFF9C is 2^32 - 100, so it must be written as -100.
    S negative;
    negative.m_sContrast.dwSpare[0] = 0xFFFFFF9Cu;
    EXPECT_NE(WrittenBy(negative).find(L"ColorLoValue=\"-100\""), std::wstring::npos);
}

TEST(ImageSessions, ThreeDContrastRoundTripsEveryAttribute)
{
    using S = COrq3DContrastSession;
    // Close to the PlotSettings table but not interchangeable with it: the order differs,
    // Colorsteps has a small s, Wrap replaces WrapCount, and PlotAngle lives inside m_sContrast.
    // Units holds a non-ASCII letter and the characters <, & and >, so it passes only if markup is
    // escaped on writing and restored on reading.
    const std::vector<SField<S>> fields = {
        INT_FIELD(S, L"MapMode", m_sContrast.MapMode, 1),
        INT_FIELD(S, L"ScaleMode", m_sContrast.ScaleMode, 2),
        INT_FIELD(S, L"ZRefernceMode", m_sContrast.ZRefMode, 3),
        INT_FIELD(S, L"SmoothEnabled", m_sContrast.SmoothFlag, 4),
        INT_FIELD(S, L"SmoothMode", m_sContrast.SmoothMode, 5),
        INT_FIELD(S, L"AngleType", m_sContrast.AngleType, 6),
        INT_FIELD(S, L"ZAuto", m_sContrast.ZAuto, 7),
        FLOAT_FIELD(S, L"ZExclude", m_sContrast.ZLimit, 1.25f),
        FLOAT_FIELD(S, L"ZInclude", m_sContrast.ZInclude, 2.25f),
        FLOAT_FIELD(S, L"ZLo", m_sContrast.ZLow, -3.5f),
        FLOAT_FIELD(S, L"ZHi", m_sContrast.ZHigh, 4.5f),
        FLOAT_FIELD(S, L"ZHighPass", m_sContrast.HighPass, 5.5f),
        FLOAT_FIELD(S, L"ZReference", m_sContrast.ZRef, 6.5f),
        FLOAT_FIELD(S, L"Theta", m_sContrast.Theta, 7.5f),
        FLOAT_FIELD(S, L"Phi", m_sContrast.PI, 8.5f),
        INT_FIELD(S, L"Transform", m_sContrast.TransForm, 8),
        INT_FIELD(S, L"Colorsteps", m_sContrast.nSpare5, 64),
        INT_FIELD(S, L"ColorMode", m_sContrast.ColorMode, 9),
        INT_FIELD(S, L"Invert", m_sContrast.Invert, 1),
        INT_FIELD(S, L"Wrap", m_sContrast.Wrap, 10),
        FLOAT_FIELD(S, L"XStart", m_sContrast.XStart, 0.25f),
        FLOAT_FIELD(S, L"XStop", m_sContrast.XStop, 0.75f),
        FLOAT_FIELD(S, L"YStart", m_sContrast.YStart, 0.375f),
        FLOAT_FIELD(S, L"YStop", m_sContrast.YStop, 0.625f),
        FLOAT_FIELD(S, L"Gamma", m_sContrast.Gamma, 1.5f),
        FLOAT_FIELD(S, L"Alpha", m_sContrast.Alpha, 2.5f),
        FLOAT_FIELD(S, L"ColorLo", m_sContrast.ColorLow, 0.125f),
        FLOAT_FIELD(S, L"ColorHi", m_sContrast.ColorHigh, 0.875f),
        FLOAT_FIELD(S, L"Center", m_sContrast.Center, 11.0f),
        SField<S>{L"Units", [](S& s) { s.m_sContrast.strSpare = L"n\u00B5m <&>"; },
                  [](const S& s) { return s.m_sContrast.strSpare == L"n\u00B5m <&>"; }},
        INT_FIELD(S, L"Max", m_sContrast.Max, 32767),
        INT_FIELD(S, L"Min", m_sContrast.Min, -32768),
        INT_FIELD(S, L"MaxDisplay", m_sContrast.MaxDisplay, 1000),
        INT_FIELD(S, L"MinDisplay", m_sContrast.MinDisplay, -1000),
        INT_FIELD(S, L"ColorLoValue", m_sContrast.dwSpare[0], 0xFFFFFF9Cu),
        INT_FIELD(S, L"ColorHiValue", m_sContrast.dwSpare[1], 200u),
        INT_FIELD(S, L"ColorScaleCount", m_sContrast.nSpare, 12),
        FLOAT_FIELD(S, L"DisplayZScale", m_sContrast.fSpare2[0], 1e-9f),
        FLOAT_FIELD(S, L"DisplayZOffset", m_sContrast.fSpare2[1], -2.5f),
        FLOAT_FIELD(S, L"PlotAngle", m_sContrast.PlotAngle, 45.0f),
    };
    ExpectRoundTrip<S>(fields, L"ThreeDContrast");
    // Although the count is read as a float, it must be written as a plain integer.
    S twelve;
    twelve.m_sContrast.nSpare = 12;
    EXPECT_NE(WrittenBy(twelve).find(L"ColorScaleCount=\"12\""), std::wstring::npos);
    S read;
    ReadInto(read, L"<ThreeDContrast ColorScaleCount=\"12.9\"/>");
    // Rounding would give 13, so 12 shows that the fraction is dropped.
    EXPECT_EQ(read.m_sContrast.nSpare, 12) << "read as a float, truncated";
    EXPECT_STREQ(read.GetNodeName(), L"ThreeDContrast");
}

TEST(ImageSessions, ColorInfoRoundTripsEveryAttribute)
{
    using S = CImageColorInfoSession;
    // StructSize is set to 80 instead of the default 76, which shows that the size is taken from
    // the text and not reset. Start and end attributes alternate in the text while their values
    // come from two separate structs, sHSVStart and sHSVEnd. Invert can return as 1 only if it is
    // written as a word, since a "1" reads as 0.
    const std::vector<SField<S>> fields = {
        INT_FIELD(S, L"StructSize", m_sColorInfo.nSize, 80),
        FLOAT_FIELD(S, L"HueStart", m_sColorInfo.sHSVStart.fHue, 10.5f),
        FLOAT_FIELD(S, L"HueEnd", m_sColorInfo.sHSVEnd.fHue, 200.5f),
        FLOAT_FIELD(S, L"SatStart", m_sColorInfo.sHSVStart.fSaturation, 0.25f),
        FLOAT_FIELD(S, L"SatEnd", m_sColorInfo.sHSVEnd.fSaturation, 0.5f),
        FLOAT_FIELD(S, L"ValStart", m_sColorInfo.sHSVStart.fValue, 0.75f),
        FLOAT_FIELD(S, L"ValEnd", m_sColorInfo.sHSVEnd.fValue, 0.875f),
        INT_FIELD(S, L"ColorDir", m_sColorInfo.nDirection, -1),
        INT_FIELD(S, L"NumEntries", m_sColorInfo.nColors, 1024),
        FLOAT_FIELD(S, L"StartSlidePos", m_sColorInfo.fLowerBound, 0.125f),
        FLOAT_FIELD(S, L"EndSlidePos", m_sColorInfo.fUpperBound, 0.625f),
        FLOAT_FIELD(S, L"Gamma", m_sColorInfo.sTransform.f0, 2.5f),
        FLOAT_FIELD(S, L"Alpha", m_sColorInfo.sTransform.f1, 3.5f),
        FLOAT_FIELD(S, L"XStart", m_sColorInfo.sTransform.f2, 0.1875f),
        FLOAT_FIELD(S, L"XStop", m_sColorInfo.sTransform.f3, 0.8125f),
        FLOAT_FIELD(S, L"YStart", m_sColorInfo.sTransform.f4, 0.3125f),
        FLOAT_FIELD(S, L"YStop", m_sColorInfo.sTransform.f5, 0.6875f),
        INT_FIELD(S, L"MapMode", m_sColorInfo.sTransform.i6, 2),
        INT_FIELD(S, L"Invert", m_sColorInfo.sTransform.i7, 1),
    };
    ExpectRoundTrip<S>(fields, L"ColorInfo");
}

TEST(ImageSessions, ChildElementsAreIgnored)
{
    CImageColorInfoSession session;
    // The child has the same element name and attribute as its parent, so a reader that descended
    // into it would leave 99 instead of 16.
    ReadInto(session, L"<ColorInfo NumEntries=\"16\"><ColorInfo NumEntries=\"99\"/></ColorInfo>");
    EXPECT_EQ(session.m_sColorInfo.nColors, 16);
    // The nested element must not be kept as a child node either.
    EXPECT_TRUE(session.GetChildren().empty());
}
