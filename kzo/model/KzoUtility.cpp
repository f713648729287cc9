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

std::wstring CKzoUtility::MultiplyUnits(const std::wstring& strUnitA, const std::wstring& strUnitB)
{
    std::vector<std::wstring> numerator;
    std::vector<std::wstring> denominator;
    SplitNumeratorAndDemoniator(numerator, denominator, strUnitA);
    SplitNumeratorAndDemoniator(numerator, denominator, strUnitB);
    for (auto& token : numerator) {
        if (!token.empty() && RemoveDenominatorIfExists(denominator, token))
            token.clear();
    }
    const std::wstring strAbove = ApplyMutliplier(numerator);
    const std::wstring strBelow = ApplyMutliplier(denominator);
    if (strBelow.empty())
        return strAbove;
    return strAbove + L"/" + strBelow;
}

void CKzoUtility::SplitNumeratorAndDemoniator(std::vector<std::wstring>& numerator,
                                              std::vector<std::wstring>& denominator, const std::wstring& strUnit)
{
    const size_t nSlash = strUnit.find(L'/');
    if (nSlash == std::wstring::npos) {
        Tokenize(numerator, strUnit);
        return;
    }
    Tokenize(numerator, strUnit.substr(0, nSlash));
    Tokenize(denominator, strUnit.substr(nSlash + 1));
}

void CKzoUtility::Tokenize(std::vector<std::wstring>& tokens, const std::wstring& strText)
{
    size_t nStart = 0;
    while (nStart <= strText.size()) {
        size_t nEnd = strText.find(L'*', nStart);
        if (nEnd == std::wstring::npos)
            nEnd = strText.size();
        if (nEnd > nStart)
            tokens.push_back(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
}

bool CKzoUtility::RemoveDenominatorIfExists(std::vector<std::wstring>& tokens, const std::wstring& strToken)
{
    for (auto& token : tokens) {
        if (token == strToken) {
            token.clear();
            return true;
        }
    }
    return false;
}

std::wstring CKzoUtility::ApplyMutliplier(const std::vector<std::wstring>& tokens)
{
    std::wstring strResult;
    for (const auto& token : tokens) {
        if (token.empty())
            continue;
        if (!strResult.empty())
            strResult += L'*';
        strResult += token;
    }
    return strResult;
}
