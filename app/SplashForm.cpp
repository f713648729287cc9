/*
 * Shows a start picture in a frameless window of fixed size, centred on the primary screen, and
 * closes it by a timer. ShowAtStart checks the platform before it loads the picture, then blocks
 * in DoModal until the window has closed.
 */
#include "app/SplashForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "kzo/model/ILUtility.h"
#include "platform/Files.h"

namespace App {

SplashForm::SplashForm(const std::filesystem::path& picture, QWidget* parent)
    : CDialogBody(parent), m_picture(QString::fromStdString(picture.string()))
{
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(QStringLiteral("Lumo"));
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(kClientWidth, kClientHeight);
    // The picture is a little larger than the area; its right and bottom edge are cut.
    m_pPicture = new QLabel(this);   // owned by the dialog
    m_pPicture->setGeometry(0, 0, kPictureWidth, kPictureHeight);
    // The picture is stretched to exactly this size, whatever its proportions. A file that could
    // not be loaded leaves the label empty.
    if (!m_picture.isNull())
        m_pPicture->setPixmap(m_picture.scaled(kPictureWidth, kPictureHeight));
}

std::filesystem::path SplashForm::DefaultPicture()
{
    return platform::FindBesideProgram(platform::FromStoredPath(CILUtility::GetModuleFolder()),
                                       std::filesystem::path("Images") / "Splash.bmp");
}

bool SplashForm::IsShownOnThisPlatform()
{
    const QString platformName = QGuiApplication::platformName();
    return platformName != QStringLiteral("offscreen") && platformName != QStringLiteral("minimal");
}

void SplashForm::ShowAtStart()
{
    if (!IsShownOnThisPlatform())
        return;
    SplashForm splash(DefaultPicture());
    splash.DoModal();
}

int SplashForm::DoModal()
{
    if (!HasPicture())
        return IDCANCEL;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Set before the modal call, which returns only after the dialog closes. With this as its
    // context, the timer does nothing once the form is gone.
    QTimer::singleShot(kShowMilliseconds, this, [this] { accept(); });
    return CDialogBody::DoModal();
}

}  // namespace App
