// Lumo, the acquisition program: one instance per probe, its start-up and shut-down in order.

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <memory>

#include "app/LumoQApplication.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/YodInterface.h"
#include "lumo/CheckScreenshot.h"
#include "lumo/LumoAppEx.h"
#include "platform/Files.h"

int main(int argc, char** argv)
{
    // Everything the program writes goes to the user's folders, installed or not.
    platform::SetProgramFolderReadOnly(true);
    App::CLumoQApplication application(argc, argv);
    // The main window's end ends the loop; a detached window left open does not keep it going.
    application.setQuitOnLastWindowClosed(false);
    int code = 0;
    try {
        CLumoAppEx app;
        if (!app.InitInstance()) {
            code = app.WasSecondInstance() ? 0 : 1;
            app.ExitInstance();
            return code;
        }
        // The run command's check asks for a picture of the window once the controller answers.
        std::unique_ptr<CCheckScreenshot> pShot;
        if (auto file = CCheckScreenshot::FileFromArguments(QCoreApplication::arguments()))
            pShot = std::make_unique<CCheckScreenshot>(*file, [&app] { return app.MainWidget(); }, [] {
                IYodInterface* const pYod = KzoInterface::GetYodInterface();
                return pYod != nullptr && pYod->GetControllerConnectionStatus();
            });
        code = App::CLumoQApplication::exec();
        pShot.reset();
        app.ExitInstance();
        if (App::CLumoQApplication::ExceptionCaught())
            code = App::CLumoQApplication::kExceptionExitCode;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Lumo: ended by an unhandled exception: %s\n", e.what());
        code = 1;
    } catch (...) {
        std::fprintf(stderr, "Lumo: ended by an unhandled exception\n");
        code = 1;
    }
    return code;
}
