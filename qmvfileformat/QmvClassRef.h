#pragma once
// Shared lifetime of data pages and of the parameter blob that the pages of one file share.

#include <atomic>
#include <cstdint>
#include <vector>

// Reference-counted base of every data page. A new object holds no reference: its creator owns
// it outright, and a holder that keeps it counts one with AddRef.
class CQmvClassRef {
public:
    CQmvClassRef() = default;
    virtual ~CQmvClassRef() = default;
    CQmvClassRef(const CQmvClassRef&) = delete;
    CQmvClassRef& operator=(const CQmvClassRef&) = delete;

    // Returns the new count.
    virtual int AddRef();
    // Drops one reference; once none is left the object deletes itself, unless bKeep is 1 or
    // auto-delete is off. Release(1) therefore never deletes.
    virtual void Release(int bKeep = 0);

    int32_t GetRefCount() const { return m_lRefCount.load(); }

    int32_t m_nAutoDelete = 1;   // 0: Release never deletes

protected:
    std::atomic<int32_t> m_lRefCount{0};
};

// The parameter blob a data file carries once for all its pages. Pages share one holder and
// count their references; the holder frees itself and the blob with the last one.
class CKyvPRMDataHolder {
public:
    // A holder without blob and with one reference, the creator's; null when out of memory.
    static CKyvPRMDataHolder* CreateInstance();

    virtual ~CKyvPRMDataHolder() = default;
    CKyvPRMDataHolder(const CKyvPRMDataHolder&) = delete;
    CKyvPRMDataHolder& operator=(const CKyvPRMDataHolder&) = delete;

    // Counted atomically: pages sharing a holder are released from several threads.
    uint32_t AddRef();
    // Deletes the holder when the count reaches 0; always returns 0.
    uint32_t Release();

    // The blob, null when there is none.
    uint8_t* GetDataBuffer() { return m_pBuffer.empty() ? nullptr : m_pBuffer.data(); }
    const uint8_t* GetDataBuffer() const { return m_pBuffer.empty() ? nullptr : m_pBuffer.data(); }
    // Takes the blob; the previous blob is handed back to the caller, who stays responsible for it.
    std::vector<uint8_t> SetDataBuffer(std::vector<uint8_t> buffer);
    // Size of the blob in bytes; never more than the blob holds.
    uint32_t GetDataSize() const;
    void SetDataSize(uint32_t nSize) { m_unDataSize = nSize; }
    // Reading a parameter file is not supported: does nothing, returns 0.
    int ReadPRMFile() { return 0; }

    uint32_t GetRefCount() const { return m_ulRefCount.load(); }

private:
    CKyvPRMDataHolder() = default;

    std::vector<uint8_t> m_pBuffer;
    std::atomic<uint32_t> m_ulRefCount{1};
    uint32_t m_unDataSize = 0;
};
