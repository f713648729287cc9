#pragma once
// The process-wide manager of the channel displays: one channel display item per measure item of
// the model, one list of open displays per channel type, the shared save items of the chart kinds,
// and the channel-display configuration of the experiment document.
//
// Threads: the user-interface thread, except AddDisplay, RemoveDisplay, GetDisplayArray and
// UpdateDisplayChannels, which any thread may call: each list is read and changed under its own
// lock, one list at a time, and no display is called while a lock is held. A refresh asked for
// off the user-interface thread is posted to it.

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/SingleTon.h"
#include "zam/TBase.h"

class CChDispDataItem;
class CChDispFileData;
class CChDispItem;
class CChDispUI;
class CIHLFile;
class CKzoItem;
class CMeasureItem;
class CMeasureSaveWZ4;
class CQuonTracelWndSession;
struct SMultiPassInfo;
struct tagStmFile;

namespace App {
class CUiDispatcher;
}

// The channel types: the keys of the display lists and the "Type" texts of the experiment.
enum EChannelType : int {
    CHANNEL_TYPE_NONE = -1,
    CHANNEL_TYPE_IMAGE = 0,
    CHANNEL_TYPE_IMAGE_LINE = 1,
    CHANNEL_TYPE_SPECTRUM = 2,
    CHANNEL_TYPE_OSCILLOSCOPE = 3,
    CHANNEL_TYPE_SPECTRUM_ANALYZER = 4,
    CHANNEL_TYPE_IMAGE_SPEC = 5,
    CHANNEL_TYPE_MONITOR = 6,
    CHANNEL_TYPE_MEMSCOPE = 7,
    CHANNEL_TYPE_MEMSCOPE_FFT = 8,
};

// The fields of the data-file preferences the chart save items take; a Windows default folder
// becomes the hub's default data folder.
struct SStmFileSaveFields {
    std::wstring strFolder;
    std::wstring strText;
    bool bFlag = false;
};
SStmFileSaveFields StmFileSaveFieldsOf(const tagStmFile& record);

class CChannelDisplay : public CSingleTon<CChannelDisplay> {
public:
    static constexpr int kListCount = 9;
    static const wchar_t* const ms_arpctszChannelType[10];
    static const EChannelType ms_arenChannelType[10];

    ~CChannelDisplay() override;

    // The type of a text, regardless of case; -1 for an unknown text.
    static int ChannelTypeFromText(std::wstring_view text);
    // "None" for a type out of range.
    static const wchar_t* TextFromChannelType(int nType);

    // The new channel display item; null when the item is known already (or null).
    CChDispItem* OnMeasureItemAdded(CMeasureItem* pItem);
    void OnMeasureItemRemoved(CMeasureItem* pItem);
    void UpdateMeasureItems(const std::vector<CMeasureItem*>& items);

    // Asks the displays that show the channel type to re-read their channels.
    void UpdateDisplayChannels(int nChannelType);
    // A copy of the list of the type; its count.
    int GetDisplayArray(std::vector<CTRefPtr<CChDispUI>>& displays, int nChannelType) const;
    CChDispDataItem* GetFirstDataItem(int nChannelType) const;
    CChDispItem* GetDispItem(int nMeasureItemId) const;
    const std::vector<std::unique_ptr<CChDispItem>>& GetDispItems() const { return m_dispItems; }
    // The save item of the chart kinds 3, 4, 7 and 8, made on first use; null for other types.
    CMeasureSaveWZ4* GetGraphSaveItem(int nChannelType);
    // Closes every display (the lists are walked on copies), then lets the shared chart
    // settings of the spectroscopy and image-line displays go.
    void CloseAllDisplay();
    // The spectroscopy display showing channels of measure items with that settings item, or null.
    CChDispUI* GetSpecChDispUI(CKzoItem* pSettingsItem) const;
    // A settings item left the model: the spectroscopy display that used it closes.
    void OnSettingsItemRemoved(CKzoItem* pItem);
    // The chart session the spectroscopy (2) or image-line (1) displays share; null for another
    // type or when there is none. Setting one holds a reference and releases the one before.
    CQuonTracelWndSession* GetSharedGraphPersistence(int nChannelType) const;
    void SetSharedGraphPersistence(int nChannelType, CQuonTracelWndSession* pSession);
    void OnReadComplete();
    // The element "Channel-Displays": the chart kinds' settings and save items, the measure items'
    // connected channels and every display with its channels and persistence. Nothing without
    // measure items.
    int Write(CIHLFile& file);
    // Reads the children of the reader's current element ("Channel-Displays") in file order: the
    // measure items' channels tie the file's channel ids to this session's data items, the
    // displays are made on the data items their ids name, and the chart kinds' settings and save
    // items take their properties. Unknown elements and ids are passed over; every display hears
    // OnReadComplete at the end. 0 without a reader.
    int Read(CIHLFile& file);

    // The id a data item has in the configuration being written: the channels are numbered from 1
    // in the order written, so the same experiment writes the same ids however many data items
    // the program made before; outside a Write the data item's own id.
    uint32_t FileChannelId(uint32_t nItemId) const;

    // Every image channel display item's pass data items (measure types 0 and 5).
    void SetDataItemChannelActive(int bActive, const SMultiPassInfo& info);

    int GetMultiPass() const { return m_bMultiPass; }
    void SetMultiPass(int bMultiPass) { m_bMultiPass = bMultiPass; }

    // A display entering and leaving the list of its type (one reference held by the list).
    void AddDisplay(CChDispUI* pDisplay);
    void RemoveDisplay(CChDispUI* pDisplay);

    // Where refreshes asked for off the user-interface thread go; not owned, may be null.
    static void SetDispatcher(App::CUiDispatcher* pDispatcher);

private:
    friend class CSingleTon<CChannelDisplay>;
    CChannelDisplay();

    // The displays of one list, referenced, taken under its lock.
    std::vector<CTRefPtr<CChDispUI>> CopyList(int nList) const;
    void RefreshOnThisThread(int nChannelType);
    void WriteConfiguration(CIHLFile& file, int nChannelType, const wchar_t* pszElement);
    void WriteMeasureItems(CIHLFile& file) const;
    void WriteDisplays(CIHLFile& file) const;
    void ReadMeasureItems(CIHLFile& file, CChDispFileData& data);
    void ReadDisplay(CIHLFile& file, const CChDispFileData& data);
    void ReadConfiguration(CIHLFile& file, int nChannelType);
    // The settings of the first data item of the type handed to the others of the type.
    void ResetAndShareSettings(int nChannelType);

    std::vector<std::unique_ptr<CChDispItem>> m_dispItems;   // in order of arrival
    std::map<CMeasureItem*, CChDispItem*> m_mapMeasureItems;
    int m_bMultiPass = 0;
    // While writing: data item id -> file channel id. User-interface thread.
    mutable std::map<uint32_t, uint32_t> m_fileChannelIds;
    bool m_bWriting = false;
    struct SList {
        mutable std::mutex lock;
        std::vector<CChDispUI*> displays;   // one reference each
    };
    std::array<SList, kListCount> m_lists;
    std::array<std::unique_ptr<CKzoItem>, 4> m_saveItems;   // types 3, 4, 7, 8
    CTRefPtr<CQuonTracelWndSession> m_pSpecGraphPersistence;
    CTRefPtr<CQuonTracelWndSession> m_pImageLineGraphPersistence;
};
