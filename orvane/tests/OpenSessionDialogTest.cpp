#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QPalette>
#include <QPixmap>

#include "orvane/OpenSessionDialog.h"
#include "orvane/SessionPreviewReader.h"
#include "ovik/Base64Coder.h"
#include "platform/testing/TestFolder.h"

namespace fs = std::filesystem;

namespace open_session_dialog_test {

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

std::vector<unsigned char> PlainBmp(int width, int height, QColor colour = kPictureColour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return BmpFileImage(picture);
}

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
    std::ofstream stream(file, std::ios::binary);
    stream << text;
}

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
        m_dialog.GetControl(COpenSessionDialog::kPreviewArea)->setFixedSize(304, 159);
        m_dialog.GetControl(COpenSessionDialog::kPreviewArea)->resize(304, 159);
    }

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
    EXPECT_EQ(m_dialog.GetFileExtension(1, pattern), TRUE);
    EXPECT_EQ(pattern, L"*.xms;*.xml");
    EXPECT_EQ(m_dialog.GetFileExtension(2, pattern), TRUE);
    EXPECT_EQ(pattern, L"*.*");
    EXPECT_EQ(m_dialog.GetFileExtension(3, pattern), FALSE);
    EXPECT_EQ(m_dialog.m_bShowPreview, 1);
    auto* check = qobject_cast<QCheckBox*>(m_dialog.GetControl(COpenSessionDialog::kPreviewCheck));
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(m_dialog.GetPreviewPicture().size(), QSize(10, 10));
    EXPECT_TRUE(IsEmptyArea(m_dialog));
}

TEST_F(OpenSessionDialogTest, DrawsThePictureScaledToFitAndCentred)
{
    const fs::path file = Session("run.xms", SessionText(PlainBmp(200, 90)));
    m_dialog.OnFileNameChange(file.wstring());
    ASSERT_TRUE(m_dialog.HasPreview());
    EXPECT_EQ(m_dialog.GetPreviewPicture().size(), QSize(200, 90));
    EXPECT_EQ(m_dialog.GetPreviewRect(), QRect(2, 7, 300, 150));
    const QRect drawn = COpenSessionDialog::FitPicture(m_dialog.GetPreviewRect(), QSize(200, 90));
    EXPECT_EQ(drawn, QRect(2 + 0, 7 + 7, 300, 135));

    const QImage area = PaintedArea(m_dialog);
    const QRgb face = Face(m_dialog).rgb();
    const QRgb colour = kPictureColour.rgb();
    struct Probe { int x, y; QRgb rgb; };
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
