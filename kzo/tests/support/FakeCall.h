#pragma once
// One ordered log of the calls a fake received, each with copies of its arguments, and the
// results the test scripted per operation. Safe to use from several threads.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoParam.h"

class CKzoItem;
class CKzoPin;

struct SFakeCall {
    std::string strName;
    std::vector<CKzoItem*> items;        // item arguments and the items of connection points, in order
    std::vector<CKzoPin*> pins;          // pin arguments and the pins of connection points, in order
    std::vector<int64_t> ints;           // integer, boolean and enumeration arguments, in order
    std::vector<double> doubles;
    std::wstring strText;                // the wide text argument
    std::string bytes;                   // the narrow text or byte buffer argument
    std::vector<CKzoParam> params;       // copies of parameter arguments
    std::vector<const void*> records;    // addresses of records the fake cannot look into

    explicit SFakeCall(std::string name) : strName(std::move(name)) {}
    SFakeCall& Item(CKzoItem* p) { items.push_back(p); return *this; }
    SFakeCall& Pin(CKzoPin* p) { pins.push_back(p); return *this; }
    SFakeCall& Point(const CKzoConnectionPoint* p)
    {
        items.push_back(p ? p->m_pItem : nullptr);
        pins.push_back(p ? p->m_pPin : nullptr);
        return *this;
    }
    SFakeCall& Int(int64_t n) { ints.push_back(n); return *this; }
    SFakeCall& Double(double d) { doubles.push_back(d); return *this; }
    SFakeCall& Text(const wchar_t* p) { strText = p ? p : L""; return *this; }
    SFakeCall& Text(const std::wstring& s) { strText = s; return *this; }
    SFakeCall& Bytes(const char* p) { bytes = p ? p : ""; return *this; }
    SFakeCall& Bytes(const unsigned char* p, size_t n)
    {
        if (p)
            bytes.assign(reinterpret_cast<const char*>(p), n);
        return *this;
    }
    SFakeCall& Param(const CKzoParam& p) { params.push_back(p); return *this; }
    SFakeCall& Record(const void* p) { records.push_back(p); return *this; }
};

class CFakeCallLog {
public:
    // Appends the call and returns the scripted result of its operation (0 unless set).
    int Add(SFakeCall call);

    std::vector<SFakeCall> Calls() const;
    std::vector<std::string> Names() const;   // operation names in call order
    size_t Count(const std::string& name) const;
    // The last call of the operation; its name is empty when there was none.
    SFakeCall Last(const std::string& name) const;
    void Clear();

    void SetResult(const std::string& name, int nResult);
    int Result(const std::string& name) const;

private:
    mutable std::mutex m_mutex;
    std::vector<SFakeCall> m_calls;
    std::map<std::string, int> m_results;
};
