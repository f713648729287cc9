/*
 * Turns a caught exception into one report text, writes it to standard error and shows it to the
 * user. OnUiThreadException does this on the spot, while RunGuarded composes the report on the
 * failing thread and posts the display to the dispatcher, where the lines also go to the main
 * form's output. SetDispatcher has to be called before such a posted report can appear; until then
 * it ends at standard error.
 */
#include "app/ThreadExceptionHandlr.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

#include "app/LumoQApplication.h"
#include "app/MainFormCallbacks.h"
#include "app/MessageBoxForm.h"
#include "app/UiDispatcher.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Text.h"

namespace App {

namespace {

// Atomic because failing threads read it while another may set it. It is not owned, so the
// dispatcher has to outlive the guarded threads that use it.
std::atomic<CUiDispatcher*> g_pDispatcher{nullptr};

std::wstring DemangledTypeName(const char* pszName)
{
    if (pszName == nullptr)
        return L"unknown exception";
    int status = 0;
    // The demangler allocates its result with malloc, hence the free. If it fails, the raw name is
    // used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(pszName, nullptr, nullptr, &status), std::free);
    return platform::FromUtf8(status == 0 && demangled ? demangled.get() : pszName);
}

// The catching thread's stack, one frame a line; empty when glibc gives none.
std::wstring CatchingThreadStack()
{
    std::array<void*, 64> frames{};
    // Holds at most 64 frames, this function's own included. The stack has already unwound to the
    // handler, so it shows where the exception was caught, not where it was thrown.
    const int n = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    if (n <= 0)
        return {};
    // Array and strings are one allocation: only the array is freed, never a single string.
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames.data(), n), std::free);
    if (!symbols)
        return {};
    std::wstring text;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            text += L"\r\n";
        text += platform::FromUtf8(symbols.get()[i]);
    }
    return text;
}

std::wstring ComposeExceptionText(std::wstring_view strPrefix, const std::wstring& strMessage, const std::wstring& strType)
{
    std::wstring text(strPrefix);
    text += L"Exception:\r\n\r\n";
    text += strMessage;
    text += L"\r\n\r\n";
    text += strType;
    text += L"\r\n\r\nStack Trace:\r\n";
    text += CatchingThreadStack();
    return text;
}

void WriteExceptionToStandardError(const std::wstring& strText)
{
    const std::string text = "Lumo: " + platform::ToUtf8(strText) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

CWnd* MainFormWindow()
{
    IMainFormCallbacks* pForm = GetMainFormCallbacks();
    return pForm != nullptr ? pForm->MainWindow() : nullptr;
}

// The text's lines without the empty ones, as the output list shows them.
std::vector<std::wstring> NonEmptyLines(const std::wstring& strText)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    // For "a\r\n\r\nb" the pieces are "a\r", "\r" and "b", which leave "a" and "b". A text ending
    // in a line break yields one last empty piece, which is dropped.
    while (start <= strText.size()) {
        size_t end = strText.find(L'\n', start);
        if (end == std::wstring::npos)
            end = strText.size();
        std::wstring line = strText.substr(start, end - start);
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace

void ThreadExceptionHandlr::InitExceptionHandler() { CLumoQApplication::Arm(true); }

std::wstring ThreadExceptionHandlr::GetExceptionErrorMessage(std::wstring_view strPrefix, const std::exception& e)
{
    return ComposeExceptionText(strPrefix, platform::FromUtf8(e.what()), DemangledTypeName(typeid(e).name()));
}

std::wstring ThreadExceptionHandlr::GetExceptionErrorMessage(std::wstring_view strPrefix, std::exception_ptr pException)
{
    try {
        // Needs a non-null pointer; rethrowing a null one is undefined.
        std::rethrow_exception(pException);
    } catch (const std::exception& e) {
        return GetExceptionErrorMessage(strPrefix, e);
    } catch (...) {
        // Something thrown that is no std::exception has no message, but the runtime still knows
        // its type: throwing 5 reports "int" under an empty message.
        const std::type_info* pType = abi::__cxa_current_exception_type();
        return ComposeExceptionText(strPrefix, {}, DemangledTypeName(pType != nullptr ? pType->name() : nullptr));
    }
}

void ThreadExceptionHandlr::ShowThreadExceptionDialog(const std::wstring& strText)
{
    CWnd* const pOwner = MainFormWindow();
    try {
        MessageBoxForm::Show(pOwner, strText, kCaption);
    } catch (...) {
        // A form that throws is answered with a plain box and a fixed text, which need nothing
        // from the report.
        GetUserDialogs().MessageBox(pOwner, kFallbackText, kFallbackCaption, MB_OK | MB_ICONERROR);
    }
}

void ThreadExceptionHandlr::OnUiThreadException(std::exception_ptr pException)
{
    const std::wstring strText = GetExceptionErrorMessage(kUiThreadPrefix, pException);
    // Written before the dialog, so the report exists even if showing it fails.
    WriteExceptionToStandardError(strText);
    ShowThreadExceptionDialog(strText);
}

void ThreadExceptionHandlr::SetDispatcher(CUiDispatcher* pDispatcher) { g_pDispatcher = pDispatcher; }

// Runs the function on the calling thread and stops its exceptions here, since one that left a
// thread's function would end the process. The name is cut to fit: "sweep-worker-thread" becomes
// "sweep-worker-th".
void RunGuarded(std::string_view strName, const std::function<void()>& function)
{
    // Linux keeps 15 characters of a thread's name.
    const std::string name(strName.substr(0, 15));
    ::pthread_setname_np(::pthread_self(), name.c_str());
    try {
        function();
    } catch (...) {
        // Composed inside the handler and on this thread, so that the stack is the failing
        // thread's.
        const std::wstring strText =
            ThreadExceptionHandlr::GetExceptionErrorMessage(ThreadExceptionHandlr::kOtherThreadPrefix, std::current_exception());
        WriteExceptionToStandardError(strText);
        CUiDispatcher* pDispatcher = g_pDispatcher.load();
        if (pDispatcher == nullptr)
            return;
        // The text is captured by copy because the thread may be over before the dispatcher runs
        // this.
        pDispatcher->Post([strText] {
            if (IMainFormCallbacks* pForm = GetMainFormCallbacks())
                for (const std::wstring& line : NonEmptyLines(strText))
                    pForm->AddOutputLines(line);
            ThreadExceptionHandlr::ShowThreadExceptionDialog(strText);
        });
    }
}

}  // namespace App
