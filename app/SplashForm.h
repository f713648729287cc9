#pragma once
// The picture shown while the main window is made: "Images/Splash.bmp" beside the program, for
// two seconds. Without the picture it closes at once; automated starts (the offscreen and minimal
// platforms) never show it, so nothing waits on it there.
//
// Threads: the user-interface thread.

#include <filesystem>

#include <QPixmap>

#include "orvane/controls/DialogBody.h"

class QLabel;

namespace App {

class SplashForm : public CDialogBody {
public:
    static constexpr int kPictureWidth = 574;
    static constexpr int kPictureHeight = 344;
    static constexpr int kClientWidth = 571;
    static constexpr int kClientHeight = 341;
    static constexpr int kShowMilliseconds = 2000;

    // The picture from that file (may be missing).
    explicit SplashForm(const std::filesystem::path& picture, QWidget* parent = nullptr);

    // "Images/Splash.bmp" beside the program (the per-user copy first once the program folder is
    // read-only).
    static std::filesystem::path DefaultPicture();
    // False on the offscreen and minimal platforms.
    static bool IsShownOnThisPlatform();
    // Shows the default picture modally when the platform shows splash pictures at all.
    static void ShowAtStart();

    bool HasPicture() const { return !m_picture.isNull(); }
    // Refuses to run without the picture (IDCANCEL at once); else closes itself after 2 s.
    int DoModal() override;

private:
    QPixmap m_picture;
    QLabel* m_pPicture = nullptr;   // a child of the dialog
};

}  // namespace App
