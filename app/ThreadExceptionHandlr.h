#pragma once
// The process-wide handler of exceptions that nothing else caught: on the user-interface thread
// (through CLumoQApplication) the message is shown and the program ends; on a thread the library
// started (RunGuarded) the message goes to the output list and is shown, and the thread ends
// normally, so that the process goes on.
//
// Threads: InitExceptionHandler, OnUiThreadException and ShowThreadExceptionDialog on the
// user-interface thread; GetExceptionErrorMessage, SetDispatcher and RunGuarded on any thread.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace App {

class CUiDispatcher;

class ThreadExceptionHandlr {
public:
    static constexpr const wchar_t* kUiThreadPrefix = L"Application Thread Unhandled";
    static constexpr const wchar_t* kOtherThreadPrefix = L"Application Unhandled";
    static constexpr const wchar_t* kCaption = L"LumoS encountered an Exception Error";
    static constexpr const wchar_t* kFallbackCaption = L"LumoS:An Error has Occurred";
    static constexpr const wchar_t* kFallbackText =
        L"An Error has occurred in Lumo Software.\n If the error persists, please restart the software.";

    // Arms the program's application object; installed before the main form exists.
    static void InitExceptionHandler();
    // The text shown for an exception: the prefix, the message, the exception's type and the
    // stack trace of the catching thread (empty when none can be had).
    static std::wstring GetExceptionErrorMessage(std::wstring_view strPrefix, const std::exception& e);
    static std::wstring GetExceptionErrorMessage(std::wstring_view strPrefix, std::exception_ptr pException);
    // The message form owned by the main form; when showing fails, the plain fall-back box.
    static void ShowThreadExceptionDialog(const std::wstring& strText);
    // What the application object does with an exception that escaped an event handler.
    static void OnUiThreadException(std::exception_ptr pException);

    // The hand-off that RunGuarded shows through; not owned, null when there is none.
    static void SetDispatcher(CUiDispatcher* pDispatcher);
};

// The entry of every thread the library starts: runs the function, and an exception escaping it
// is reported (output list, message) instead of ending the process. The name is the thread's.
void RunGuarded(std::string_view strName, const std::function<void()>& function);

}  // namespace App
