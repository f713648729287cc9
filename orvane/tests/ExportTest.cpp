/*
 * Tests the image export from the format tables through the file dialog to the bytes on disk. The
 * dialog turns a chosen filter into a format and an extension, ExportToFormat renders the page to
 * palette indexes, and the writer stores them as an image or lists the values as text.
 * RecordingDialogs answers the dialogs, so a handler and an answer must be set before the call
 * that opens one. The output preferences and the test clock outlive a single test, which is why
 * the FixedTime fixture sets both before a test and resets them after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QRadioButton>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/tests/support/TestPages.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/Export.h"
#include "orvane/image/ExportImage.h"
#include "orvane/image/ImageExportFileDialog.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Time.h"
#include "platform/testing/TestFolder.h"
#include "qmvfileformat/PageKinds.h"

namespace fs = std::filesystem;

namespace export_test {

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines split at CR LF; a line ending any other way fails the test.
std::vector<std::string> CrLfLines(const std::string& text)
{
    // The separator closes a line: an "a" followed by two CR LF pairs gives "a" and an empty line,
    // with no extra entry for the end of the text.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CR LF: " << text.substr(start);
            break;
        }
        const std::string line = text.substr(start, end - start);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

// Changes only these preferences: the stored set is read first, so its other values survive the
// write. Separator 0 is a tab, 1 a comma and 2 a space. Size mode 1 exports at the page's own
// size, mode 0 uses the width and height, here 300 by 300.
void SetOutput(DWORD separator, DWORD suppressHeader, DWORD headings, DWORD sizeMode = 1, COLORREF overlay = 0)
{
    SOutput output;
    CAppPrefPersistence::GetInstance().GetOutput(output);
    output.SetSeparatorIndex(separator);
    output.SetHeaderSuppression(suppressHeader);
    output.SetColumnHeading(headings);
    output.SetExportSizeMode(sizeMode);
    output.SetExportWidth(300);
    output.SetExportHeight(300);
    output.SetOverlayColor(overlay);
    CAppPrefPersistence::GetInstance().SetOutput(output);
}

// Pins the local time, so a listing's date line can be compared as text. TearDown drops the pinned
// time and writes the same preferences as SetUp, not those stored before the test.
class FixedTime : public testing::Test {
protected:
    void SetUp() override
    {
        SYSTEMTIME time;
        time.wYear = 2025;
        time.wMonth = 11;
        time.wDay = 2;
        time.wHour = 8;
        time.wMinute = 30;
        time.wSecond = 15;
        platform::SetLocalTimeForTesting(time);
        SetOutput(0, 0, 0);
    }
    void TearDown() override
    {
        platform::SetLocalTimeForTesting(std::nullopt);
        SetOutput(0, 0, 0);
    }

    lumo_test::TestFolder m_folder{"lumo-export"};
};

// Gives a 3 by 2 page whose raw value is 10 * row + column. With scale 0.5 and offset 1.0 the
// listed value is raw * 0.5 + 1: column 2 of row 1 holds 12 and lists as 7.0.
std::unique_ptr<CImageDataPage> SmallImage()
{
    auto page = fotrix::test::MakeImage(3, 2, [](int c, int r) { return 10 * r + c; });
    page->SetZScale(0.5f);
    page->SetZOffset(1.0f);
    page->SetLabel(L"Topo");
    page->SetPath(L"C:\\data\\scan.wz4");
    page->SetDate(L"01/02/25");
    page->SetTime(L"10:11:12");
    page->SetZUnits(L"m");
    page->SetXUnits(L"m");
    page->SetYUnits(L"m");
    page->SetSystemText(L"sys");
    page->SetSessionText(L"ses");
    page->SetUserText(L"usr");
    return page;
}

}  // namespace export_test

using namespace export_test;

TEST(ExportFormats, TableGivesExtensionsFiltersAndTheFormatOfEachFilter)
{
    struct SCase {
        int format;
        const wchar_t* extension;
        int filter;
    };
    // Filter order is not format order: text, format 10, sits at filter 7 and moves PNG and JPEG
    // to 8 and 9. Formats 9, 12 and 0 get the wildcard and filter 4.
    const SCase cases[] = {{1, L".raw", 1}, {2, L".pcx", 2}, {3, L".eps", 3}, {4, L".eps", 4},  {5, L".bmp", 5},
                           {6, L".tif", 6}, {7, L".png", 8}, {8, L".jpg", 9}, {10, L".txt", 7}, {9, L"*.*", 4},
                           {12, L"*.*", 4}, {0, L"*.*", 4}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.format);
        const CExport::SFormat info = CExport::FormatInfo(c.format);
        EXPECT_EQ(std::wstring(info.extension), c.extension);
        EXPECT_EQ(info.filterIndex, c.filter);
    }
    // The way back, by 1-based filter index. The 99 must not come out, because the second argument
    // counts only for filter 10, all files, where the current format is kept.
    const int formatOfFilter[] = {1, 2, 3, 4, 5, 6, 10, 7, 8};
    for (int index = 1; index <= 9; ++index)
        EXPECT_EQ(CExport::FormatFromFilter(index, 99), formatOfFilter[index - 1]) << index;
    EXPECT_EQ(CExport::FormatFromFilter(10, 6), 6);
    EXPECT_EQ(CExport::FormatFromFilter(10, 9), 9);

    EXPECT_EQ(CExport::ProposedName(L"a/b:c", 7), L"abc.png");
    EXPECT_EQ(CExport::ProposedName(L"..\\..\\x", 5), L"....x.bmp");
    EXPECT_EQ(CExport::ProposedName(L"Topo", 9), L"*.*");
    EXPECT_EQ(CExport::ProposedName(L"Topo", 12), L"*.*");

    EXPECT_EQ(CExport::ApplyFilterExtension(L"/d/x.foo", 6), L"/d/x.tif");
    // Only a dot in the last part of the path starts an extension: the one in the folder d.e is
    // left alone, and .png is appended to x.
    EXPECT_EQ(CExport::ApplyFilterExtension(L"/d.e/x", 8), L"/d.e/x.png");
    EXPECT_EQ(CExport::ApplyFilterExtension(L"/d/x.foo", 10), L"/d/x.foo");
}

TEST(ImageExportFileDialog, TypesEnableTheirControls)
{
    using S = CImageExportFileDialog::SControlStates;
    struct SCase {
        int filter;
        bool userSize;
        S states;
    };
    // The flags stand for the size choice, the two size fields and the listing settings. The
    // fields need both an image type and the user size. Raw, filter 1, enables nothing even with
    // the user size on, and text, filter 7, only the last group.
    const SCase cases[] = {
        {1, true, S{false, false, false}},  {7, true, S{false, false, true}},  {2, true, S{true, true, false}},
        {2, false, S{true, false, false}}, {9, true, S{true, true, false}},   {10, false, S{true, false, false}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(CImageExportFileDialog::ControlStates(c.filter, c.userSize), c.states);
    }
}

TEST_F(FixedTime, ExportDialogFollowsTheTypeAndRewritesTheExtension)
{
    // Size mode 0, the user size, is needed here: under the fixture's mode 1 the two size fields
    // would stay disabled after the change to TIFF.
    SetOutput(0, 0, 0, 0);
    RecordingDialogs dialogs;
    CImageExportFileDialog dialog(L".txt", L"page.txt", CExport::kFilter, 7);
    dialog.OnInitDialog();
    for (const int id : {9725, 9726, 9728, 9729})
        EXPECT_FALSE(dialog.GetControl(id)->isEnabled()) << id;
    for (const int id : {7490, 7491, 7492})
        EXPECT_TRUE(dialog.GetControl(id)->isEnabled()) << id;
    for (const int id : {9727, 9735, 9736})
        EXPECT_TRUE(dialog.GetControl(id)->isHidden()) << id;
    auto* overlay = static_cast<QCheckBox*>(dialog.GetControl(9732));
    EXPECT_FALSE(overlay->isChecked());
    EXPECT_FALSE(overlay->isEnabled());
    QLineEdit* name = dialog.GetFileNameEdit();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("controlId").toInt(), 1152);
    EXPECT_EQ(name->text(), "page.txt");

    // The user picks TIFF in the type list.
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(combo, nullptr);
    // setCurrentIndex alone emits neither of the activated signals; Qt sends those for a user's
    // choice, so they are emitted by hand. Row 5 counts from 0 and is filter 6.
    combo->setCurrentIndex(5);
    emit combo->activated(5);
    emit combo->textActivated(combo->itemText(5));
    EXPECT_EQ(dialog.GetFilterIndex(), 6);
    EXPECT_EQ(name->text(), "page.tif");
    for (const int id : {9725, 9726, 9728, 9729})
        EXPECT_TRUE(dialog.GetControl(id)->isEnabled()) << id;
    for (const int id : {7490, 7491, 7492})
        EXPECT_FALSE(dialog.GetControl(id)->isEnabled()) << id;
    static_cast<QRadioButton*>(dialog.GetControl(9726))->click();
    EXPECT_FALSE(dialog.GetControl(9728)->isEnabled());
    EXPECT_FALSE(dialog.GetControl(9729)->isEnabled());

    dialog.OnFileTypeChange(10);   // all files: the name keeps its extension
    EXPECT_EQ(name->text(), "page.tif");
    dialog.OnFileTypeChange(1);
    EXPECT_EQ(name->text(), "page.raw");
    EXPECT_FALSE(dialog.GetControl(9725)->isEnabled());
}

namespace export_test {

// Answers the export dialog: keeps or picks a filter, and names the file.
void AnswerDialog(RecordingDialogs& dialogs, const fs::path& path, int filterIndex = 0)
{
    // The handler runs later, inside the export call, so it keeps copies of the path and the
    // filter. The cast to a reference throws if another kind of dialog appears. A filter of 0
    // leaves the one the dialog opened with.
    dialogs.OnDialog([path, filterIndex](QDialog& shown) {
        auto& dialog = dynamic_cast<CImageExportFileDialog&>(shown);
        if (filterIndex != 0)
            dialog.OnFileTypeChange(filterIndex);
        dialog.selectFile(QString::fromStdString(path.string()));
    });
    dialogs.Answer(IDOK);
}

}  // namespace export_test

TEST_F(FixedTime, GetFileNameProposesTheLabelAndTakesTheChosenFilter)
{
    auto page = SmallImage();
    page->SetLabel(L"a/b:c");
    RecordingDialogs dialogs;
    std::wstring proposed;
    int width = 0;
    int other = 0;
    dialogs.OnDialog([&](QDialog& shown) {
        auto& dialog = dynamic_cast<CImageExportFileDialog&>(shown);
        proposed = dialog.GetFileNameEdit()->text().toStdWString();
        width = dialog.m_nPageWidth;
        other = dialog.m_nWindowHeight;
        dialog.OnFileTypeChange(6);
        // The name has another type's extension: filter 6 must turn out.png into out.tif on the
        // way back.
        dialog.selectFile(QString::fromStdString((m_folder / "out.png").string()));
    });
    dialogs.Answer(IDOK);
    std::wstring out;
    int format = 7;
    ASSERT_TRUE(CExport::GetFileName(out, format, page.get()));
    EXPECT_EQ(proposed, L"abc.png");
    EXPECT_EQ(width, 3);
    EXPECT_EQ(other, 200);
    EXPECT_EQ(out, (m_folder / "out.tif").wstring());
    EXPECT_EQ(format, 6);

    dialogs.Answer(IDCANCEL);
    dialogs.OnDialog([&](QDialog& shown) { width = dynamic_cast<CKyvFileDialog&>(shown).m_nPageWidth; });
    EXPECT_FALSE(CExport::GetFileName(out, format, nullptr));
    EXPECT_EQ(width, 256);
}

TEST_F(FixedTime, FormatsWithoutWriterShowTheDialogAndWriteNothing)
{
    auto page = SmallImage();
    for (const int format : {9, 12}) {
        SCOPED_TRACE(format);
        RecordingDialogs dialogs;
        int shownFilter = 0;
        dialogs.OnDialog([&](QDialog& shown) {
            auto& dialog = dynamic_cast<CImageExportFileDialog&>(shown);
            shownFilter = dialog.GetFilterIndex();
            // A name is chosen and the dialog accepted, so the 0 and the empty folder below come
            // from the format and not from a cancel.
            dialog.selectFile(QString::fromStdString((m_folder / "none.eps").string()));
        });
        dialogs.Answer(IDOK);
        EXPECT_EQ(CExport::ExportToFormat(format, page.get(), fotrix::CDisplayParams::m_sDefaultContrast), 0);
        EXPECT_EQ(shownFilter, 4);
        EXPECT_TRUE(fs::is_empty(m_folder.Path()));
    }
}

TEST_F(FixedTime, ExportToFormatRendersThePageWithTheOverlayAsBackground)
{
    auto page = fotrix::test::MakeImage(6, 4, [](int c, int r) { return c * 7 + r * 50; });
    SetOutput(0, 0, 0, 1, RGB(10, 20, 30));
    RecordingDialogs dialogs;
    AnswerDialog(dialogs, m_folder / "p.bmp");
    ASSERT_EQ(CExport::ExportToFormat(5, page.get(), fotrix::CDisplayParams::m_sDefaultContrast), 1);
    const QImage image = QImageReader(QString::fromStdString((m_folder / "p.bmp").string())).read();
    ASSERT_EQ(image.size(), QSize(6, 4));
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    // Index 255 is the background entry and carries the overlay colour. The colour is rebuilt with
    // qRgb, since COLORREF keeps red in the low byte and QRgb keeps it in bits 16 to 23.
    EXPECT_EQ(image.color(255), qRgb(10, 20, 30));
    EXPECT_NE(image.pixelIndex(0, 0), image.pixelIndex(5, 3));

    // The call below still asks for format 5; filter 1, chosen in the dialog, overrides it.
    AnswerDialog(dialogs, m_folder / "p.raw", 1);
    ASSERT_EQ(CExport::ExportToFormat(5, page.get(), fotrix::CDisplayParams::m_sDefaultContrast), 1);
    const std::string raw = ReadText(m_folder / "p.raw");
    // 6 * 4 pixels of one byte each; a BMP row of 6 would take 8 bytes, as its rows are filled up
    // to a multiple of 4. The cast below keeps indexes above 127 from turning negative where char
    // is signed.
    ASSERT_EQ(raw.size(), 24u);
    // The same indexes, top row first, without padding.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(static_cast<uint8_t>(raw[static_cast<size_t>(6 * y + x)]), image.pixelIndex(x, y));

    AnswerDialog(dialogs, m_folder / "p.txt", 7);
    ASSERT_EQ(CExport::ExportToFormat(5, page.get(), fotrix::CDisplayParams::m_sDefaultContrast), 1);
    EXPECT_EQ(ReadText(m_folder / "p.txt").rfind("Ascii Data Listing\r\n", 0), 0u);
}

TEST_F(FixedTime, ImageListingHasItsHeaderAndTheValuesPerRow)
{
    auto page = SmallImage();
    CExportImage writer;
    const fs::path path = m_folder / "l.txt";
    ASSERT_EQ(writer.ListDataPage(page.get(), CExportImage::kListImage, path, 0, 0, 2, 1), 1);
    const std::vector<std::string> lines = CrLfLines(ReadText(path));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Ascii Data Listing");
    EXPECT_EQ(lines[1], "");
    // The time of listing comes from the pinned clock; the next line has the page's own date and
    // time, and its path with forward slashes.
    EXPECT_EQ(lines[2], "Data listed on 11/02/25 08:30:15");
    EXPECT_EQ(lines[3], "file C:/data/scan.wz4, 01/02/25 10:11:12");
    EXPECT_EQ(lines[4].rfind("\tTopo bias ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5], "\tsys; ses; usr");
    EXPECT_EQ(lines[6], "page size 3 by 2 pixels, listing (0,0) to (2,1)");
    EXPECT_EQ(lines[7].rfind("page dimensions ", 0), 0u);
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[9], "Image data: Topo [m]");
    EXPECT_EQ(lines[10], "");
    EXPECT_EQ(lines[11], "         0\t1.0000000E+000\t1.5000000E+000\t2.0000000E+000");
    EXPECT_EQ(lines[12], "         1\t6.0000000E+000\t6.5000000E+000\t7.0000000E+000");
}

TEST_F(FixedTime, ListingSettingsChooseDelimiterHeaderAndHeadings)
{
    auto page = SmallImage();
    page->SetPath(L"");
    SetOutput(1, 1, 1);
    // The end corner (5,9) lies outside the page and is cut back to (2,1). With the header
    // suppressed the listing begins at the page size line, and only columns 1 and 2 of row 1
    // remain, raw 11 and 12.
    std::vector<std::string> lines = CrLfLines(CExportImage::MakeListing(*page, CExportImage::kListImage, 1, 1, 5, 9));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "page size 3 by 2 pixels, listing (1,1) to (2,1)");
    EXPECT_EQ(lines[5], "DATA TABLE 1");
    EXPECT_EQ(lines[6], "         1,6.5000000E+000,7.0000000E+000");

    SetOutput(2, 0, 0);
    lines = CrLfLines(CExportImage::MakeListing(*page, CExportImage::kListImage, 0, 1, 0, 1));
    EXPECT_EQ(lines[3], "file Topo, 01/02/25 10:11:12");   // the label without a path
    EXPECT_EQ(lines.back(), "         1 6.0000000E+000");
}

TEST_F(FixedTime, CurveAndTextListings)
{
    SetOutput(0, 1, 0);
    CLineDataPage curves;
    curves.SetPageRect({0, 0, 2, 2});
    curves.SetXScale(0.5f);
    curves.SetXOffset(1.0f);
    curves.SetXUnits(L"V");
    curves.SetZUnits(L"A");
    curves.SetLabel(L"IV");
    // The floats lie curve after curve: 1 and 2 are the first, 3 and 4 the second, 16 bytes in
    // all. The listing turns them so that a row holds one point of both curves, with x = index *
    // 0.5 + 1.0.
    curves.m_pFloatData = {1.0f, 2.0f, 3.0f, 4.0f};
    curves.SetPageDataSize(16);
    std::vector<std::string> lines = CrLfLines(CExportImage::MakeListing(curves, CExportImage::kListSpectra, 0, 0, 0, 0));
    const std::vector<std::string> expected = {
        "2 lines of 2 points, x units V y units A",
        "IV",
        "raw data",
        "1x V\ty1 A\t2x V\ty2 A",
        "1.0000000E+000\t1.0000000E+000\t1.0000000E+000\t3.0000000E+000",
        "1.5000000E+000\t2.0000000E+000\t1.5000000E+000\t4.0000000E+000",
    };
    EXPECT_EQ(lines, expected);
    lines = CrLfLines(CExportImage::MakeListing(curves, CExportImage::kListLine, 0, 0, 0, 0));
    EXPECT_EQ(lines[0], "page 1 of 1 has 2 lines of 2 points");

    CTextDataPage text;
    std::wstring body = L"short line\n";
    for (int i = 0; i < 12; ++i)
        body += L"word" + std::to_wstring(i) + L", ";
    // One more than the text, for a closing zero: make_unique clears the array and the loop does
    // not reach the last element.
    const size_t count = body.size() + 1;
    auto values = std::make_unique<int32_t[]>(count);
    for (size_t i = 0; i < body.size(); ++i)
        values[i] = static_cast<int32_t>(body[i]);
    text.SetPageData(std::move(values), count);
    lines = CrLfLines(CExportImage::MakeListing(text, CExportImage::kListText, 0, 0, 0, 0));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "short line");
    // The twelve words take 10 * 7 + 2 * 8 = 86 characters, too many for the limit of 70, so they
    // must fill two lines. The break falls after a space or a comma, and the second line is
    // indented by two spaces.
    EXPECT_LE(lines[1].size(), 70u);
    EXPECT_GT(lines[1].size(), 35u);
    EXPECT_TRUE(lines[1].back() == ' ' || lines[1].back() == ',') << lines[1];
    EXPECT_EQ(lines[2].rfind("  ", 0), 0u);
}

TEST_F(FixedTime, ListingIntoAnUnwritableFolderShowsTheMessageAndKeepsTheOldFile)
{
    auto page = SmallImage();
    const fs::path path = m_folder / "old.txt";
    // The stream is a temporary, closed at the end of the statement, so the text is written out
    // before the folder becomes read-only.
    std::ofstream(path, std::ios::binary) << "old listing";
    ASSERT_TRUE(m_folder.MakeReadOnly());
    RecordingDialogs dialogs;
    CExportImage writer;
    EXPECT_EQ(writer.ListDataPage(page.get(), CExportImage::kListImage, path, 0, 0, 2, 1), 0);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_NE(dialogs.Calls()[0].text.find(path.wstring()), std::wstring::npos);
    m_folder.MakeWritable();
    EXPECT_EQ(ReadText(path), "old listing");
}

TEST(ExportCanvas, PixelMapLiesAtItsImagePlaceOnABackgroundCanvas)
{
    lumo_test::TestFolder folder("lumo-export");
    RecordingDialogs dialogs;
    fotrix::SPixMap map;
    map.rcOutput = {0, 0, 5, 3};
    map.rcImage = {1, 1, 2, 1};
    map.pPixels = std::make_unique<uint16_t[]>(4);
    map.pPixels[0] = 7;
    map.pPixels[1] = 0x108;   // only the low byte is an index
    BITMAPINFO info;
    info.bmiHeader = fotrix::CDisplayParams::m_sBitmapHeader;
    // A grey ramp makes each palette colour show its own index, so the TIFF colours below can be
    // read back as indexes.
    for (int i = 0; i < 256; ++i)
        info.bmiColors[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};

    ASSERT_EQ(CExport::Export(CExportImage::kFormatRaw, folder / "c.raw", &map, &info), 1);
    // Three rows of five bytes: background 255 all round, and in the middle row the indexes 7 and
    // 8, since 0x108 keeps only 0x08.
    const std::string expected = std::string(5, '\xFF') + "\xFF\x07\x08\xFF\xFF" + std::string(5, '\xFF');
    EXPECT_EQ(ReadText(folder / "c.raw"), expected);

    ASSERT_EQ(CExport::Export(CExportImage::kFormatTiff, folder / "c.tif", &map, &info), 1);
    const QImage tiff = QImageReader(QString::fromStdString((folder / "c.tif").string())).read();
    ASSERT_EQ(tiff.size(), QSize(5, 3));
    EXPECT_EQ(tiff.pixel(1, 1), qRgb(7, 7, 7));
    EXPECT_EQ(tiff.pixel(2, 1), qRgb(8, 8, 8));
    EXPECT_EQ(tiff.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_TRUE(dialogs.Calls().empty());

    // A file that cannot be written is a failure, with the message, and the old file stays.
    const fs::path old = folder / "old.eps";
    std::ofstream(old, std::ios::binary) << "old";
    ASSERT_TRUE(folder.MakeReadOnly());
    EXPECT_EQ(CExport::Export(CExportImage::kFormatColorEps, old, &map, &info), 0);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_NE(dialogs.Calls()[0].text.find(old.wstring()), std::wstring::npos);
    folder.MakeWritable();
    EXPECT_EQ(ReadText(old), "old");
    EXPECT_EQ(CExport::Export(CExportImage::kFormatRaw, folder / "n.raw", nullptr, &info), 0);
}

TEST_F(FixedTime, ExportToFormatIntoAnUnwritableFolderFailsAndSaysWhere)
{
    auto page = fotrix::test::MakeImage(4, 4, [](int c, int r) { return c + r; });
    const fs::path path = m_folder / "p.pcx";
    std::ofstream(path, std::ios::binary) << "kept";
    ASSERT_TRUE(m_folder.MakeReadOnly());
    RecordingDialogs dialogs;
    AnswerDialog(dialogs, path);
    EXPECT_EQ(CExport::ExportToFormat(CExportImage::kFormatPcx, page.get(), fotrix::CDisplayParams::m_sDefaultContrast), 0);
    const auto& calls = dialogs.Calls();
    // back() needs a list that is not empty. Only the last call is checked, so a record of the
    // export dialog before it does no harm.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().kind, RecordingDialogs::EKind::MessageBox);
    EXPECT_NE(calls.back().text.find(path.wstring()), std::wstring::npos);
    m_folder.MakeWritable();
    EXPECT_EQ(ReadText(path), "kept");
}
