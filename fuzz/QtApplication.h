#pragma once
// The application of the targets that draw, measure text or make widgets: offscreen, made on first
// use and gone at exit with Qt's fonts.
// Fontconfig loses a few bytes loading its configuration when the first text is measured, so the
// fonts are loaded here, before any input, with the leak check looking away. Fonts never fall back
// to another face for characters theirs lacks: fontconfig keeps what those lookups allocate past
// the application's end, which the leak check would blame on the input.

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include "fuzz/FuzzSupport.h"

namespace fuzz {

inline void EnsureQtApplication()
{
    static int argc = 1;
    static char name[] = "lumo-fuzz";
    static char* argv[] = {name, nullptr};
    static const bool bOffscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
    static const bool bFonts = [] {
        WithoutLeakCheck([] { (void)QFontDatabase::families(); });
        QFont font = QApplication::font();
        font.setStyleStrategy(QFont::NoFontMerging);
        QApplication::setFont(font);
        return true;
    }();
    (void)bOffscreen;
    (void)bFonts;
}

}  // namespace fuzz
