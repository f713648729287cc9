/*
 * Keeps the calls a fake reports and the integer results a test has scripted per operation name,
 * all under one mutex. Add is the meeting point: it stores the call and answers from the results,
 * while the readers hand out copies, so later calls don't change what a test holds.
 */
#include "kzo/tests/support/FakeCall.h"

int CFakeCallLog::Add(SFakeCall call)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_results.find(call.strName);
    // The result is looked up before the push, because the move below leaves call.strName without
    // a reliable value.
    const int result = it == m_results.end() ? 0 : it->second;
    m_calls.push_back(std::move(call));
    return result;
}

std::vector<SFakeCall> CFakeCallLog::Calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::string> CFakeCallLog::Names() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const SFakeCall& call : m_calls)
        names.push_back(call.strName);
    return names;
}

size_t CFakeCallLog::Count(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    size_t count = 0;
    for (const SFakeCall& call : m_calls)
        count += call.strName == name ? 1 : 0;
    return count;
}

SFakeCall CFakeCallLog::Last(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
        if (it->strName == name)
            return *it;
    }
    return SFakeCall("");
}

void CFakeCallLog::Clear()
{
    std::lock_guard lock(m_mutex);
    // Scripted results stay in force; only the calls go.
    m_calls.clear();
}

void CFakeCallLog::SetResult(const std::string& name, int nResult)
{
    std::lock_guard lock(m_mutex);
    m_results[name] = nResult;
}

int CFakeCallLog::Result(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_results.find(name);
    return it == m_results.end() ? 0 : it->second;
}
