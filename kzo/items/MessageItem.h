#pragma once
// A message shown to the operator during a procedure (kItemMessage). Notification type 0 shows
// the text and goes on; type 1 waits for the answer and, with yes/no buttons, continues on output
// 20 ("Yes", answer 1) or 586 ("No", answer 2). In a scriptable state the controller shows it and
// the answer goes back to the controller.

#include <string>

#include "kzo/items/ActionPrimitive.h"

enum EMessageParams : int32_t {
    MESSAGE_TEXT = 100,
    MESSAGE_NOTIFICATION_TYPE = 101,
    MESSAGE_BUTTON_TYPE = 104,
};

enum EMessageType : int32_t {
    MESSAGE_TYPE_SHOW = 0,
    MESSAGE_TYPE_WAIT = 1,
};

enum EMessageBtnType : int32_t {
    MESSAGE_BUTTONS_ONE = 0,
    MESSAGE_BUTTONS_YES_NO = 1,
};

class CMessageItem : public CActionPrimitive {
public:
    static constexpr int32_t BUTTON_TYPE_PARAM_ID = MESSAGE_BUTTON_TYPE;
    static constexpr int32_t BUTTON_TYPE_YES_NO = MESSAGE_BUTTONS_YES_NO;
    // The operator's answers.
    static constexpr int ANSWER_YES = 1;
    static constexpr int ANSWER_NO = 2;

    CMessageItem(int32_t nID, CKzoItemInfo* pInfo);
    ~CMessageItem() override;

    // The integer values of parameters 101 and 104; 0 when the item has none.
    EMessageType GetNotificationType();
    int32_t GetMessageButtonType();
    // Asks the user interface to open its message window (1035) and logs the text.
    void ShowMessage();

    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void OnExecutionComplete(int nAnswer) override;
    bool WaitForComplete(int nValue) override;
    bool HaveParallelOutputSequence() override;
    // Button type 1.
    bool IsYesNoMessage() override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    // At most 120 characters in at most 10 lines; a longer text is answered with 1009.
    bool IsExceedsMaxLineCount(int nCount) override;
    bool IsExceedsMaxCharCount(int nCount) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;

protected:
    // Keeps the two type parameters consistent and labels the outputs for the button type.
    void ValidateProperty(int32_t nID, const CKzoParam& param, SSenderInfo* pSender);
};
