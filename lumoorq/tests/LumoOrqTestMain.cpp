// The shell's tests need the program's own kind of application object; they run without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Fontconfig reads its configuration once, from the user's folders of the moment; the tests
    // point those at folders of their own, which it would read half and never free.
    (void)QFontDatabase::families();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
