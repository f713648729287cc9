#pragma once
// The thread-safe list of notifications the test recorders keep, with the queries tests ask of
// it. TRecord needs an int nCode.

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

template <typename TRecord>
class NotifyRecordLog {
public:
    std::vector<TRecord> Records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    std::vector<int> Codes() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<int> codes;
        for (const auto& r : m_records)
            codes.push_back(r.nCode);
        return codes;
    }
    size_t Count(int nCode) const
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const auto& r : m_records)
            n += r.nCode == nCode ? 1 : 0;
        return n;
    }
    // The last record of the code; nullopt when there was none.
    std::optional<TRecord> Last(int nCode) const
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
            if (it->nCode == nCode)
                return *it;
        }
        return std::nullopt;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_records.clear();
    }

protected:
    void Append(TRecord record)
    {
        std::lock_guard lock(m_mutex);
        m_records.push_back(std::move(record));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<TRecord> m_records;
};
