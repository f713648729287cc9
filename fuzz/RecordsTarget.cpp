// Every record that data files store, read from fuzzed bytes with SetData: what it reads is
// written back by GetData, and those bytes read again give the same record.

#include <span>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "qmvfileformat/HardwareRecords.h"
#include "qmvfileformat/PageInfoRecords.h"
#include "qmvfileformat/SPage.h"

namespace {

// The input is never compared with the written bytes, since a record may use only part of it. The
// first written form is the reference, and a second read and write must reproduce it exactly.
template <typename Record>
void RoundTrip(std::span<const uint8_t> bytes)
{
    Record record;
    const int read = record.SetData(bytes);
    fuzz::Require(read >= 0 && static_cast<std::size_t>(read) <= bytes.size(), "a record reads only the bytes given");
    // Zero means that nothing was read, so there is nothing to write back; a negative result has
    // already failed above.
    if (read == 0)
        return;
    const std::vector<uint8_t> written = record.GetData();
    fuzz::Require(static_cast<int>(written.size()) == record.GetSize(), "a record writes the size it tells");
    Record again;
    // A fresh record keeps values of the first from hiding a field that was not written. If 40
    // bytes were written, SetData must return 40.
    fuzz::Require(again.SetData(written) == static_cast<int>(written.size()), "what a record writes reads whole");
    fuzz::Require(again.GetData() == written, "what a record writes reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    // Each type reads the same bytes from the start, independently of the others, so a new record
    // type needs a line of its own here.
    RoundTrip<tagSPage>(bytes);
    RoundTrip<tagSAPIInfo>(bytes);
    RoundTrip<tagSHistoryInfo>(bytes);
    RoundTrip<tagSXDataInfo>(bytes);
    RoundTrip<tagSSequentialDataHeader>(bytes);
    RoundTrip<tagSTipTrackInfoHeader>(bytes);
    RoundTrip<tagSSpecDriftHeader>(bytes);
    RoundTrip<tagsLithEntry>(bytes);
    RoundTrip<tagsLithList>(bytes);
    RoundTrip<tagSScanProcessorInfo>(bytes);
    RoundTrip<tagPLLInfo>(bytes);
    RoundTrip<tagPIControllerInfo>(bytes);
    RoundTrip<tagLowPassFilterInfo>(bytes);
    RoundTrip<tagLockinInfo>(bytes);
    RoundTrip<tagDriveInfo>(bytes);
    RoundTrip<tagSPiezoSensitivityInfo>(bytes);
    RoundTrip<tagSFrequencySweepData>(bytes);
    return 0;
}
