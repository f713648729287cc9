#pragma once
// A parent window that records what its children tell it and answers notifications with a set
// result (nonzero vetoes).

#include <functional>
#include <vector>

#include <QWidget>

#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/PrivateMessage.h"
#include "zam/TWin.h"

class RecordingNotifyParent : public QWidget, public CTWin, public IChildNotify, public IPrivateMessageReceiver {
public:
    struct SNotification {
        NMHDR header;
        void* record = nullptr;
    };
    struct SCommand {
        UINT id = 0;
        UINT code = 0;
        CWnd* from = nullptr;
    };
    struct SMessage {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };

    explicit RecordingNotifyParent(QWidget* parent = nullptr);

    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT id, UINT code, CWnd* from) override;
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    intptr_t answer = 0;          // what OnNotify gives, unless onNotify is set
    // Called with each notification after it is recorded; may change the record and gives the answer.
    std::function<intptr_t(const NMHDR& header, void* record)> onNotify;
    LRESULT messageResult = 0;    // what OnPrivateMessage gives, unless onMessage is set
    // Called with each private message after it is recorded; gives the result.
    std::function<LRESULT(UINT message, WPARAM wParam, LPARAM lParam)> onMessage;
    std::vector<SNotification> notifications;
    std::vector<SCommand> commands;
    std::vector<SMessage> messages;
};
