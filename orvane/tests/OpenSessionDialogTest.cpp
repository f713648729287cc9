/*
 * Checks that choosing a session file shows the picture stored in it, and that any unfit file
 * leaves the preview empty. The picture travels as a BMP, encoded in Base64 between two tags of
 * the session text; the reader decodes and checks it, and the dialog paints it scaled and centred.
 * Helpers build sound pictures and files, which the tests then damage in single places. Dialog
 * tests select a file, mostly through OnFileNameChange, and judge by HasPreview and the painted
 * pixels, while the reader tests need no dialog.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QTest>

#include "orvane/controls/OpenSessionDialog.h"
#include "orvane/controls/SessionPreviewReader.h"
#include "orvane/foundation/Help.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/RecordingUrlHandler.h"
#include "ovik/Base64Coder.h"
#include "platform/testing/TestFolder.h"

namespace fs = std::filesystem;

namespace open_session_dialog_test {

// The three channels differ, so a picture read with red and blue swapped would fail the pixel
// checks.
const QColor kPictureColour(10, 120, 200);

// A BMP file image as the session writer stores it.
std::vector<unsigned char> BmpFileImage(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return {bytes.begin(), bytes.end()};
}

// Qt writes an RGB32 picture as a 24-bit BMP: 54 header bytes, then rows padded to a multiple of
// four bytes. 200 x 90 gives 54 + 600 x 90 = 54054 bytes.
std::vector<unsigned char> PlainBmp(int width, int height, QColor colour = kPictureColour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return BmpFileImage(picture);
}

// Puts the given text between the tags unchanged, so a test can also pass cut or meaningless
// Base64.
std::string SessionText(const std::string& base64)
{
    return "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<OrqSession>\r\n<SESSIONPREVIEWIMAGE>" + base64 +
           "</SESSIONPREVIEWIMAGE>\r\n<Windows/>\r\n</OrqSession>\r\n";
}

std::string SessionText(const std::vector<unsigned char>& image)
{
    return SessionText(Base64Coder::Encode(image));
}

void WriteFile(const fs::path& file, const std::string& text)
{
    // Binary mode keeps the line ends as given. The stream closes when the function returns, so
    // the file is complete before it is read.
    std::ofstream stream(file, std::ios::binary);
    stream << text;
}

// BMP fields are little-endian, so the lowest byte goes first: 257 is stored as 1, 1, 0, 0. The
// four bytes must lie inside the image, as nothing here checks the offset.
void PutDoubleWord(std::vector<unsigned char>& image, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

void PutWord(std::vector<unsigned char>& image, std::size_t offset, std::uint16_t value)
{
    image[offset] = static_cast<unsigned char>(value);
    image[offset + 1] = static_cast<unsigned char>(value >> 8);
}

// The preview area as painted, 304 x 159: 300 x 150 once shrunk.
QImage PaintedArea(COpenSessionDialog& dialog)
{
    // grab() paints the widget even when the dialog was never shown. The fixed format makes each
    // pixel opaque, so it can be compared directly with QColor::rgb().
    return dialog.GetControl(COpenSessionDialog::kPreviewArea)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor Face(const COpenSessionDialog& dialog)
{
    return dialog.palette().color(QPalette::Button);
}

// Whether every pixel of the area has the face colour.
bool IsEmptyArea(COpenSessionDialog& dialog)
{
    const QImage area = PaintedArea(dialog);
    const QRgb face = Face(dialog).rgb();
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            if (area.pixel(x, y) != face)
                return false;
    return true;
}

class OpenSessionDialogTest : public ::testing::Test {
protected:
    OpenSessionDialogTest()
    {
        // The fixed size keeps a layout from changing the area later. The resize is needed as
        // well, because the dialog is not shown and no layout pass has applied that size yet.
        m_dialog.GetControl(COpenSessionDialog::kPreviewArea)->setFixedSize(304, 159);
        m_dialog.GetControl(COpenSessionDialog::kPreviewArea)->resize(304, 159);
    }

    // A second call with the same name overwrites the file, which the loops rely on when they
    // reuse one name for several contents.
    fs::path Session(const std::string& name, const std::string& text)
    {
        const fs::path file = m_folder / name;
        WriteFile(file, text);
        return file;
    }

    lumo_test::TestFolder m_folder{"lumo-opensession"};
    COpenSessionDialog m_dialog;
};

}  // namespace open_session_dialog_test

using namespace open_session_dialog_test;

TEST_F(OpenSessionDialogTest, OpensSessionFilesWithThePreviewOn)
{
    EXPECT_EQ(m_dialog.acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(m_dialog.GetDefaultExtension(), L"*.xms");
    std::wstring pattern;
    // Filter numbers start at 1. The dialog has two filters, so 3 lies past the end and gives
    // FALSE.
    EXPECT_EQ(m_dialog.GetFileExtension(1, pattern), TRUE);
    EXPECT_EQ(pattern, L"*.xms;*.xml");
    EXPECT_EQ(m_dialog.GetFileExtension(2, pattern), TRUE);
    EXPECT_EQ(pattern, L"*.*");
    EXPECT_EQ(m_dialog.GetFileExtension(3, pattern), FALSE);
    EXPECT_EQ(m_dialog.m_bShowPreview, 1);
    auto* check = qobject_cast<QCheckBox*>(m_dialog.GetControl(COpenSessionDialog::kPreviewCheck));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isChecked());
    // A 10 x 10 picture is held before a file is chosen, although the area is painted empty. Its
    // size therefore does not tell whether there is a preview.
    EXPECT_EQ(m_dialog.GetPreviewPicture().size(), QSize(10, 10));
    EXPECT_TRUE(IsEmptyArea(m_dialog));
}

TEST_F(OpenSessionDialogTest, DrawsThePictureScaledToFitAndCentred)
{
    const fs::path file = Session("run.xms", SessionText(PlainBmp(200, 90)));
    m_dialog.OnFileNameChange(file.wstring());
    ASSERT_TRUE(m_dialog.HasPreview());
    EXPECT_EQ(m_dialog.GetPreviewPicture().size(), QSize(200, 90));
    // The area of 304 x 159 less 2 pixels left, right and below, and 7 above.
    EXPECT_EQ(m_dialog.GetPreviewRect(), QRect(2, 7, 300, 150));
    const QRect drawn = COpenSessionDialog::FitPicture(m_dialog.GetPreviewRect(), QSize(200, 90));
    // The width allows a factor of 1.5 and the height 1.67. The smaller one gives 300 x 135, and
    // the 15 rows left over put 7 above the picture.
    EXPECT_EQ(drawn, QRect(2 + 0, 7 + 7, 300, 135));

    const QImage area = PaintedArea(m_dialog);
    const QRgb face = Face(m_dialog).rgb();
    const QRgb colour = kPictureColour.rgb();
    struct Probe { int x, y; QRgb rgb; };
    // The corners and the centre must have the picture's colour. The other points lie just outside
    // each edge, where columns run from 2 to 301 and rows from 14 to 148, so a shift by one pixel
    // fails.
    const Probe probes[] = {
        {2, 14, colour},   {301, 14, colour},  {2, 148, colour}, {301, 148, colour}, {150, 80, colour},
        {150, 13, face},   {150, 149, face},   {1, 80, face},    {302, 80, face},    {0, 0, face},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(testing::Message() << probe.x << ", " << probe.y);
        EXPECT_EQ(area.pixel(probe.x, probe.y), probe.rgb);
    }
}

TEST(OpenSessionDialog, FitsThePictureBothWaysInSinglePrecision)
{
    struct Case { QRect area; QSize picture; QRect drawn; };
    // The smaller of the two ratios scales both sides, and sizes and offsets are cut to whole
    // pixels: 400 x 100 in 100 x 100 gives 100 x 25 at 37, half of 75. An empty picture or area
    // gives an empty rectangle, which also avoids dividing by zero.
    const Case cases[] = {
        {{0, 0, 300, 150}, {200, 90}, {0, 7, 300, 135}},
        {{2, 7, 300, 150}, {10, 10}, {77, 7, 150, 150}},      // enlarged
        {{0, 0, 100, 100}, {400, 100}, {0, 37, 100, 25}},     // reduced
        {{0, 0, 100, 100}, {99, 99}, {0, 0, 99, 99}},         // 99 x (100 / 99) is 99.99999 in single precision
        {{0, 0, 300, 150}, {300, 150}, {0, 0, 300, 150}},
        {{0, 0, 300, 150}, {0, 0}, {}},
        {{0, 0, 0, 150}, {200, 90}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << " x " << c.picture.height() << " in "
                                        << c.area.width() << " x " << c.area.height());
        EXPECT_EQ(COpenSessionDialog::FitPicture(c.area, c.picture), c.drawn);
    }
}

TEST_F(OpenSessionDialogTest, SessionExtensionsCountInAnyCase)
{
    const std::string text = SessionText(PlainBmp(20, 9));
    struct Case { const char* name; bool preview; };
    // The content is the same sound session each time, so the name alone decides. "xms" has no
    // extension at all, and "xmsx" shows that the whole extension must match, not only its start.
    const Case cases[] = {{"A.XML", true}, {"b.Xms", true}, {"c.xml", true}, {"d.txt", false}, {"xms", false},
                          {"e.xmsx", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialog.OnFileNameChange(Session(c.name, text).wstring());
        EXPECT_EQ(m_dialog.HasPreview(), c.preview);
        EXPECT_EQ(CSessionPreviewReader::IsSessionFile(c.name), c.preview);
    }
}

// Each damaged file follows a sound one, so the area must also be cleared of the picture before.
TEST_F(OpenSessionDialogTest, DamagedSessionsShowTheEmptyArea)
{
    const fs::path good = Session("good.xms", SessionText(PlainBmp(200, 90)));
    const std::vector<unsigned char> bmp = PlainBmp(200, 90);
    const std::string base64 = Base64Coder::Encode(bmp);
    std::vector<unsigned char> claimsMore = bmp;
    // Offset 2 holds the file size. One more than the real size must be enough for a refusal.
    PutDoubleWord(claimsMore, 2, static_cast<std::uint32_t>(bmp.size() + 1));
    std::vector<unsigned char> notBm = bmp;
    // A BMP begins with the letters BM; this breaks the second one and leaves the rest sound.
    notBm[1] = 'X';
    struct Case { const char* what; std::string text; };
    // Most cases break the text around the picture or its Base64. In the cut ones the header
    // survives: four characters carry three bytes, so even one missing group leaves fewer bytes
    // than the 54054 the header claims.
    const Case cases[] = {
        {"no element", "<OrqSession><Windows/></OrqSession>"},
        {"only the opening tag", "<OrqSession><SESSIONPREVIEWIMAGE>" + base64},
        {"closing tag before the opening one", "</SESSIONPREVIEWIMAGE><SESSIONPREVIEWIMAGE>" + base64},
        {"empty element", SessionText(std::string())},
        {"truncated Base64", SessionText(base64.substr(0, base64.size() / 2))},
        {"Base64 cut by one group", SessionText(base64.substr(0, base64.size() - 4))},
        {"header claims more than decoded", SessionText(claimsMore)},
        {"not a BMP", SessionText(notBm)},
        {"no Base64 at all", SessionText(std::string("<&>!!!"))},
        {"empty file", std::string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialog.OnFileNameChange(good.wstring());
        ASSERT_TRUE(m_dialog.HasPreview());
        // Each case overwrites the same file, and the sound one is selected in between, so the
        // dialog sees a new name every time.
        m_dialog.OnFileNameChange(Session("damaged.xms", c.text).wstring());
        EXPECT_FALSE(m_dialog.HasPreview());
        EXPECT_TRUE(IsEmptyArea(m_dialog));
    }
}

TEST_F(OpenSessionDialogTest, FilesThatCannotBeReadShowTheEmptyArea)
{
    const fs::path good = Session("good.xms", SessionText(PlainBmp(200, 90)));
    fs::create_directory(m_folder / "folder.xms");
    // The link's target comes first and is never created, so the link exists while the file behind
    // it does not.
    fs::create_symlink(m_folder / "gone.xms", m_folder / "dangling.xms");
    // A pipe has to be recognised before it is opened; otherwise the test would hang instead of
    // failing.
    ASSERT_EQ(::mkfifo((m_folder / "pipe.xms").c_str(), 0600), 0);   // opening it would wait for a writer
    for (const char* name : {"missing.xms", "folder.xms", "dangling.xms", "pipe.xms"}) {
        SCOPED_TRACE(name);
        m_dialog.OnFileNameChange(good.wstring());
        ASSERT_TRUE(m_dialog.HasPreview());
        m_dialog.OnFileNameChange((m_folder / name).wstring());
        EXPECT_FALSE(m_dialog.HasPreview());
        EXPECT_TRUE(IsEmptyArea(m_dialog));
    }
}

TEST_F(OpenSessionDialogTest, FilesOverThirtyTwoMebibytesAreNotRead)
{
    const std::string text = SessionText(PlainBmp(20, 9));
    struct Case { std::uintmax_t size; bool preview; };
    // The limit itself is still read and one byte more is not.
    const Case cases[] = {{CSessionPreviewReader::kMaxFileBytes, true},
                          {CSessionPreviewReader::kMaxFileBytes + 1, false},
                          {std::uintmax_t{40} << 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Written afresh in each round, so the file is short again before it is stretched.
        const fs::path file = Session("large.xms", text);
        // The complete picture stands at the front, so a reader that took only the first part of
        // the file would find it. The size alone must cause the refusal.
        fs::resize_file(file, c.size);   // the picture comes first, zeros after it
        m_dialog.OnFileNameChange(file.wstring());
        EXPECT_EQ(m_dialog.HasPreview(), c.preview);
    }
}

TEST_F(OpenSessionDialogTest, PreviewCheckBoxClearsAndReloadsTheSelection)
{
    const fs::path file = Session("run.xms", SessionText(PlainBmp(200, 90)));
    // Sends the signal that a file dialog emits on a new selection, which also tests that it is
    // connected to the preview.
    emit m_dialog.currentChanged(QString::fromStdWString(file.wstring()));
    ASSERT_TRUE(m_dialog.HasPreview());
    auto* check = qobject_cast<QCheckBox*>(m_dialog.GetControl(COpenSessionDialog::kPreviewCheck));
    check->click();
    EXPECT_EQ(m_dialog.m_bShowPreview, 0);
    EXPECT_FALSE(m_dialog.HasPreview());
    EXPECT_TRUE(IsEmptyArea(m_dialog));
    // The file is not read now, but the dialog still has to know the selection: the next click on
    // the box brings the picture back without another one.
    m_dialog.OnFileNameChange(file.wstring());   // not read while off
    EXPECT_FALSE(m_dialog.HasPreview());
    check->click();
    EXPECT_EQ(m_dialog.m_bShowPreview, 1);
    EXPECT_TRUE(m_dialog.HasPreview());
    EXPECT_EQ(PaintedArea(m_dialog).pixel(150, 80), kPictureColour.rgb());
}

TEST_F(OpenSessionDialogTest, RuleOverThePanelTakesThePanelWidth)
{
    QWidget* rule = m_dialog.GetControl(COpenSessionDialog::kPanelRule);
    ASSERT_NE(rule, nullptr);
    QWidget* panel = rule->parentWidget();
    // Taken before the first layout. From here only the width may change; position and height must
    // stay as they were.
    const QRect before = rule->geometry();
    // Sized before it is shown, so the first layout is tested here, and the resize below tests a
    // change while the dialog is visible.
    m_dialog.resize(700, 600);
    m_dialog.show();
    EXPECT_EQ(rule->geometry(), QRect(before.topLeft(), QSize(panel->width(), before.height())));
    m_dialog.resize(900, 650);
    EXPECT_EQ(rule->width(), panel->width());
    EXPECT_EQ(rule->geometry().topLeft(), before.topLeft());
    EXPECT_EQ(rule->height(), before.height());
    m_dialog.hide();
}

// Every field of the headers checked against the bytes that are there.
TEST(SessionPreviewReader, ChecksTheBmpHeadersAgainstTheImage)
{
    const std::vector<unsigned char> good = PlainBmp(200, 90);
    // The offsets and limits in the table count on this exact layout, with the pixels starting at
    // 54 and no gap at the end. If Qt wrote something else, the cases would test the wrong fields.
    ASSERT_EQ(good.size(), 54u + 600u * 90u);
    // bytes is the width of the field to overwrite, and 0 leaves the image as it is. value is 64
    // bits wide so that it can hold both negative numbers and 0xFFFFFFF0.
    struct Case { const char* what; std::size_t offset; int bytes; std::int64_t value; bool sound; };
    const auto size = static_cast<std::int64_t>(good.size());
    // A negative height means rows stored from the top and is sound, but the most negative one has
    // no positive counterpart in 32 bits. A pixel offset of 55 would end the rows one byte past
    // the image. A table of 3 colours takes 12 bytes after the headers and would run into pixels
    // that start at 54.
    const Case cases[] = {
        {"as written", 0, 0, 0, true},
        {"top-down rows", 22, 4, -90, true},
        {"file size short of the rows", 2, 4, size - 1, false},
        {"file size past the bytes", 2, 4, size + 1, false},
        {"pixel offset inside the headers", 10, 4, 50, false},
        {"pixel offset pushing the rows past the end", 10, 4, 55, false},
        {"pixel offset far past the end", 10, 4, 0xFFFFFFF0, false},
        {"core header", 14, 4, 12, false},
        {"header past the bytes", 14, 4, 0x7FFFFFFF, false},
        {"width 0", 18, 4, 0, false},
        {"negative width", 18, 4, -200, false},
        {"width past the limit", 18, 4, 16385, false},
        {"height 0", 22, 4, 0, false},
        {"height past the limit", 22, 4, 16385, false},
        {"most negative height", 22, 4, INT32_MIN, false},
        {"two planes", 26, 2, 2, false},
        {"bit count 7", 28, 2, 7, false},
        {"bit count 0", 28, 2, 0, false},
        {"run-length rows", 30, 4, 1, false},
        {"bit fields at 24 bits", 30, 4, 3, false},
        {"colour table past the pixels", 46, 4, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> image = good;
        if (c.bytes == 4)
            PutDoubleWord(image, c.offset, static_cast<std::uint32_t>(c.value));
        else if (c.bytes == 2)
            PutWord(image, c.offset, static_cast<std::uint16_t>(c.value));
        EXPECT_EQ(CSessionPreviewReader::CheckBmpFileImage(image), c.sound);
        // Loading must agree with the check in every case: a refused image gives a null picture,
        // and an accepted one really loads.
        EXPECT_EQ(CSessionPreviewReader::FromBmpFileImage(image).isNull(), !c.sound);
    }
    // Cuts the image at every length from 0 to one byte short. None may pass, since the header
    // goes on claiming the full size.
    for (std::size_t length = 0; length < good.size(); ++length) {
        if (CSessionPreviewReader::CheckBmpFileImage({good.data(), length}))
            ADD_FAILURE() << "an image cut to " << length << " bytes passes";
    }
}

TEST(SessionPreviewReader, TakesPalettePicturesAndTheFirstElement)
{
    QImage indexed(16, 8, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), kPictureColour.rgb()});
    // Each pixel holds index 1, so the right colour comes out only if the palette is read too.
    // With index 0 a lost palette could pass as black.
    indexed.fill(1);
    std::vector<unsigned char> palette = BmpFileImage(indexed);
    ASSERT_TRUE(CSessionPreviewReader::CheckBmpFileImage(palette));
    const QImage read = CSessionPreviewReader::FromText(SessionText(palette));
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.size(), QSize(16, 8));
    EXPECT_EQ(read.pixel(3, 3), kPictureColour.rgb());
    // Offset 46 holds the number of colours used, and 8 bits can index 256 of them.
    PutDoubleWord(palette, 46, 257);   // more colours than 8 bits can index
    EXPECT_FALSE(CSessionPreviewReader::CheckBmpFileImage(palette));

    // Two whole sessions one after the other, with pictures that differ in size and colour, so it
    // is plain which element was taken.
    const std::string two = SessionText(PlainBmp(4, 4, Qt::red)) + SessionText(PlainBmp(6, 6, Qt::blue));
    const QImage first = CSessionPreviewReader::FromText(two);
    EXPECT_EQ(first.size(), QSize(4, 4));
    EXPECT_EQ(first.pixel(0, 0), QColor(Qt::red).rgb());
}

TEST_F(OpenSessionDialogTest, F1OpensTheTopicOfThePreviewControls)
{
    // The help file in the test's own stand-in for the program's folder.
    ProgramFolderScope program;
    // The path must be asked for after the scope above is in place, or it would point into the
    // real program folder.
    const fs::path help = GetHelpFilePath(EHelpFile::Analysis);
    // The file must exist for the topic to open without a message box. The temporary stream closes
    // at the end of this line, so the file is complete before the first key.
    std::ofstream(help) << "help";
    RecordingUrlHandler urls;
    RecordingDialogs dialogs;
    QTest::keyClick(m_dialog.GetControl(COpenSessionDialog::kPreviewCheck), Qt::Key_F1);
    QTest::keyClick(m_dialog.GetControl(COpenSessionDialog::kPreviewArea), Qt::Key_F1);
    ASSERT_EQ(urls.Urls().size(), 2u);
    EXPECT_EQ(fs::path(urls.Urls()[0].toLocalFile().toStdWString()), help);
    // The fragment of the address carries the topic number, one for each of the two controls.
    EXPECT_EQ(urls.Urls()[0].fragment(), "4343");
    EXPECT_EQ(urls.Urls()[1].fragment(), "4344");
    EXPECT_TRUE(dialogs.Calls().empty());
}

// Damaged headers of a palette picture and of a true-colour one, with a fixed seed: whatever
// loads has the size its header claims, and nothing reads past the bytes.
TEST(SessionPreviewReader, RandomHeaderDamageLoadsOnlyWhatTheHeadersDescribe)
{
    QImage indexed(13, 7, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255), kPictureColour.rgb()});
    indexed.fill(2);
    const std::vector<unsigned char> sources[] = {BmpFileImage(indexed), PlainBmp(11, 5)};
    // The standard fixes the sequence of mt19937 for a given seed, so the damage is the same in
    // every run and a round named in a failure can be repeated.
    std::mt19937 random(97);
    int loaded = 0;
    for (const auto& source : sources) {
        for (int round = 0; round < 1500; ++round) {
            std::vector<unsigned char> image = source;
            // One to four bytes change, all within the first 54, where the two headers lie. The
            // palette and the pixels stay sound.
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < changes; ++i)
                image[random() % 54] = static_cast<unsigned char>(random());
            // About a quarter of the images are also cut, to any length from 0 to one byte short.
            if (random() % 4 == 0)
                image.resize(random() % image.size());
            const QImage picture = CSessionPreviewReader::FromBmpFileImage(image);
            // A refusal is a valid outcome for damaged headers; only pictures that load are
            // checked further.
            if (picture.isNull())
                continue;
            ++loaded;
            std::int32_t width = 0;
            std::int32_t height = 0;
            // An image that loaded still has its headers, so these reads stay inside it. The copy
            // avoids an unaligned access at offset 18.
            std::memcpy(&width, image.data() + 18, 4);
            std::memcpy(&height, image.data() + 22, 4);
            // A negative height gives the same picture size with the rows reversed. Negating it
            // cannot overflow, because the most negative value is refused before loading.
            ASSERT_EQ(picture.size(), QSize(width, height < 0 ? -height : height)) << "round " << round;
        }
    }
    // Guards against an empty success: if the reader refused all 3000 images, the size check above
    // would never run.
    EXPECT_GT(loaded, 100);   // the damage also hits fields that do not matter
}
