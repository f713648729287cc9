#pragma once
// The command generator of the newer kernels: keeps the base's hardware-configuration words and
// speaks the controller's state-machine vocabulary for procedures (variables, states, watchers,
// sweep contexts on context hooks, sweep runs, PI controllers, the global state).
//
// Threads: as the base, none of its own and no lock. The hooks' own locks guard their entries
// against the hardware interface, which releases hooks from other threads.

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "hix/forth/CtxtHook.h"
#include "hix/forth/ForthCommandGenerator.h"
#include "kzo/blocks/LmqHWWatcher.h"
#include "kzo/model/ModelRecords.h"

class CActionSubKzoItem;

class CLmqForthCmdGenerator : public CForthCommandGenerator {
public:
    // The context hooks by number; each is also the controller variable of its name.
    static constexpr int kBgPtgHook = 0;       // background sweeps, outside a procedure state
    static constexpr int kPtgHook = 1;         // sweeps inside procedure states
    static constexpr int kAwgHook = 2;         // sweeps in waveform-generator mode
    static constexpr int kDriftBgHook = 3;     // the drift-correction background sweep

    // A hardware parameter that an activate item of the compile changes, with that item's
    // notify id.
    struct SExcitedProperty {
        int32_t nHWItemID = 0;
        int32_t nParamID = 0;
        int32_t nNotifyID = 0;
    };

    // Makes the four hooks, free and empty; only the foreground one is cleared by every compile.
    CLmqForthCmdGenerator();

    // --- The base's virtual operations this vocabulary makes its own, in slot order ---
    std::wstring FormatParamValue(CKzoParam param, CKzoItem* pItem, CKzoItem* pProcItem, int bProcedure,
                                  bool bTruthWords, int32_t nIndex) override;
    // The host's background hook pointers name hooks of this generator: they are cleared before
    // the hooks go.
    ~CLmqForthCmdGenerator() override;
    CommandList GetSetPropertyCommands(CKzoItem* pItem, int bProcedure, int32_t nStateID, ParamCommandList* pRecords,
                                       int32_t nNotifyID, CActionPrimitive* pActionItem, bool bSilent) override;
    void GetLoopCommands(CKzoItem* pItem, CommandList* pList, bool bBegin, bool bNested) override;
    int GetConfigureItemCommands(CKzoItem* pItem, CommandHolder& holder, int bProcedure, int32_t nStateID,
                                 ParamCommandList* pSource, int32_t nNotifyID, CActionPrimitive* pActionItem,
                                 bool bFlag) override;
    CommandList GetStartupDefinitions() override;
    void GetLoopBodyCommands(CKzoItem* pOwner, std::list<CKzoItem*> sequence, CommandHolder& holder, int bProcedure,
                             bool bNested) override;
    // Only the status-bit reset: this vocabulary's states end by themselves.
    void GetStopItemCommands(CommandList& list) override;
    std::wstring GetControlName(CKzoItem* pItem, EKzoPinType ePinType) override;
    // This vocabulary has no two-dimensional sweep: the user is told, no line is made.
    void GetSweep2DCommands(CKzoItem* pItem, int bProcedure, CommandList& list) override;
    // "0 pauseproc !" when the state (or stop) is entered from an item the PC runs, which left
    // the controller waiting in PauseLmqState.
    void GetStartStateCommands(CKzoItem* pItem, CommandList& list) override;
    // These two, and GetBiasModAmpCommands, make no lines in this vocabulary.
    void GetDACOutputCommands(CKzoItem* pItem, CommandList& list, int bProcedure) override;
    void GetHSDACOutputCommands(CKzoItem* pItem, CommandList& list, int bProcedure) override;
    void GetSweepContextRunCommands(CKzoItem* pItem, bool bHasData, CommandList& list, int32_t nStateID,
                                    CKzoItem* pData) override;
    void GetHookSweepCommand(CKzoItem* pItem, CommandList& list, bool bCompiling) override;
    void ReleaseContextHookEntry(int32_t nOwnerID, CommandList& list, int32_t nKey, CKzoItem* pData,
                                 bool bRemove) override;
    CommandList GetShutdownHardwareCommands() override;
    bool GetStateDefinition(CKzoItem* pItem, CommandHolder& holder, bool bNested) override;
    bool GetContextSetupDefinition(CKzoItem* pItem, CommandHolder& holder, CommandList* pNames) override;
    void GetDelayCommands(CKzoItem* pItem, CommandList& list) override;
    void GetStartProcedureCommands(CKzoItem* pItem, CommandList& list) override;
    void GetPauseCommands(bool bPause, CommandList& list) override;
    void GetPauseStateCommands(CKzoItem* pItem, CommandList& list) override;
    // The procedure variables, hook and PTG variables and the words PauseLmqState,
    // WaitForUserResponse and WaitForDriftUpdate, whose waits last 0.1 s of samples.
    void GetVariableDefinitions(CommandList& list) override;
    void GetAbortProcedureCommands(CommandList& list) override;
    void ResetCompileState() override;
    void GetInitializeDefinition(CKzoItem* pStartItem, CommandList& list) override;
    void GetBiasModAmpCommands(CKzoItem* pItem, CommandList& list) override;
    void ClearContextHookEntries() override;
    void GetProcedureVariableCommands(const std::list<CKzoItem*>& items, CommandList& list, int nMask) override;
    CommandList GetSetItemHardwareSpaceVariableCommands(CKzoItem* pItem) override;
    void GetSetHardwareSpaceVariableCommands(CKzoItem* pItem, const CKzoParam& param, CommandList& list) override;
    std::wstring GetPropertyQueryCommand(CKzoItem* pItem, const CKzoParam& param) override;
    void GetUpdateHWScalingCommands(CKzoItem* pItem, CommandList& list) override;
    void GetStartGlobalStateCommands(CommandList& list) override;
    void GetGlobalWatcherDefinition(CommandList& list) override;
    bool GetZPhysFSCommands(CKzoItem* pItem, CommandList& list) override;
    std::wstring GetContextHookName(int nHook) override;
    void ResetProcedureFlags() override;
    std::wstring GetContextSetupText(CKzoItem* pItem) override;
    void GetActivatePropertyCommands(CKzoItem* pActionItem, int32_t nParamID, int nUnused,
                                     CommandList& list) override;

    // --- The context hooks; null or "" for a number without a hook ---
    CCtxtHook* GetContextHook(int nHook) const;
    // The foreground hook's name for a procedure state (id above 0), else the background one's.
    std::wstring GetStateContextHookName(int32_t nStateID) const;

    // --- Sweep contexts, this vocabulary's own ---
    // One context for an item or a parameter; the hook that received it, or null.
    virtual CCtxtHook* GetSweepContextCommands(SweepSource source, CommandList& list, CommandList* pNames,
                                               int32_t nStateID, CKzoItem* pData);
    // The run lines of an item or a parameter; 1.
    virtual int GetSweepRunCommands(SweepSource source, CommandList& list, bool bHasData, int32_t nStateID,
                                    bool bBackground, CKzoItem* pData);
    // The lines that release the hook's top context.
    virtual void GetReleaseContextCommands(CCtxtHook* pHook, CommandList& list);
    virtual void GetReleaseAllContextsCommands(CommandList& list);
    // The context of a PI controller's tip control (its lower- and upper-bound controls).
    CCtxtHook* GetTipControlContextCommands(CommandList* pNames, CKzoItem* pPI, CommandList& list,
                                            int32_t nStateID);
    // The item among the control targets that the pin leads to, and its pin; false for none.
    static bool FindControlTarget(CKzoPin* pPin, CKzoItem*& pTarget, CKzoPin*& pTargetPin);
    // The PTG-bit and status-bit lines that frame a run on an input PTG.
    void SetPTGStatusBits(CommandList& list, bool bSet, int nPTGKind, int nChoice) const;
    // "abs-set", "rel-set", "abs-swp", "rel-swp", or "" for other values.
    static std::wstring GetSweepModeWord(int nMode, int nRelative);
    // The procedure variable of the foreground input (0) or output (1) PTG.
    std::wstring GetPTGVariableName(int nDirection) const;
    // The first use in a compile allocates the PTG into its variable, later uses fetch it.
    bool GetProcedurePTGCommand(int nDirection, std::wstring& strText);
    // Allocates a background PTG on the controller at once; false when it gave none.
    bool GetBackgroundPTGCommand(int nDirection, std::wstring& strText);
    // Takes the drift hook for the scan processor after releasing the previous drift sweep;
    // false, logged, when the hook stays busy past the hook wait.
    bool ArmDriftBackgroundHook(CKzoItem* pScanProcessor);
    // "unrotate-coords" for a sweep whose two axes are the scan coordinates.
    static bool GetUnrotateCoordsCommand(CKzoItem* pItem, std::wstring& strText);

    // --- Parameter variables, read-back and physical full scale ---
    // The parts of a variable's text, as bits of the mask of GetParamVariableCommands.
    static constexpr int kVarDefine = 1;
    static constexpr int kVarStore = 2;
    static constexpr int kVarFetch = 4;
    static constexpr int kVarPrint = 8;
    // The definition, store, fetch and print texts the mask asks for, each followed by one blank;
    // "" when the parameter has no variable. The store is made only for a modified parameter,
    // with the definition, or when forced; a reference fetched alone reads what it refers to.
    std::wstring GetParamVariableCommands(CKzoItem* pItem, CKzoItem* pProcItem, int nMask, int bForce,
                                          int32_t nIndex, CKzoParam param);
    // The Options parameters that live in a controller variable, by item type and id.
    static bool HasOptionsVariable(EKzoItemType eType, int32_t nParamID);
    // The value an Options parameter with a variable stores: its number, or a coupling word.
    std::wstring FormatOptionsParamValue(const CKzoParam& param, CKzoItem* pItem);
    // The scale lines of an analog input's ranges; the 10 V ranges get ten times the full scale.
    void GetInputChannelScalingCommands(CKzoItem* pItem, CommandList& list);
    // The controller signal whose full scale follows the item (an input's range n); "" for none.
    static std::wstring GetScalingSignalName(CKzoItem* pItem, int nRange);
    static std::wstring GetInputSignalName(int nRange, CKzoItem* pItem);
    // The hardware parameters the activate items of the compile change, each pair once.
    const std::list<SExcitedProperty>& GetExcitedProperties() const { return m_lstExcitedProperties; }

    // --- Property commands, property-change dispatch, PI controllers and limits ---
    // How long a ramp waits for its context hook before it is left out.
    static constexpr uint32_t kHookWaitMs = 5000;
    void SetHookWaitForTesting(uint32_t nMs) { m_nHookWaitMs = nMs; }

    // The lines that set one controller control (mode 1: the source is the control parameter;
    // mode 0: the item's own parameters 104, 101 and 202 describe it), directly or as a ramp.
    void GetControlSetCommands(CommandList& list, CKzoItem* pItem, SweepSource source, bool bActivate,
                               int32_t nStateID, int nMode);
    // The PI controller word of the item's type; "" for any other item.
    static std::wstring GetPIControllerName(CKzoItem* pItem);
    // A topography, Kelvin or auxiliary PI controller whose tip control was changed to 5.
    static bool IsTipControlMode5Set(CKzoItem* pItem);
    // The sweep run of the tip control, and the drift correction's background sweep (which
    // allocates its PTG and takes the drift hook at once).
    virtual void GetTipControlRunCommands(CActionPrimitive* pActionItem, CKzoItem* pItem, CommandList& list,
                                          int32_t nStateID);
    virtual void GetDriftBackgroundSweepCommands(CKzoItem* pScanProcessor, CKzoItem* pDriftSettings,
                                                 int32_t nParamID, double dDriftX, double dDriftY,
                                                 CommandList& list);

    // One ordinary parameter change by item type: a single text or lines; true when handled, and
    // then the parameter is stored back.
    bool GetPropertyChangeCommands(CKzoItem* pItem, int32_t nParamID, const SProcedureContext& context,
                                   std::wstring& strText, CommandList& list, int bProcedure, int32_t nNotifyID,
                                   bool bFlag);
    // A lock-in's (or the PLL item's lock-in's) words as one text, or, when joined they would
    // pass the command limit, as texts within it in the list; true.
    bool GetLockinPropertyCommands(CKzoItem* pItem, const SProcedureContext& context, int32_t nParamID,
                                   std::wstring& strText, CommandList& list);
    void GetTopoPIRetractCommands(CKzoItem* pItem, std::wstring& strText, int bProcedure);
    void GetScanPointArrayCommands(CKzoItem* pItem, CommandList& list);
    // Joins the parts with single blanks; a new text starts where the next part would pass the
    // controller's command limit.
    static CommandList JoinWithinCommandLimit(const CommandList& parts);

    // The PI controllers: one line each (empty when the property is not theirs) and true; the
    // topography controller and the PLL item append to the list.
    bool GetKelvinPICommand(CKzoItem* pItem, int32_t nParamID, const SProcedureContext& context, int bProcedure,
                            std::wstring& strLine);
    bool GetAuxPICommand(CKzoItem* pItem, int32_t nParamID, const SProcedureContext& context, int bProcedure,
                         std::wstring& strLine);
    bool GetDissPICommand(CKzoItem* pItem, int32_t nParamID, const SProcedureContext& context, int bProcedure,
                          std::wstring& strLine);
    bool GetPLLPICommand(CKzoItem* pItem, int32_t nParamID, const SProcedureContext& context, int bProcedure,
                         int32_t nNotifyID, std::wstring& strLine);
    bool GetTopoPICommands(CKzoItem* pItem, int32_t nParamID, const SProcedureContext& context, CommandList& list,
                           int bProcedure, int32_t nNotifyID);
    void GetPLLItemPropertyCommands(CommandList& list, int32_t nParamID, CKzoItem* pItem,
                                    const SProcedureContext& context, int bProcedure, int32_t nNotifyID);

    // The hardware watcher and the PLL item's exceptions and limits. The watcher's slot
    // parameter leaves with its modified flags cleared.
    void GetWatcherPropertyCommands(const SProcedureContext& context, CKzoItem* pWatcher, CKzoParam& param,
                                    CommandList& list, int bProcedure, int32_t nNotifyID);
    static void GetWatchChannelOffCommands(const CLmqHWWatcher::SWatchChannel& channel, bool bException,
                                           bool bAbort, CommandList& list);
    void GetPLLExceptionCommands(CKzoItem* pItem, int32_t nParamID, int bProcedure, int32_t nNotifyID,
                                 CommandList& list);

private:
    // Pushes a new context of the owner onto the hook and, in a procedure state, names it; false when
    // the owner's context is on the hook already or no background PTG is free. strContext is "" in
    // the background.
    bool PushContext(CCtxtHook* pHook, int32_t nOwnerID, int32_t nStateID, CKzoItem* pData, int nKind,
                     CommandList& list, CommandList* pNames, std::wstring& strContext);

    // What GetSetPropertyCommands hands its parameter steps.
    struct SPropertyPass {
        CKzoItem* pItem = nullptr;
        int bProcedure = 0;
        int32_t nStateID = -1;
        ParamCommandList* pRecords = nullptr;
        int32_t nNotifyID = -1;
        CActionPrimitive* pActionItem = nullptr;
        bool bFlag = false;
        CommandList* pList = nullptr;
    };
    // A record with the record list, else a line; nothing for an empty text.
    static void EmitText(const SPropertyPass& pass, std::wstring strText, const CKzoParam& param, bool bHistory);
    // Define and Store on the first configuration with redefinition asked, else Store.
    int VariableMask(CKzoItem* pItem) const;
    void SetControlParamCommands(const SPropertyPass& pass, CKzoParam& param);
    void SetReferableCompositeParamCommands(const SPropertyPass& pass, CKzoParam& param);
    void SetOrdinaryParamCommands(const SPropertyPass& pass, CKzoParam& param);
    // The ramp of a control through a background sweep, after its hook is free.
    void GetControlRampCommands(CommandList& list, CKzoItem* pItem, SweepSource source, int32_t nStateID,
                                int nMode);
    CommandList GetLockinParts(CKzoItem* pItem, const SProcedureContext& context, int32_t nParamID);

    uint32_t m_nHookWaitMs = kHookWaitMs;

public:
    // --- States, watchers, action sequences and the global state ---
    // The two branch sequences behind the pins (either may be null) and the tail they share from
    // the first item both reach; the walk for the join ends at a branching item or a state, stop
    // or pause/continue item. The lists come in empty.
    static void SplitBranchSequences(CKzoPin* pFirstPin, CKzoPin* pSecondPin, std::list<CKzoItem*>& first,
                                     std::list<CKzoItem*>& second, std::list<CKzoItem*>& tail);
    // The loop that ends the action of the global procedure's first state: until shut down, it
    // runs the procedure the PC selects, waiting between passes with the state's own watcher when
    // the state holds a watch item. Nothing for another item.
    void GetGlobalProcedureLoop(CKzoItem* pItem, CommandList& list);
    // The controller word of a state, start, stop or pause/continue item: its name made a
    // controller name and cut to ten characters (the procedure's name for a start item), its id
    // and the procedure number.
    static std::wstring GetStateName(CKzoItem& item, const SProcedureInfo& info);
    // The procedure being compiled, as the host holds it; an empty one without a host.
    SProcedureInfo CurrentProcedureInfo() const;

private:
    // The words of one state, start, stop or pause/continue item; given the item that follows.
    void GetStateActionWord(CKzoItem& item, CKzoItem* pNext, const SProcedureInfo& info, CommandList& list);
    void GetStateCompletionWord(CKzoItem& item, const SProcedureInfo& info, CommandList& list);
    // The watcher a state's delays and sweeps run, once per compile.
    void GetStateWatcherDefinition(CKzoItem& state, const SProcedureInfo& info, CommandHolder& holder);
    // Defines every state the branches of the state's branching items lead to.
    void GetBranchTargetDefinitions(CKzoItem& state, CommandHolder& holder);
    // Adds the line to the list unless it is there, compared without case as the controller
    // finds words; false when it was there. The key set spares a walk of the list per state.
    static bool AddDefinedOnce(const std::wstring& strLine, CommandList& list, std::set<std::wstring>& keys);

    std::set<std::wstring> m_setDefinedStateKeys;     // m_lstDefinedStates folded to lower case
    std::set<std::wstring> m_setDefinedWatcherKeys;   // m_lstDefinedWatchers folded to lower case

private:
    // A reference as the variables see one: allowed, with an item and a parameter id above 0.
    static bool IsVariableReference(const CKzoParam& param);
    std::wstring GetVariableStoreText(CKzoItem* pItem, bool bFloat, const std::wstring& strName, CKzoParam param);

private:
    // The samples in 0.1 s, from the host's sample frequency (a 0 there is replaced by the
    // default first).
    int WaitSampleCount() const;
    // "['] Global_Watcher ptghook_delay N state-delay": one wait step of the three wait words.
    static std::wstring GlobalWatcherWaitLine(int nSamples);

private:
    // The pin of control i of a sweep-context item: 466 + 2i for the first five, else 466; the
    // bias item's one pin.
    static EKzoPinType ControlPinType(CKzoItem* pItem, int nIndex);
    // The contexts of the states the state's branching items lead to.
    void GetBranchContextDefinitions(CActionSubKzoItem& state, CommandHolder& holder, CommandList* pNames);
    // The contexts of the sweeps and controls the state's activate items excite.
    void GetStateContexts(CActionSubKzoItem& state, CommandHolder& holder, CommandList* pNames);
    std::set<std::wstring> m_setContextStateKeys;   // m_lstContextStates folded to lower case

    std::map<int, std::unique_ptr<CCtxtHook>> m_mapContextHooks;   // fixed from construction on
    CommandList m_lstDefinedStates;       // "st: %s_%d_%d" lines already written this compile
    CommandList m_lstDefinedWatchers;     // ": Watch_%d_%d ( hook -- )" lines already written
    CommandList m_lstContextStates;       // "%s_%d" of the states whose contexts are written
    std::list<SExcitedProperty> m_lstExcitedProperties;   // each pair once
    bool m_bFgInPtg = false;    // a foreground input PTG is held in "fginptg" or "gfginptg"
    bool m_bFgOutPtg = false;   // the same for the output PTG in "fgoutptg" or "gfgoutptg"
};
