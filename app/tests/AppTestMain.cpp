// The dispatcher and the message boxes need an application object, the program's own so that its
// exception handling is tested too; the tests run without a display.
#include <gtest/gtest.h>

#include "app/LumoQApplication.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    App::CLumoQApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
