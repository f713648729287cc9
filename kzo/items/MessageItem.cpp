/*
 * Shows a text to the operator within a procedure and decides when and where control goes on.
 * Execute either hands the message to the controller or shows it itself; a message that does not
 * wait completes in the same call, a waiting one stays open until OnExecutionComplete gets the
 * answer. That method picks the output pin, or returns the answer to the controller in a
 * scriptable state. Accepted property changes pass through ValidateProperty, which keeps
 * notification type, button type and outputs in step.
 */
#include "kzo/items/MessageItem.h"

#include "kzo/items/ActionCondition.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"

namespace {
constexpr int kMessageWindowNotify = 1035;
constexpr int kMessageMaxChars = 120;
constexpr int kMessageMaxLines = 10;
} // namespace

CMessageItem::CMessageItem(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CMessageItem::~CMessageItem() = default;

EMessageType CMessageItem::GetNotificationType()
{
    return static_cast<EMessageType>(GetPropertyValue<int32_t>(MESSAGE_NOTIFICATION_TYPE).value_or(0));
}

int32_t CMessageItem::GetMessageButtonType()
{
    return GetPropertyValue<int32_t>(MESSAGE_BUTTON_TYPE).value_or(0);
}

bool CMessageItem::IsYesNoMessage()
{
    return GetMessageButtonType() == MESSAGE_BUTTONS_YES_NO;
}

void CMessageItem::ShowMessage()
{
    CKzoParam text;
    GetProperty(MESSAGE_TEXT, text, -1);
    SendDisplayNotify(kMessageWindowNotify, 0, nullptr, nullptr);
    // The text is an argument and not the format, so a percent sign in it is logged as it stands.
    KzoInterface::ShowLog(L"%s", text.GetStringValue().c_str());
}

void CMessageItem::Execute(CKzoPin* /*pPin*/, int nValue, void* /*pData*/)
{
    if (InScriptableState()) {
        // The controller shows the message through its start notification.
        ActivateAction();
        return;
    }
    ShowMessage();
    if (!WaitForComplete(0))
        OnExecutionComplete(nValue);
}

void CMessageItem::OnExecutionComplete(int nAnswer)
{
    // Here the controller continues the sequence, so the item's own outputs are left alone.
    if (InScriptableState()) {
        if (IHixInterface* pHix = KzoInterface::GetHixInterface())
            pHix->ContinueMessageItem(nAnswer);
        return;
    }
    // Any answer other than 2 leaves by the first output, so a one-button message needs no case of
    // its own.
    CKzoPin* pOut = GetOutputPinFromType(nAnswer == ANSWER_NO ? kPinMessageNoOut : kPinMessageOutput);
    PropagateControl(pOut, 0, nullptr);
    if (pOut == nullptr || !pOut->IsWired())
        CompleteExecution();
}

bool CMessageItem::WaitForComplete(int /*nValue*/)
{
    return GetNotificationType() == MESSAGE_TYPE_WAIT;
}

bool CMessageItem::HaveParallelOutputSequence()
{
    if (GetMessageButtonType() == MESSAGE_BUTTONS_YES_NO)
        return CActionCondition::HaveParallelResultSequences(*this);
    return CActionPrimitive::HaveParallelOutputSequence();
}

bool CMessageItem::IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID)
{
    // These two decide whether execution waits and which outputs are in use, so a change to either
    // asks for a new compilation.
    if (nID == MESSAGE_NOTIFICATION_TYPE || nID == MESSAGE_BUTTON_TYPE)
        return true;
    return CActionPrimitive::IsCompilingRequired(nID, param, nCompositeID);
}

bool CMessageItem::IsExceedsMaxLineCount(int nCount)
{
    // The limit itself is allowed: 10 lines pass, 11 are refused.
    if (nCount <= kMessageMaxLines)
        return false;
    // The pointer argument carries the parameter's number, not an address: a receiver must cast it
    // back and never dereference it.
    SendDisplayNotify(KZO_NOTIFY_PROPERTY_CHANGED, 0, reinterpret_cast<void*>(intptr_t{MESSAGE_TEXT}), nullptr);
    return true;
}

bool CMessageItem::IsExceedsMaxCharCount(int nCount)
{
    if (nCount <= kMessageMaxChars)
        return false;
    SendDisplayNotify(KZO_NOTIFY_PROPERTY_CHANGED, 0, reinterpret_cast<void*>(intptr_t{MESSAGE_TEXT}), nullptr);
    return true;
}

bool CMessageItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                 SSenderInfo* pSender)
{
    if (!CActionPrimitive::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    // The base has accepted the value by now. A change without a sender, or from the build, has no
    // consequences.
    if (pSender != nullptr && pSender->nSender != KZO_SENDER_BUILD)
        ValidateProperty(nID, param, pSender);
    return true;
}

void CMessageItem::ValidateProperty(int32_t nID, const CKzoParam& param, SSenderInfo* pSender)
{
    // The consequences go out as the item's own; values read from a file keep their sender. A
    // copy: the caller's record stays as it was.
    SSenderInfo sender = pSender != nullptr ? *pSender : SSenderInfo{KZO_SENDER_SELF, -1};
    if (sender.nSender != KZO_SENDER_FILE)
        sender.nSender = KZO_SENDER_SELF;
    const int32_t nValue = param.m_vtValue.GetValue<int32_t>();
    CKzoPin* pYes = GetOutputPinFromType(kPinMessageOutput);
    CKzoPin* pNo = GetOutputPinFromType(kPinMessageNoOut);
    // A message that does not wait cannot have two answers, so each rule forces the other
    // parameter. Button type 1 sets the notification type to 1, a value that matches no branch
    // here, so the chain ends. Notification type 0 sets the button type to 0, which leads to the
    // last branch and deselects the No output.
    if (nID == MESSAGE_NOTIFICATION_TYPE && nValue == MESSAGE_TYPE_SHOW) {
        SetIntPropertyValue(MESSAGE_BUTTON_TYPE, MESSAGE_BUTTONS_ONE, &sender, true, -1);
    } else if (nID == MESSAGE_BUTTON_TYPE && nValue == MESSAGE_BUTTONS_YES_NO) {
        SetIntPropertyValue(MESSAGE_NOTIFICATION_TYPE, MESSAGE_TYPE_WAIT, &sender, true, -1);
        if (pYes != nullptr)
            pYes->SetLabel(L"Yes", true, false, &sender);
        if (pNo != nullptr) {
            pNo->SetSelect(1, true, &sender);
            pNo->SetLabel(L"No", true, false, &sender);
        }
    } else if (nID == MESSAGE_BUTTON_TYPE && nValue == MESSAGE_BUTTONS_ONE) {
        if (pYes != nullptr)
            pYes->SetLabel(L"Output", true, false, &sender);
        if (pNo != nullptr)
            pNo->SetSelect(0, true, &sender);
    }
}
