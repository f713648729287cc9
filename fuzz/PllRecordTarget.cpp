// A controller datagram of the PLL module as the communication layer hands it on: the input's
// first byte picks the receiving item and command, the rest is the datagram (16-byte header,
// then data) filled into a record as the notification receiver does. The record may also arrive
// claiming a negative size or a size without data. The memory scope, peak search, peak
// measurement and lock guard turn what they accept into signals and never read past the record.

#include <cstdint>
#include <span>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kzo/blocks/PllMemoryScope.h"
#include "kzo/blocks/PllPeakItems.h"
#include "kzo/items/LumoAcqData.h"
#include "kzo/items/Signal.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"

namespace {

CClassRefPtr<CKzoItemInfo> PllRecordInfo(EKzoItemType eType, std::initializer_list<EKzoPinType> inputs,
                                         std::initializer_list<EKzoPinType> outputs)
{
    DescriptorBuilder builder(eType);
    for (EKzoPinType ePin : inputs)
        builder.InPin(ePin);
    for (EKzoPinType ePin : outputs)
        builder.OutPin(ePin);
    return builder.Build();
}

// Every signal an output holds fits what the record carried.
void PllRecordCheckOutputs(const CKzoItem& item, int32_t nDataSize)
{
    for (const auto& pPin : item.GetOutputPins()) {
        const auto pSignal = pPin->GetData();
        if (!pSignal)
            continue;
        fuzz::Require(nDataSize >= 0, "no signal from a record of negative size");
        fuzz::Require(pSignal->m_Data.m_nCount <= static_cast<uint32_t>(nDataSize),
                      "a signal never holds more samples than its record had bytes");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t nChoice = data[0];
    tagSLumoAcqDataEx record;
    if (!record.FillRevStruct(std::span<const uint8_t>(data + 1, size - 1), L"5", 1))
        return 0;
    // What a careless builder of records could hand on.
    if ((nChoice & 0x30) == 0x10)
        record.m_nDataSize = -record.m_nDataSize - 1;
    else if ((nChoice & 0x30) == 0x20 && record.m_nDataSize == 0)
        record.m_nDataSize = 24;

    static const int kCommands[] = {6, 1000, 1002, 1004, 1006, 1007, 1008, 1009, 1010, 0};
    const int nCommand = kCommands[(nChoice & 0x0F) % 10];
    switch (nChoice >> 6) {
    case 0: {
        auto info = PllRecordInfo(8429, {117, 119}, {94, 188});
        CPllMemoryScope scope(1, info.get());
        scope.Create(-1, nullptr);
        scope.OnProcedureStart();
        scope.Execute(nullptr, nCommand, &record);
        scope.Execute(nullptr, nCommand, &record);
        PllRecordCheckOutputs(scope, record.m_nDataSize);
        break;
    }
    case 1: {
        auto info = PllRecordInfo(8669, {}, {190, 192, 194, 234, 272, 274});
        CPLLPeakSearch search(1, info.get());
        search.Create(-1, nullptr);
        search.Execute(nullptr, nCommand, &record);
        PllRecordCheckOutputs(search, record.m_nDataSize);
        break;
    }
    case 2: {
        auto info = PllRecordInfo(8713, {}, {224, 226, 228, 276, 278});
        CPLLPeakMeasurement measurement(1, info.get());
        measurement.Create(-1, nullptr);
        measurement.Execute(nullptr, nCommand, &record);
        PllRecordCheckOutputs(measurement, record.m_nDataSize);
        break;
    }
    default: {
        auto info = PllRecordInfo(8719, {}, {236});
        CPLLLockGuard guard(1, info.get());
        guard.Create(-1, nullptr);
        guard.Execute(nullptr, nCommand, &record);
        PllRecordCheckOutputs(guard, record.m_nDataSize);
        break;
    }
    }
    return 0;
}
