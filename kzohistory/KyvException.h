#pragma once
// Failures of the history library. Thrown by value and caught as `const CKyvException&`: the text
// of every kind comes from its code through GetErrorString.

#include <cstdint>
#include <exception>
#include <string>

#include "platform/WinTypes.h"

class CKyvException : public std::exception {
public:
    explicit CKyvException(DWORD nCode) : m_nCode(nCode) {}
    ~CKyvException() override = default;

    const char* what() const noexcept override { return m_strWhat.c_str(); }
    virtual std::wstring GetErrorString() const = 0;

    DWORD GetCode() const { return m_nCode; }

protected:
    DWORD m_nCode;
    std::string m_strWhat;   // the error text in UTF-8, filled by the kinds
};

// A failed open, read, write or seek of one file: an errno, or one of the codes below.
class CKyvFileException : public CKyvException {
public:
    static constexpr DWORD kEndOfFile = 0x1000000;      // fewer bytes there than asked for
    static constexpr DWORD kShortWrite = 0x1000001;     // fewer bytes written than given

    CKyvFileException(std::wstring strPath, DWORD nCode);

    // The path, " : " and the text of the code.
    std::wstring GetErrorString() const override;
    const std::wstring& GetPath() const { return m_strPath; }

private:
    std::wstring m_strPath;
};

// A failure of the history itself, by a small code (0 to 9).
class CHistoryException : public CKyvException {
public:
    explicit CHistoryException(DWORD nCode);

    // The text of the code; codes 8, 9 and unknown codes have none.
    std::wstring GetErrorString() const override;
};
