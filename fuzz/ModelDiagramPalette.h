#pragma once
// The small palette the model-diagram target reads diagrams over, and the services a diagram
// reader calls: a source with three inputs and two outputs that may feed the sink's first input,
// a sink with two inputs, and a Z feedback controller with its old single input and its ten
// inputs of today, and a state and a loop to nest them in. Its seed program builds its diagrams over the same palette.

#include <memory>

#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "kzo/blocks/ZPIController.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/KzoPinValidationInfo.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "yod/ExecutionManager.h"

namespace fuzz {

inline constexpr EKzoItemType kDiagramSourceKind = kTestKindJ;
inline constexpr EKzoItemType kDiagramSinkKind = kTestKindK;

// Made once; the palette lives in the workspace until the process ends.
inline void EnsureModelDiagramPalette()
{
    static const bool bDone = [] {
        static CKzoPinValidationInfo sourceRule{{kTestPinIn1, kPinZPIControllerFeedbackIn,
                                                 kPinZPIControllerFeedbackInput2In}};
        auto palette = std::make_unique<CLItemProfile>();
        CClassRefPtr<CKzoItemInfo> source = DescriptorBuilder(kDiagramSourceKind, L"Source")
                                                .InPin(kTestPinIn1)
                                                .InPin(kTestPinIn3)
                                                .InPin(kTestPinIn5)
                                                .OutPin(kTestPinOut2)
                                                .OutPin(kPinLmqLockin1PhaseOut)
                                                .Build();
        for (auto& pin : source->GetOutPinInfo())
            pin->m_pValidationInfo = &sourceRule;
        CClassRefPtr<CKzoItemInfo> sink =
            DescriptorBuilder(kDiagramSinkKind, L"Sink").InPin(kTestPinIn1, L"In").InPin(kTestPinIn3, L"Other").Build();
        DescriptorBuilder controller(kItemZPIController, L"ZPIController");
        controller.Param(CZPIController::kParamFeedbackInput, L"Input", KYV_I4, 0, int32_t{0});
        controller.InPin(kPinZPIControllerFeedbackIn);
        for (EKzoPinType type = kPinZPIControllerFeedbackInput1In; type <= kPinZPIControllerFeedbackInput10In; type += 2)
            controller.InPin(type);
        CClassRefPtr<CKzoItemInfo> zpi = controller.Build();
        CClassRefPtr<CKzoItemInfo> state =
            DescriptorBuilder(kItemState, L"State").GeneralProperties().InPin(kTestPinIn1).OutPin(kTestPinOut2).Build();
        CClassRefPtr<CKzoItemInfo> loop = DescriptorBuilder(kItemLoop, L"Loop").GeneralProperties().Build();
        palette->AddItemInfoToMap(state.get());
        palette->AddItemInfoToMap(loop.get());
        palette->AddItemInfoToMap(source.get());
        palette->AddItemInfoToMap(sink.get());
        palette->AddItemInfoToMap(zpi.get());
        CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, std::move(palette));
        // The connectors' looks and the procedure types come from the execution manager.
        IExecutionManager::GetInstance();
        return true;
    }();
    (void)bDone;
}

}  // namespace fuzz
