#include "kzo/model/KzoUtility.h"

#include "platform/Format.h"

bool CKzoUtility::ParseValue(const std::wstring& text, int& value)
{
    int number = 0;
    if (platform::Scan(text.c_str(), L"%d", &number) != 1)
        return false;
    value = number;
    return true;
}

bool CKzoUtility::ParseValue(const std::wstring& text, float& value)
{
    float number = 0.0f;
    if (platform::Scan(text.c_str(), L"%f", &number) != 1)
        return false;
    value = number;
    return true;
}

bool CKzoUtility::ParseValue(const std::wstring& text, double& value)
{
    double number = 0.0;
    if (platform::Scan(text.c_str(), L"%lf", &number) != 1)
        return false;
    value = number;
    return true;
}
