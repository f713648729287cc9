// Calls of KzoInterface::ShowLog and WriteToLog that must not compile, one per MISUSE value; with
// MISUSE 0 the file is the same calls written correctly and must compile.
#include "kzo/model/KzoInterface.h"

#include <string>

#ifndef MISUSE
#define MISUSE 0
#endif

int main()
{
    const std::wstring text = L"x";
    int number = 0;
    double value = 0;
    (void)text;
    (void)number;
    (void)value;
#if MISUSE == 0
    KzoInterface::ShowLog(L"%s: %d", text.c_str(), number);
    KzoInterface::WriteToLog(1, L"%g %s", value, text.c_str());
    KzoInterface::ShowLog(L"no arguments");
#elif MISUSE == 1
    KzoInterface::ShowLog(L"%d", value);
#elif MISUSE == 2
    KzoInterface::ShowLog(L"%s", text);
#elif MISUSE == 3
    KzoInterface::WriteToLog(0, L"%s", number);
#elif MISUSE == 4
    KzoInterface::WriteToLog(0, L"%d %d", number);
#elif MISUSE == 5
    KzoInterface::ShowLog(L"%d", number, number);
#endif
    return 0;
}
