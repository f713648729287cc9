#pragma once
// Pictures of rendered windows for a person to look at: saved as PNG only when LUMO_TEST_SHOTS
// names a folder, never beside the test program.

#include <filesystem>
#include <string>

#include <QImage>
#include <QString>
#include <QWidget>

// Saves image to $LUMO_TEST_SHOTS/<name>.png; does nothing without the variable.
inline void SaveTestShot(const QImage& image, const std::string& name)
{
    const QString folder = qEnvironmentVariable("LUMO_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    std::error_code ignored;
    std::filesystem::create_directories(folder.toStdString(), ignored);
    image.save(folder + QStringLiteral("/") + QString::fromStdString(name) + QStringLiteral(".png"));
}

// Saves widget as drawn now to $LUMO_TEST_SHOTS/<name>.png; does nothing without the variable.
inline void SaveTestShot(QWidget& widget, const std::string& name)
{
    if (qEnvironmentVariableIsEmpty("LUMO_TEST_SHOTS"))
        return;
    SaveTestShot(widget.grab().toImage(), name);
}
