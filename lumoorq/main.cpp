// LumoOrq, the offline analysis program: one instance, its layout restored, the files it is given
// opened, attached to the main program when that started it, ended in order however it is ended.

#include <QApplication>
#include <QString>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "lumoorq/LumoOrqApp.h"
#include "platform/Files.h"

int main(int argc, char** argv)
{
    // Everything the program writes goes to the user's folders, installed or not.
    platform::SetProgramFolderReadOnly(true);
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QString::fromLatin1(CLumoOrqApp::kSettingsOrganisation));
    QApplication::setApplicationName(QString::fromLatin1(CLumoOrqApp::kSettingsApplication));
    // The frame's end ends the loop; a dialog of its own left open does not keep it going.
    application.setQuitOnLastWindowClosed(false);
    std::vector<std::wstring> arguments;
    const QStringList given = QApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i)
        arguments.push_back(given[i].toStdWString());
    int code = 0;
    try {
        CLumoOrqApp app(std::move(arguments));
        if (!app.InitInstance()) {
            code = app.WasSecondInstance() ? 0 : 1;
            app.ExitInstance();
            return code;
        }
        code = QApplication::exec();
        app.ExitInstance();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "LumoOrq: ended by an unhandled exception: %s\n", e.what());
        code = 1;
    } catch (...) {
        std::fprintf(stderr, "LumoOrq: ended by an unhandled exception\n");
        code = 1;
    }
    return code;
}
