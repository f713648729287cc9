#pragma once
// The program's Qt application object. Once the exception handler arms it, an exception that a
// handler lets escape is caught where Qt delivers the event: the message is shown and the event
// loop ends with exit code 1, so the shell stops the libraries in order and saves nothing from a
// state that threw.
//
// Threads: the user-interface thread.

#include <QApplication>

namespace App {

class CLumoQApplication : public QApplication {
public:
    static constexpr int kExceptionExitCode = 1;

    CLumoQApplication(int& argc, char** argv);
    ~CLumoQApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Armed by ThreadExceptionHandlr::InitExceptionHandler; unarmed, exceptions pass as Qt lets them.
    static void Arm(bool bArmed);
    static bool IsArmed();
    // True once an exception ended the event loop.
    static bool ExceptionCaught();
    static void ResetExceptionCaughtForTesting();
};

}  // namespace App
