/*
 * Writes small pictures into the skins' folder, loads them into a COvalButton by id and checks the
 * size, the shape and the face that result. The fixture makes the pictures before each test and
 * their destructors remove them afterwards. A load replaces everything the earlier one set, so
 * several tests load twice to see the old face or cut disappear. An id of 0 leaves out an optional
 * picture, whereas an id without a file makes the whole load fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include <QImage>

#include "orvane/controls/BitmapButton.h"
#include "orvane/controls/DragWnd.h"
#include "orvane/tests/support/ProgramFolderScope.h"

namespace {

// A picture in the skins' folder for the test's life.
struct SBitmap {
    // The file is named after the id, which is how LoadBitmaps() reaches it from a number.
    SBitmap(UINT id, QSize size, QColor colour) : path(CDragWnd::SkinFolder() / (std::to_string(id) + ".png"))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        Save(image);
    }
    SBitmap(UINT id, const QImage& image) : path(CDragWnd::SkinFolder() / (std::to_string(id) + ".png")) { Save(image); }
    // The error_code form of remove() reports a failure without throwing, which a destructor must
    // not do.
    ~SBitmap()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    void Save(const QImage& image)
    {
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(image.save(QString::fromStdString(path.string())));
    }
    std::filesystem::path path;
};

// Ids of this process's own: the test shards share the skins' folder.
const UINT kBase = 90000000 + static_cast<UINT>(getpid() % 1000000) * 8;
// The base moves by 8 for each process id, which leaves room for these offsets. Process 1234 gets
// the base 90009872 and so 90009873 here.
const UINT kNormal = kBase + 1;
const UINT kPressed = kBase + 2;
const UINT kDisabled = kBase + 3;
const UINT kMask = kBase + 4;
const UINT kWhiteMask = kBase + 5;
// No SBitmap is made for this id, so a load that names it has to fail.
const UINT kMissing = kBase + 6;

// The rectangles of a QRegion do not overlap, so their areas add up to the pixel count.
int PixelCount(const QRegion& region)
{
    int count = 0;
    for (const QRect& rect : region)
        count += rect.width() * rect.height();
    return count;
}

// The bitmaps every test loads from.
class OvalButtonTest : public testing::Test {
protected:
    // One white pixel out of 16, in the corner, so the cut button keeps 15.
    static QImage CornerMask()
    {
        QImage mask(4, 4, QImage::Format_RGB32);
        mask.fill(Qt::black);
        mask.setPixelColor(0, 0, Qt::white);
        return mask;
    }

    // Declared first: the folder has to be in place when the pictures below are written, and it
    // goes after they are removed.
    ProgramFolderScope program;   // the skins' folder is the test's own, made and removed with it
    SBitmap normal{kNormal, QSize(4, 4), QColor(255, 0, 0)};
    SBitmap pressed{kPressed, QSize(4, 4), QColor(0, 255, 0)};
    SBitmap disabled{kDisabled, QSize(4, 4), QColor(0, 0, 255)};
    SBitmap mask{kMask, CornerMask()};
    SBitmap white{kWhiteMask, QSize(4, 4), QColor(255, 255, 255)};
    COvalButton button;
};

}  // namespace

TEST_F(OvalButtonTest, MaskCutsTheButtonToItsNonWhitePixels)
{
    // Starts larger than the pictures, so the size of 4 by 4 shows that the load resized it.
    button.resize(30, 30);
    ASSERT_EQ(button.LoadBitmaps(kNormal, kPressed, kDisabled, kMask), TRUE);
    EXPECT_EQ(button.size(), QSize(4, 4));
    ASSERT_TRUE(button.GetRegion().has_value());
    const QRegion& region = *button.GetRegion();
    EXPECT_EQ(PixelCount(region), 15);
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
    EXPECT_TRUE(region.contains(QPoint(1, 0)));
    EXPECT_TRUE(region.contains(QPoint(3, 3)));
    EXPECT_EQ(button.mask(), region);
}

TEST_F(OvalButtonTest, DrawsTheBitmapOfItsState)
{
    ASSERT_EQ(button.LoadBitmaps(kNormal, kPressed, kDisabled, 0), TRUE);
    // grab() paints the widget, so this checks what is drawn and not just which face was chosen.
    EXPECT_EQ(button.grab().toImage().pixelColor(1, 1), QColor(255, 0, 0));
    button.setDown(true);
    EXPECT_EQ(button.grab().toImage().pixelColor(1, 1), QColor(0, 255, 0));
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(button.grab().toImage().pixelColor(1, 1), QColor(0, 0, 255));

    // Without pressed and disabled faces the normal one stands in.
    ASSERT_EQ(button.LoadBitmaps(kNormal), TRUE);
    // The button is still disabled from above, so this is the normal face in place of the disabled
    // one.
    EXPECT_EQ(button.GetFace().pixelColor(1, 1), QColor(255, 0, 0));
    button.setEnabled(true);
    button.setDown(true);
    EXPECT_EQ(button.GetFace().pixelColor(1, 1), QColor(255, 0, 0));
}

TEST_F(OvalButtonTest, WithoutAUsableMaskTheButtonStaysRectangular)
{
    ASSERT_EQ(button.LoadBitmaps(kNormal, kPressed, kDisabled, kMask), TRUE);
    // Makes sure there is a cut to lose; otherwise the empty mask below would prove nothing.
    ASSERT_FALSE(button.mask().isEmpty());
    // Loading again frees the earlier cut.
    ASSERT_EQ(button.LoadBitmaps(kNormal, kPressed, kDisabled, 0), TRUE);
    EXPECT_FALSE(button.GetRegion().has_value());
    EXPECT_TRUE(button.mask().isEmpty());
    // An all-white mask would hide the button.
    ASSERT_EQ(button.LoadBitmaps(kNormal, 0, 0, kWhiteMask), TRUE);
    EXPECT_FALSE(button.GetRegion().has_value());
    EXPECT_TRUE(button.mask().isEmpty());
}

TEST_F(OvalButtonTest, AnIdThatDoesNotLoadLeavesNoFace)
{
    // One id at a time has no file. The last row shows that 0 is no choice for the normal picture,
    // though it is for the others.
    const struct {
        const char* name;
        UINT normal, pressed, disabled, mask;
    } cases[] = {
        {"normal", kMissing, kPressed, kDisabled, kMask},
        {"pressed", kNormal, kMissing, kDisabled, kMask},
        {"disabled", kNormal, kPressed, kMissing, kMask},
        {"mask", kNormal, kPressed, kDisabled, kMissing},
        {"no normal at all", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A full load comes first in each round, so the failing one has a face and a cut to clear.
        ASSERT_EQ(button.LoadBitmaps(kNormal, kPressed, kDisabled, kMask), TRUE);
        EXPECT_EQ(button.LoadBitmaps(c.normal, c.pressed, c.disabled, c.mask), FALSE);
        EXPECT_TRUE(button.GetFace().isNull());
        EXPECT_FALSE(button.GetRegion().has_value());
        EXPECT_TRUE(button.mask().isEmpty());
        button.grab();   // paints nothing, and does not fail
    }
}
