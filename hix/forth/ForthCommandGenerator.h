#pragma once
// The base Forth command generator: turns model items, pins and procedure items into the Forth
// lines that configure and drive the controller, for kernels that know the base vocabulary only.
// The hardware interface holds one generator, this one or CLmqForthCmdGenerator, and reaches
// everything it needs through the virtual operations, so it never needs to know which it holds.
//
// What every operation keeps to:
// - It returns a new list by value or appends to the caller's list; a one-word result is a text.
// - Controller words, blanks included, are written exactly as the controller parses them.
// - Items and pins are told apart by their kind numbers (kzo/model/ItemKinds.h); an activate
//   item (CExcite) stands for its target, whose lines are made in its place (WithExciteTarget).
// - Parameters are read by value (ReadParam); one that was turned into lines has its modified
//   flag cleared and is stored back as the controller's change (StoreParam, ControllerSender).
// - What it needs of the controller's side (sample frequency, ports, the procedure, the hooks,
//   the run log, a line answered at once) it asks its host (GeneratorHost.h); made alone it has
//   none and answers with the defaults.
//
// Threads: none of its own and no lock; it runs on the thread of the hardware-interface
// operation that calls it. The lookup maps are fixed after construction.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "hix/forth/GeneratorHost.h"
#include "hix/forth/ParamCommand.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoTypes.h"
#include "platform/Format.h"

class CActionPrimitive;
class CCtxtHook;
class CExcite;
class CHWItem;
class CKzoConnectionPoint;
class CMessageItem;

// What the per-item property generator passes down about the procedure it writes for.
struct SProcedureContext {
    int bProcedure = 0;                       // the lines go into a procedure body
    CActionPrimitive* pActionItem = nullptr;  // the procedure item they are made for; not owned
};

// The thing a sweep context or a sweep run is made for: an item, or one of its parameters.
using SweepSource = std::variant<CKzoItem*, CKzoParam*>;

class CForthCommandGenerator {
public:
    // Ordered by the output pin type, then the input pin type: "%d-%d".
    using PinPairLinesMap = std::map<std::wstring, CommandList>;
    using PinLineMap = std::map<EKzoPinType, std::wstring>;
    // Keyed "%d_%d" by item type and parameter id.
    using ReadBackMap = std::map<std::wstring, std::wstring>;

    // Builds the lookup maps: connect, activate, deactivate, disconnect, phys/FS query, read-back.
    CForthCommandGenerator();
    CForthCommandGenerator(const CForthCommandGenerator&) = delete;
    CForthCommandGenerator& operator=(const CForthCommandGenerator&) = delete;

    // The hardware interface the lines are made for; null: none. Not owned: the host withdraws
    // itself before it goes. A generation that runs meanwhile sees the old host or none.
    void SetHost(IGeneratorHost* pHost) { m_pHost = pHost; }
    IGeneratorHost* GetHost() const { return m_pHost.load(); }

    // --- The virtual operations, in their slot order ---
    // The value of a parameter as Forth text, by its value's kind; the base reads only the
    // parameter.
    virtual std::wstring FormatParamValue(CKzoParam param, CKzoItem* pItem, CKzoItem* pProcItem, int bProcedure,
                                          bool bTruthWords, int32_t nIndex);
    // "%0.8e" with the mantissa's trailing zeros removed (the point stays): 100 gives "1.e+002".
    virtual std::wstring FormatValue(double dValue) const;
    virtual bool GetInputConfigCommands(CKzoItem* pItem, int32_t nPropertyID, const SProcedureContext& context,
                                        CommandList& list, int bProcedure);
    virtual ~CForthCommandGenerator();
    // The lines of the item's modified parameters; with a record list they go there as records.
    virtual CommandList GetSetPropertyCommands(CKzoItem* pItem, int bProcedure, int32_t nStateID,
                                               ParamCommandList* pRecords, int32_t nNotifyID,
                                               CActionPrimitive* pActionItem, bool bSilent);
    virtual void GetLoopCommands(CKzoItem* pItem, CommandList* pList, bool bBegin, bool bNested);
    // Appends the item's lines to the holder's list, making it when the holder is empty; 0.
    virtual int GetConfigureItemCommands(CKzoItem* pItem, CommandHolder& holder, int bProcedure, int32_t nStateID,
                                         ParamCommandList* pSource, int32_t nNotifyID,
                                         CActionPrimitive* pActionItem, bool bFlag);
    virtual CommandList GetStartupDefinitions();
    virtual void GetLoopBodyCommands(CKzoItem* pOwner, std::list<CKzoItem*> sequence, CommandHolder& holder,
                                     int bProcedure, bool bNested);
    virtual void GetStopItemCommands(CommandList& list);
    // The control word of the DAC or set point that the item's pin of that type drives, or "".
    virtual std::wstring GetControlName(CKzoItem* pItem, EKzoPinType ePinType);
    virtual void GetSweep2DCommands(CKzoItem* pItem, int bProcedure, CommandList& list);
    virtual void GetStartStateCommands(CKzoItem* pItem, CommandList& list);
    virtual void GetDACOutputCommands(CKzoItem* pItem, CommandList& list, int bProcedure);
    virtual void GetHSDACOutputCommands(CKzoItem* pItem, CommandList& list, int bProcedure);
    virtual CommandList GetPreStartupCommands();
    // The sweep-context operations: this kernel has no sweep contexts, so each only tells the user.
    virtual void GetSweepContextRunCommands(CKzoItem* pItem, bool bHasData, CommandList& list, int32_t nStateID,
                                            CKzoItem* pData);
    virtual void GetSweepContextPrepareCommands(CKzoItem* pItem, CommandList& list);
    virtual int GetSweepContextFinishCommands(CKzoItem* pItem, CommandList& list);
    virtual void GetHookSweepCommand(CKzoItem* pItem, CommandList& list, bool bCompiling);
    virtual void ReleaseContextHookEntry(int32_t nOwnerID, CommandList& list, int32_t nKey, CKzoItem* pData,
                                         bool bRemove);
    // The lines that leave the controller safe when the acquisition closes.
    virtual CommandList GetShutdownHardwareCommands();
    // False: no definition made.
    virtual bool GetStateDefinition(CKzoItem* pItem, CommandHolder& holder, bool bNested);
    virtual bool GetContextSetupDefinition(CKzoItem* pItem, CommandHolder& holder, CommandList* pNames);
    virtual void GetDelayCommands(CKzoItem* pItem, CommandList& list);
    virtual void GetStartProcedureCommands(CKzoItem* pItem, CommandList& list);
    virtual void GetPauseCommands(bool bPause, CommandList& list);
    virtual void GetPauseStateCommands(CKzoItem* pItem, CommandList& list);
    virtual void GetVariableDefinitions(CommandList& list);
    virtual void GetAbortProcedureCommands(CommandList& list);
    virtual void ResetCompileState();
    virtual void GetInitializeDefinition(CKzoItem* pStartItem, CommandList& list);
    virtual void GetBiasModAmpCommands(CKzoItem* pItem, CommandList& list);
    virtual void ClearContextHookEntries();
    virtual void GetProcedureVariableCommands(const std::list<CKzoItem*>& items, CommandList& list, int nMask);
    virtual CommandList GetSetItemHardwareSpaceVariableCommands(CKzoItem* pItem);
    virtual void GetSetHardwareSpaceVariableCommands(CKzoItem* pItem, const CKzoParam& param, CommandList& list);
    virtual void GetClearStatusBitCommands(CommandList& list);
    // The query that reads the parameter back from the controller; "" when it cannot be read.
    virtual std::wstring GetPropertyQueryCommand(CKzoItem* pItem, const CKzoParam& param);
    virtual void GetUpdateHWScalingCommands(CKzoItem* pItem, CommandList& list);
    virtual void GetStartGlobalStateCommands(CommandList& list);
    virtual void GetGlobalWatcherDefinition(CommandList& list);
    // True when a line was appended.
    virtual bool GetZPhysFSCommands(CKzoItem* pItem, CommandList& list);
    virtual std::wstring GetContextHookName(int nHook);
    virtual void ResetProcedureFlags();
    virtual std::wstring GetContextSetupText(CKzoItem* pItem);
    // The lines a property of an activate item's target (or of a hardware item that asks for
    // itself) needs at once.
    virtual void GetActivatePropertyCommands(CKzoItem* pActionItem, int32_t nParamID, int nUnused,
                                             CommandList& list);

    // --- Channels and data ports. A pin type with no entry gives "". ---
    // "<source> daq-act-chan" for the output pin's channel; a high-voltage amplifier's output
    // names its DAC FIFO.
    std::wstring GetActivateChannelCommand(const CKzoConnectionPoint& point) const;
    std::wstring GetDeActivateChannelCommand(const CKzoConnectionPoint& point) const;
    // The query whose answer is the channel's physical full scale.
    std::wstring GetChannelPhysFSQuery(const CKzoConnectionPoint& point) const;
    // Acquisition packets to that port: "1024 <port> daq-activate".
    CommandList GetDaqActivateCommand(int nPort) const;
    // "daq-deactivate", then the notification port reset.
    CommandList GetDaqDeactivateCommands() const;
    // The notification port reset, then set to the port.
    CommandList GetNotificationPortCommand(int nPort) const;

    // --- Routing: exact-match lookups over the connect and disconnect maps, output side first ---
    CommandList GetConnectHardwareCommands(const CKzoConnectionPoint& output, const CKzoConnectionPoint& input) const;
    CommandList GetDisconnectHardwareCommands(const CKzoConnectionPoint& output,
                                              const CKzoConnectionPoint& input) const;
    // Appends the lines an item needs once it is wired (the Z controller's feedback source, the
    // PLL's bias reference); true when the list is not empty afterwards.
    bool GetConnectElementsCommands(CKzoItem* pItem, CommandList& list) const;
    // The Z controller's feedback-source line for a source value 0 to 9; "" for any other value.
    static std::wstring GetZFeedbackSourceCommand(int32_t nValue);

    // --- Input, filter, mode and switch words; "" outside their tables ---
    static std::wstring GetADC1MuxInputWord(int32_t nIndex);
    static std::wstring GetADC2MuxInputWord(int32_t nIndex);
    // Lock-ins and the PLL item use the receiver filters, the filter items their short list.
    static std::wstring GetReceiverFilterName(int32_t nIndex, EKzoItemType eItemType);
    static std::wstring GetRecFilterName(int32_t nIndex);
    static std::wstring GetFilterItemFilterName(int32_t nIndex);
    static std::wstring GetOscillatorModeName(int32_t nMode);
    static std::wstring GetSwitchSelectWord(int32_t nPosition, EKzoItemType eItemType);
    // The text that reads the channel of the pin type: its source word, a blank and the action
    // word, or a complete read of its own (the DAC controls, the bit inputs); "" for no channel.
    static std::wstring GetSourceWord(EKzoPinType ePinType, const std::wstring& strAction);

    // --- Procedure items as controller text ---
    // The notification line of a message item, its wait for the user, and in a procedure the
    // flag of a two-answer message that the branch after it tests.
    void GetMessageItemCommands(CMessageItem* pItem, CommandList& list, int bProcedure);
    // True for the items that leave a truth value for a two-way branch.
    static bool IsBranchingItem(CKzoItem* pItem);
    // Folds one tri-state bit setting (1 high, 2 low, other: keep) into the masks of a write to a
    // 32-bit output port.
    static void UpdateBitOutMasks(int nSetting, int nBit, uint32_t& nValueMask, uint32_t& nKeepMask);
    // Starting and stopping one item outside a compiled procedure; an activate item stands for
    // its target.
    CommandList GetActivateItemCommands(CKzoItem* pItem);
    CommandList GetDeActivateItemCommands(CKzoItem* pItem);
    // A conditional item's operand A, operand B and comparison words, one line each.
    CommandList GetConditionCommands(CKzoItem* pItem);
    // The text of operand A; sets *pbInteger to 1 when it is compared as an integer.
    std::wstring GetConditionOperand(CKzoItem* pItem, int* pbInteger);

    // The lookup maps, read-only.
    const PinPairLinesMap& GetConnectMap() const { return ConnectMap(); }
    const PinPairLinesMap& GetDisconnectMap() const { return DisconnectMap(); }
    const PinLineMap& GetActivateMap() const { return m_mapActivate; }
    const PinLineMap& GetDeactivateMap() const { return m_mapDeactivate; }
    const PinLineMap& GetPhysFSQueryMap() const { return m_mapPhysFSQuery; }
    const ReadBackMap& GetReadBackMap() const { return m_mapReadBack; }

    // The originator the generators name when they store a parameter back into the model.
    static SSenderInfo ControllerSender() { return SSenderInfo{KZO_SENDER_CONTROLLER, -1}; }

protected:
    // The host's sample frequency (a stored 0 replaced by the default there); the default without
    // a host.
    float SampleFrequency() const;
    // A line for the user, and one also written to the run log, through the host; nothing
    // without one. The format is checked against the arguments as platform::Format checks it.
    template <class... Args>
    void ShowLog(platform::format_detail::FormatString<wchar_t, std::type_identity_t<Args>...> format,
                 Args... args) const
    {
        if (IGeneratorHost* pHost = GetHost())
            pHost->ShowLog(platform::Format<Args...>(format, args...));
    }
    template <class... Args>
    void LogMessage(platform::format_detail::FormatString<wchar_t, std::type_identity_t<Args>...> format,
                    Args... args) const
    {
        if (IGeneratorHost* pHost = GetHost())
            pHost->LogMessage(platform::Format<Args...>(format, args...));
    }
    // The line the controller must answer before the generation goes on: the host sends it and
    // runs the rest with the reply; without a host the rest runs at once with no reply.
    void SendAtOnce(const std::wstring& strLine, const IGeneratorHost::Continuation& resume) const;

    // A copy of the item's parameter, references resolved; nothing without an item or parameter.
    static std::optional<CKzoParam> ReadParam(CKzoItem* pItem, int32_t nID);
    // The parameter refers to another item's parameter, and that item is there.
    static bool IsReference(const CKzoParam& param);
    // Stores a copy of the parameter back into the item as the controller's change, which
    // sends the model no change notification.
    static void StoreParam(CKzoItem* pItem, const CKzoParam& param);
    // Clears the modified flag of a parameter that went into lines and stores it back.
    static void StoreSent(CKzoItem* pItem, CKzoParam& param);
    // Makes the lines of an activate item's target with the activate item's values lent to it;
    // the target's own values come back afterwards, also when making the lines fails. Nothing
    // without a target.
    static void WithExciteTarget(CExcite& excite, const std::function<void(CHWItem&)>& generate);

private:
    // The routing tables are the same for every generator: built once, shared read-only.
    static const PinPairLinesMap& ConnectMap();
    static const PinPairLinesMap& DisconnectMap();
    void BuildActivateMap();
    void BuildDeactivateMap();
    void BuildPhysFSQueryMap();
    void BuildReadBackMap();
    // This kernel has no sweep contexts; the user is told whenever a procedure asks for one.
    void ShowSweepContextUnsupported() const;
    // A channel line: the map's for the point's pin type, or the amplifier FIFO's with the suffix.
    // A DAC's value change outside a procedure: an immediate set, only when the value changed.
    void GetDACSetCommand(CKzoItem* pItem, CKzoParam& value, int32_t nMode, CommandList& list);
    static std::wstring ChannelLine(const PinLineMap& map, const CKzoConnectionPoint& point,
                                    const wchar_t* pszSuffix);

    std::atomic<IGeneratorHost*> m_pHost{nullptr};   // not owned
    PinLineMap m_mapActivate;
    PinLineMap m_mapDeactivate;
    PinLineMap m_mapPhysFSQuery;
    ReadBackMap m_mapReadBack;

    // --- Item configuration: the lines of a hardware item's modified parameters ---
public:
    // Outside a procedure: the definition of the memory scope's wait word and its variable,
    // made only once on the controller however often it is sent.
    void GetWaitForMemScopeDefinition(CommandList& list) const;
    // With bProcedure the procedure lines at the scope item, else the arming lines; the generator
    // gives the pause lines. Only when properties 100 to 105 all carry the modified flag, apart
    // from the software trigger and the wait of a procedure.
    static void GetMemScopeCommands(CActionPrimitive* pActionItem, CKzoItem* pScope, CForthCommandGenerator& generator,
                                    CommandList& list, bool bProcedure);
    // The Z controller's mode line for a change of its STM flag; "" unless its PI mode is 0.
    static std::wstring GetTopoPIModeCommand(CKzoItem* pItem, const CKzoParam& stmFlag);
    // The controller variable that holds the parameter: its cleaned descriptor name, the index
    // (not -1), the id, the parent composite, the item and the procedure number (not 0).
    std::wstring MakeParamVariableName(const CKzoParam& param, CKzoItem* pItem, int32_t nProcedure,
                                       int32_t nIndex) const;

private:
    // The families of GetSetPropertyCommands; each appends the item's lines.
    void GetRoutingPropertyCommands(CKzoItem& item, CommandList& list);
    void GetDemodulatorPropertyCommands(CKzoItem& item, CommandList& list);
    void GetConverterPropertyCommands(CKzoItem& item, CommandList& list);
    void GetPIControllerPropertyCommands(CKzoItem& item, int bProcedure, CommandList& list);
    void GetScanProcessorPropertyCommands(CKzoItem& item, int bProcedure, int32_t nNotifyID,
                                          CActionPrimitive* pActionItem, CommandList& list);
    void GetBiasPropertyCommands(CKzoItem& item, CommandList& list);
    void GetMotrakPropertyCommands(CKzoItem& item, int bProcedure);
    void GetScriptPropertyCommands(CKzoItem& item, CommandList& list);
    // The memory scope item inside and outside a procedure.
    void GetMemScopePropertyCommands(CKzoItem& item, int bProcedure, CActionPrimitive* pActionItem, bool bSilent,
                                     CommandList& list);

    // The last context set-up text the scan processor's lift mode made, for the mode that ends it.
    std::wstring m_strContextText;

    // --- Analog front end: the lines of one changed property, appended; the per-property
    // dispatcher calls them by item type. Value texts are FormatParamValue's in the context. ---
public:
    // A high-voltage amplifier: its switch unit's sources, scale, gain, folding and full scales.
    void GetDACHVAmpPropertyCommands(CKzoItem* pItem, int32_t nPropertyID, CommandList& list,
                                     const SProcedureContext& context, int bProcedure);
    // The switch unit's scale for a value within ten times the gain either way, saturated to 32 bits.
    static void GetSAUScaleCommand(int32_t nAmplifier, double dGain, double dValue, CommandList& list);
    // A fast output (either drive, or the PLL item's drive of output 2).
    void GetChDriveOutputCommands(CKzoItem* pItem, int32_t nPropertyID, const SProcedureContext& context,
                                  CommandList& list, int bProcedure, int32_t nNotifyID);
    // A signal into fast DAC n's switch unit: 0 plain, 1 left out, 2 inverted; "" otherwise.
    static std::wstring GetFdacSauCommand(const std::wstring& strSignal, int32_t nOutput, int32_t nValue);
    // True for the two properties it handles.
    bool GetPiezoModulationCommands(CKzoItem* pItem, int32_t nPropertyID, const SProcedureContext& context,
                                    CommandList& list);
    // The connector of input 1 to 4 by value; "" outside the table.
    static std::wstring GetInputMuxCommand(int nInput, int32_t nValue);
    // The selected filter's load line; other properties leave the line as it was.
    bool GetRecFilterCommand(CKzoItem* pItem, int32_t nPropertyID, std::wstring& strLine);

private:
    std::wstring FrontEndValueText(CKzoItem* pItem, int32_t nID, CKzoItem* pProcItem, int bProcedure);
};
