/*
 * Holds the fixed vocabulary of the simulated controller as two compile-time tables, one of words
 * with a stack effect and an action, one of predefined data words, and answers lookups in them. A
 * word is known by its row: FindControllerWord turns a name into a row number, and
 * ForthDictionary::ExecuteXt turns a token back into the same number by subtracting
 * kControllerXtBase. ParseStackEffect reads the effect text of a row into counts per stack.
 * Nothing here runs a word or changes after it is built, so the functions need no lock and no
 * order of calls.
 */
#include "simulator/ForthVocabulary.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <unordered_map>

namespace sim {

namespace {

using A = EWordAction;

// Builds the row of a word that takes nothing and leaves one integer. The words that work on such
// an object take that integer from the stack: in "s-src monitor" the first word's effect "-i"
// supplies the one integer that the "i-r" of monitor takes, and a float is left.
constexpr SControllerWord C(std::string_view name)
{
    // The name is only a view, so it has to point at text that outlives the table; the string
    // literals used in the rows do.
    return {name, "-i", A::Constant};
}
// Builds the row of a word with its own stack effect. Without an action the row gets A::Consume,
// and then the effect text is all the table says about the word, as for "plug-dac" with "ii-".
// With an action given, the effect and the action are written separately and nothing here compares
// them, so a change to one needs a look at the other.
constexpr SControllerWord W(std::string_view name, std::string_view effect, A action = A::Consume)
{
    // Several rows may share one action, as "." and "dec." share A::Print and three rows share
    // A::PixelStop. ExecuteController is handed the row number and not the action, so the row's
    // name stays within reach where such words must differ.
    return {name, effect, action};
}

// The words the controller answers to, as the PC's texts use them. Sources, objects and modes
// are constants that stand for themselves; the configuration words of hardware the simulator
// does not model take their arguments and change nothing.
constexpr SControllerWord kWords[] = {
    // The standard words the texts use.
    W("drop", "i-", A::Drop), W("dup", "i-ii", A::Dup), W("swap", "ii-ii", A::Swap), W("over", "ii-iii", A::Over),
    W("rot", "iii-iii", A::Rot), W("-rot", "iii-iii", A::MinusRot), W("2dup", "ii-iiii", A::TwoDup),
    W("2drop", "ii-", A::TwoDrop), W("nip", "ii-i", A::Nip), W("+", "ii-i", A::Add), W("-", "ii-i", A::Subtract),
    W("*", "ii-i", A::Multiply), W("negate", "i-i", A::Negate), W("abs", "i-i", A::Abs), W("and", "ii-i", A::And),
    W("or", "ii-i", A::Or), W("invert", "i-i", A::Invert), W("=", "ii-i", A::Equal), W("<", "ii-i", A::Less),
    W(">", "ii-i", A::Greater), W("0=", "i-i", A::ZeroEqual), W("0<>", "i-i", A::ZeroNotEqual),
    W("fdup", "r-rr", A::FDup), W("fdrop", "r-", A::FDrop), W("f2dup", "rr-rrrr", A::FTwoDup),
    W("-frot", "rrr-rrr", A::FMinusRot), W("f*", "rr-r", A::FMultiply), W("fabs", "r-r", A::FAbs),
    W("fnegate", "r-r", A::FNegate), W("f=", "rr-i", A::FEqual), W("f<", "rr-i", A::FLess),
    W("f>", "rr-i", A::FGreater), W("TRUE", "-i", A::True), W("FALSE", "-i", A::False), W("cells", "i-i", A::Cells),
    W("cell+", "i-i", A::CellPlus), W("@", "i-i", A::Fetch), W("!", "ii-", A::Store), W("f@", "i-r", A::FFetch),
    W("f!", "ri-", A::FStore), W("on", "i-", A::On), W("off", "i-", A::Off), W("+!", "ii-", A::PlusStore),
    W("allot", "i-", A::Allot), W(".", "i-", A::Print), W("dec.", "i-", A::Print), W("fe.", "r-", A::PrintFloat),
    W("execute", "i-", A::Execute), W("noop", "-", A::NoOp), W("pause", "-", A::NoOp), W("decimal", "-", A::NoOp),
    W("throw", "i-", A::Throw), W("ms", "i-", A::Milliseconds), W("out", "ii-"),

    // The console and the data streams.
    W("f-echo-on", "-"), W("timestamp-echo-on", "-"), W("subrev", "-i"), W(".version", "-"), W("board", "-"),
    W("chassis-serial", "-i"), W("unused", "-i"), W("fpath", "ii-", A::FilePath), W("only-path", "-", A::OnlyPath),
    W("daq-activate", "ii-", A::DaqActivate), W("daq-deactivate", "-", A::DaqDeactivate),
    W("set-notification-port", "i-", A::NotificationPort), W("daq-act-chan", "i-", A::ActivateChannel),
    W("daq-deact-chan", "i-", A::DeactivateChannel), W("phys/fs@", "i-r", A::FullScale),
    W("samplefreq!", "r-", A::SetSampleFrequency), W("samplefreq@", "-r", A::SampleFrequency),
    W("physupdate-all-controls", "-"), W("AbortAllStates", "-", A::AbortAllStates),

    // The state machine of procedures.
    W("send-notification", "iii-", A::SendNotification), W("statbit-set", "i-", A::StatusBitSet),
    W("statbit-clr", "i-", A::StatusBitClear), W("i_ptgbitset", "ii-", A::PTGBitSet),
    W("state-delay", "iii-", A::StateDelay), W("GetTick", "r-i", A::GetTick),
    W("start-global-state", "-", A::StartGlobalState), W("state-running?", "-i", A::StateRunning),
    W("lmqst-init", "i-"), W("lmqst-abort", "i-"),

    // PTGs, contexts and sweeps.
    C("idtptgs"), C("odtptgs"), C("idtptg1"), C("PTG-oAWG"), C("myhook"),
    W("getPTG", "i-i", A::GetPTG), W("ReleasePTG", "i-", A::ReleasePTG), W("ptgnum", "i-i", A::PTGNumber),
    W("safe-abort-bgnd?", "i-i", A::SafeAbortBackground), W("ctxt-push", "ii-", A::ContextPush),
    W("TopCTXT->Name", "ii-", A::ContextName), W("ctxt-drop", "i-", A::ContextDrop), W("ctxt-bury", "i-", A::ContextBury),
    W("sc-add-ctrl", "iiii-", A::ContextAddControl), W("sc-set-mode", "iii-", A::ContextSetMode),
    W("swp-linmode", "ri-", A::ContextLinearMode), W("swp-awgmode", "ii-", A::ContextWaveformMode),
    W("swp-liftmode", "riii-", A::ContextLiftMode), W("swp-liftmode-record", "ii-"),
    W("FreezeTopCTXT", "i-", A::ContextFreeze), W("MeltTopCTXT", "i-", A::ContextMelt),
    W("ctxt-FastAborting", "ii-", A::ContextFastAborting), W("swp-FastAborted?", "i-i", A::ContextFastAborted),
    W("swp-run", "ii-", A::SweepRun), W("sweep_run_rate", "ii-", A::SweepRunRate),
    W("bgswp-run", "i-", A::BackgroundSweepRun), W("bgswp-run-rate", "i-", A::BackgroundSweepRunRate),
    W("unrotate-coords", "-"), C("abs-set"), C("rel-set"), C("abs-swp"), C("rel-swp"),

    // Controls: the objects and their fields, and the controls that stand alone.
    C("ScanProc1"), C("PiezoCorr1"), C("topoPI"), C("kelvinPI"), C("dissPI"), C("PllPI"), C("AuxPI"), C("stmpi"),
    W("XO9Ctrl", "i-i", A::Field), W("YO9Ctrl", "i-i", A::Field), W("XS9Ctrl", "i-i", A::Field),
    W("YS9Ctrl", "i-i", A::Field), W("XD9Ctrl", "i-i", A::Field), W("YD9Ctrl", "i-i", A::Field),
    W("ZL9ctrl", "i-i", A::Field), W("pi-sp", "i-i", A::Field),
    C("dac-ch1"), C("dac-ch2"), C("dac-ch3"), C("dac-ch4"), C("fdac-1"), C("fdac-2"), C("ampdac"),
    C("lmq_fdac1_of_0"), C("lmq_fdac2_of_0"), C("lmq_biasmod_amp_0"), C("lmq_stmpi_sp_0"), C("lmq_fdac1_v_0"),
    C("lmq_fdac2_v_0"), C("fdac1_atten"), C("fdac2_atten"), C("fdac1_ampatten"), C("fdac2_ampatten"),
    C("mod_ampatten"), C("BiasModAmp"), C("BiasPhase"), C("PLLPhase"), C("ProbeDrivePhase"), C("Rec1Phase"),
    C("Rec2Phase"), C("CH1_Drive"), C("CH2_Drive"), C("o-fdac1"), C("o-fdac2"), C("o-fdac3"), C("o-fdac4"),
    C("o-fdac5"), C("o-fdac6"), C("o-fdac7"), C("o-fdac8"),
    W("ctrl-set", "ri-", A::ControlSet), W("ctrl-set-rel", "ri-", A::ControlSetRelative),
    // A sweep goes to its value at the control's rate; the relative one takes its own rate.
    W("ctrl-sweep", "ri-", A::ControlSweep), W("ctrl-sweep-rel", "rri-", A::ControlSweepRelative),
    W("ctrl-get", "i-r", A::ControlGet), W("plug-dac", "ii-"), W("unplug-dac", "i-"),

    // Signal sources, read with "monitor".
    C("s-src"), C("ad1-src"), C("ad2-src"), C("ad3-src"), C("ad4-src"), C("ad5-src"), C("p-src"), C("a-src"),
    C("i-src"), C("q-src"), C("p1-src"), C("a1-src"), C("i1-src"), C("q1-src"), C("p2-src"), C("a2-src"),
    C("i2-src"), C("q2-src"), C("d-src"), C("d1-src"), C("f-src"), C("k-src"), C("z-src"), C("X_0-src"),
    C("Y_0-src"), C("fdac1-src"), C("fdac2-src"), C("ModI_0-src"), C("ModQ_0-src"), C("adcA1-src"), C("adcA2-src"),
    C("adcB1-src"), C("adcB2-src"), C("filt1-src"), C("filt2-src"), C("pulsecnt1-src"), C("pulsecnt2-src"),
    C("Scope1-src"), C("Scope2-src"), C("auxpi-src"), C("sw1-src"), C("sw2-src"),
    W("monitor", "i-r", A::Monitor), C("EP2817-0"), C("EP2817-1"), C("EP2817-2"), C("EP2817-3"),
    W("bitin", "ii-i", A::BitIn), W("bitout", "iii-"),
    W("Exceptioned?", "-i", A::Flag), W("isXCoordAPixelStop", "ii-i", A::PixelStop),
    W("isYCoordAPixelStop", "ii-i", A::PixelStop), W("isXCoordALinePixelStop", "ii-i", A::PixelStop),

    // Converters, inputs, outputs and attenuators.
    W("chansp!", "xi-"), W("chansp@", "i-r"), W("adgain!", "xi-"), W("adgain@", "i-i"), W("adfltr!", "ii-"),
    W("adoffs!", "xi-"), W("admux!", "ii-"), W("admux-conv!", "xi-"), W("mux!", "ii-"), W("atten!", "xi-"),
    W("atten@", "i-i"), W("OutOffs!", "xi-"), W("outgain!", "x-"), W("ashift", "ii-i"), W("phys/fs!", "xi-"),
    W("Phys/Vout!", "xi-"), C("HS1Gain"), C("HS2Gain"), C("LS1Gain"), C("LS2Gain"), C("df-gain"), C("HS1in"),
    C("HS2in"), C("LS1in"), C("LS2in"), C("HS1IN_DIFF"), C("HS1IN_BNC_1V_HIGH_Z"), C("HS1IN_BNC_1V_50_OHM"),
    C("HS1IN_BNC_10V_HIGH_Z"), C("HS2IN_DIFF"), C("HS2IN_BNC_1V_HIGH_Z"), C("HS2IN_BNC_1V_50_OHM"),
    C("HS2IN_BNC_10V_HIGH_Z"), C("LS1IN_DIFF"), C("LS1IN_BNC"), C("LS2IN_DIFF"), C("LS2IN_BNC"), C("MAD1_CH1"),
    C("MAD2_CH2"), C("AC_COUPLE"), C("DC_COUPLE"), W("HS1Fltr!", "i-"), W("HS2Fltr!", "i-"), W("HS1Fltr@", "-i"),
    W("HS2Fltr@", "-i"), W("HS1OU_ModEn", "x-"), W("HS2OU_ModEn", "x-"), W("HS1OU_OffsEn", "x-"),
    W("HS2OU_OffsEn", "x-"), W("HS1IN_OffsEn", "x-"), W("HS2IN_OffsEn", "x-"), W("LS1IN_OffsEn", "x-"),
    W("LS2IN_OffsEn", "x-"), C("MLASERPW"), C("MLASERCR"), C("MSEG_A1"), C("MSEG_B1"), C("MSPM1"), C("MPREAMPA"),
    C("MNORMALF"), C("MLATERAL"), C("MTOTAL_S"), C("MPREAMPB"), C("MSEG_A2"), C("MSEG_B2"), C("MSPM2"),
    C("MUNUSED"), W(">ce", "-"), W(">cs", "-"), W("rec1ogain!", "ii-"), W("rec1ogain@", "i-i"), C("ogarray"),
    W("atten-attach-table", "iii-"), W("id>slot#+addr", "i-ii"), W("recdac-1", "i-i"), W("recdac-2", "i-i"),

    // Receivers, demodulators, phase accumulators, routing.
    C("myfpgarecid"), W("load-recfilter", "iii-"), W("mix0-2*", "ii-"), W("mix1-2*", "ii-"), W("mix2-2*", "ii-"),
    W("Z-FB-Src", "ii-"), W("aux-fb-src", "ii-"), W("DAC1Source", "ii-"), W("DAC2Source", "ii-"),
    W("ScopeSource", "ii-"), W("rec0InSel", "i-"), W("rec1InSel", "i-"), W("rec2InSel", "i-"),
    W("NCO1_Amp_Mux_Sel", "ii-"), W("NCO2_Amp_Mux_Sel", "ii-"), C("PhaseAcc1"), C("PLLPaccChan"), C("Rec1PaccChan"),
    C("BiasPaccChan"), C("ProbeDrivePaccChan"), C("ModCORDICPaccChan"), W("pacc-syncfact!", "xii-"),
    W("pacc-foffs!", "xii-"), W("pacc-set", "i-"), W("pacc-set-refchan", "ii-"), W("pacc-syncfact@", "ii-r"),
    W("pacc-locking", "ii-"), W("pll-mode", "-"), W("lockin-mode", "-"), W("selfosc-mode", "-"),
    W("static_mode", "-"), C("rec-through"), W("SetFreq", "x-"), W("SetFreqO", "x-"), W("SetDrive", "x-"),
    W("SetAmpCtrlSP", "x-"), W("SetChanCross", "x-"), W("QGain!", "x-"), W("lockguard", "-"),
    W("lockguard-off", "-"), W("lg-ampratio!", "x-"), W("lg-maxphaseslope!", "x-"), W("prot-val!", "x-"),
    W("ps-ph-set", "x-"), W("unlock-angle!", "x-"), W("freeze-after-unlock", "i-"),

    // Switch units and the DAC amplifiers' bit patterns.
    C("SAU0_0"), C("SAU1_0"), C("SAU2_0"), C("SAU3_0"), C("SAU4_0"), C("SAU5_0"), C("SAU6_0"), C("SAU7_0"),
    C("FDAC1SAU"), C("FDAC2SAU"), C("fdacs-CORDIC"), C("fdacs-RecPhas"), C("fdacs-ADCDat"), C("fdacs-Kelvin"),
    C("fdacs-Lmqctrl"), C("fdacs-ADCOut"), C("sau-Xprocd"), C("sau-Yprocd"), C("sau-Zprocd"), C("sau-ZModDat"),
    C("sau-lmqctl"), C("sau-AuxPI"), C("sau-CordicX"), C("sau-CordicY"), W("niiac-en", "ii-"),
    W("niiac-dis", "ii-"), W("niiac-inv", "ii-"), W("niiac-uninv", "ii-"), W("niiac-fold-positive", "ii-"),
    W("niiac-lolim!", "xi-"), W("niiac-uplim!", "xi-"), W("niiac-scale!", "xi-"), W("niiac-lolim@", "i-i"),
    W("niiac-uplim@", "i-i"), W("niiac-scale@", "i-i"), W("niiac-folded-positive?", "i-i"),
    W("niiac-chans@", "i-i"), W("niiac-inv@", "i-i"),

    // PI controllers.
    W("pi-freeze", "i-"), W("pi-reset", "i-"), W("pi-retract", "i-"), W("pi-unlimit", "i-"),
    W("pi-limit-above", "i-"), W("pi-I!", "xi-"), W("pi-P!", "xi-"), W("pi-itc!", "xi-"), W("pi-k!", "xi-"),
    W("pi-lim!", "xxi-"), W("pi-limrel!", "xxi-"), W("pi-I@", "i-r"), W("pi-P@", "i-r"), W("pi-itc@", "i-r"),
    W("pi-k@", "i-r"), W("pi-lim@", "i-rr"), W("pi-set-mode", "ii-"), C("pi-stm"), C("pi-lin"), C("pi-log"),
    C("pi-div"), W("setPIPolarity", "ii-"),

    // Hardware limits.
    C("ExceptionIRQ"), C("FastAbortIRQ"), W("datchan-hwlim!", "xxii-"), W("datchan-hwdlim!", "xxii-"),
    W("datchan-hwlim-off", "ii-"), W("datchan-hwdlim-off", "ii-"), W("ExceptionsActivate", "i-"),

    // The scan processor and the two-dimensional sweep.
    W("ScanRotateOffsWithoutMove", "xxx-"), W("sweep2D-set", "-i"), W("sweep2D-set-rel", "-i"),
    W("sweep2D-sweep", "-i"), W("sweep2D-sweep-rel", "-i"), W("sweep2D_setdest", "ixx-"),
    W("sweep2D_plugdac", "ii-"), W("sweep2D_setspeed", "x-"),
    W("XCoordinate", "i-i", A::PointArray), W("YCoordinate", "i-i", A::PointArray),

    // Memory scope, peak search and peak measurement.
    C("trec1"), C("chan1-trgsrc"), C("chan2-trgsrc"), C("ext-trgsrc"), C("sw-trgsrc"), C("risingedge"),
    C("fallingedge"), W("scope-open", "iii-", A::ScopeOpen), W("scope-arm", "iiiiiii-", A::ScopeArm),
    W("scope-sendbuf", "i-", A::ScopeSendBuffer), W("scope-close", "i-", A::ScopeClose),
    W("scope-swtrig", "i-", A::ScopeSoftwareTrigger), W("peaksearch", "rr-", A::PeakSearch),
    W("swp-status", "-i", A::PeakSearchStatus), W("measpeak", "i-", A::PeakMeasure),
    W("mp-status", "-i", A::PeakMeasureStatus), W("showpeak", "i-", A::ShowPeak), W("peaks.", "-", A::Peaks),
    W("swp-stop", "-", A::SweepStop), W("mp-stop", "-", A::MeasureStop),
    W("swpbuf>file", "-", A::SweepBufferToFile),

    // Receiver filters by name.
    C("10HzBut1-36dB@640Hz"), C("10HzBut2-72dB@640Hz"), C("10HzBut3-108db@640Hz"), C("125HzBut1-48dB@32kHz"),
    C("125HzBut2-96dB@32kHz"), C("125HzBut3-144dB@32kHz"), C("125HzBut4-192dB@32kHz"), C("125HzBut5-240dB@32kHz"),
    C("1kHzBut1-30dB@32kHz"), C("1kHzBut2-60dB@32kHz"), C("1kHzBut3-90dB@32kHz"), C("1kHzBut4-120dB@32kHz"),
    C("1kHzBut5-150dB@32kHz"), C("20HzBut1-30dB@640Hz"), C("20HzBut2-60dB@640Hz"), C("20HzBut3-90dB@640Hz"),
    C("250HzBut1-42dB@32kHz"), C("250HzBut2-84dB@32kHz"), C("250HzBut3-126dB@32kHz"), C("250HzBut4-168dB@32kHz"),
    C("250HzBut5-210dB@32kHz"), C("2kHzBut1-24dB@32kHz"), C("2kHzBut2-48dB@32kHz"), C("2kHzBut3-72dB@32kHz"),
    C("2kHzBut4-96dB@32kHz"), C("2kHzBut5-120dB@32kHz"), C("3kHzBut3-100dB@90kHz"), C("40HzBut1-24dB@640Hz"),
    C("40HzBut2-48dB@640Hz"), C("40HzBut3-72dB@640Hz"), C("4kHzBut1-18dB@32kHz"), C("4kHzBut2-36dB@32kHz"),
    C("4kHzBut3-54dB@32kHz"), C("4kHzBut4-72dB@32kHz"), C("4kHzBut5-90dB@32kHz"), C("4kHzBut8-130dB@30kHz"),
    C("500HzBut1-36dB@32kHz"), C("500HzBut2-72dB@32kHz"), C("500HzBut3-108dB@32kHz"), C("500HzBut4-144dB@32kHz"),
    C("500HzBut5-160dB@30kHz"), C("500HzBut5-180dB@32kHz"), C("5HzBut1-40dB@640Hz"), C("5HzBut2-80dB@640Hz"),
    C("5HzBut3-120dB@640Hz"), C("80HzBut1-18dB@640Hz"), C("80HzBut2-36dB@640Hz"), C("80HzBut3-54dB@640Hz"),
};

// Words that stand for data and not for an action, kept apart from kWords, so FindControllerWord
// does not find them and they take no row number there. The spelling of "#statelevels" matters:
// ForthDictionary::RunState looks that name up and writes the depth of nested states into its
// cell, 1 inside an outermost state and 2 inside a state entered from it, and puts the earlier
// depth back on leaving. It skips the write when the lookup gives nothing, so a renamed entry
// would stop the updates without a fault.
constexpr SControllerData kDataTable[] = {
    {"#statelevels", EControllerDataKind::Variable},
    {"PTGTime", EControllerDataKind::FVariable},
    {"PTGDriftTime", EControllerDataKind::FVariable},
    {"nPeaks", EControllerDataKind::Variable},
    {"ArraySize", EControllerDataKind::Variable},
    {"ArrayOffset", EControllerDataKind::Variable},
    {"ScanProc1_XRes", EControllerDataKind::Variable},
    {"ScanProc1_YRes", EControllerDataKind::Variable},
    {"auto-outgain", EControllerDataKind::Variable},
    {"autogain", EControllerDataKind::Variable},
    {"tftpd-port", EControllerDataKind::Value},
    {"globalstate", EControllerDataKind::Deferred},
};

// Gives the key form of a name, used both when the index is filled and when it is searched; the
// two must fold case in the same way or a word would be listed and yet not be found.
std::string Lower(std::string_view text)
{
    // The copy is needed because the view may point at a literal, which must not be written to.
    std::string lower(text);
    // Folds byte by byte, in place, so the length stays the same and digits and signs such as
    // those in "TopCTXT->Name" are kept. The cast to unsigned char is required: std::tolower is
    // undefined for a negative value other than EOF, which a plain char above 127 can be.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

// Rows are addressed by position, so the order seen through this span is part of the contract:
// "drop" is row 0 and "dup" row 1, which makes 0x2000001 the token that runs "dup". A row inserted
// in the middle moves the tokens of the rows after it, so a token should be derived from a lookup
// and not written as a number.
std::span<const SControllerWord> ControllerWords()
{
    // The span refers to the static array and copies nothing; it and the names in it stay valid
    // for the whole run.
    return kWords;
}

// Gives the data words in table order, again as a view of a static array that the caller neither
// owns nor can change.
std::span<const SControllerData> ControllerData()
{
    return kDataTable;
}

// Looks a word up without regard to case, so "TRUE", "True" and "true" give the same row. The
// result is a position in ControllerWords(), not an execution token; ExecuteXt expects
// kControllerXtBase added to it.
std::optional<int> FindControllerWord(std::string_view name)
{
    // Built once, on the first call, and only read afterwards. The language makes the
    // initialization of a local static safe against simultaneous first calls, and searching a
    // const map from several threads needs no lock.
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> map;
        // emplace leaves an existing key alone, so of two names that differ only in case the
        // earlier row would win and the later one could not be reached by name. The loop counter
        // is stored as the value because it is the row number.
        for (size_t i = 0; i < std::size(kWords); ++i)
            map.emplace(Lower(kWords[i].name), static_cast<int>(i));
        return map;
    }();
    // The map has std::string keys, so the lowered copy serves both as the folded name and as the
    // key type that find needs.
    const auto found = index.find(Lower(name));
    // An unknown name is an ordinary result and not a fault. It cannot be reported as 0, since
    // that is the row of "drop"; callers have to test the optional itself and not the number in
    // it.
    if (found == index.end())
        return std::nullopt;
    return found->second;
}

// Counts what a word takes and leaves, by stack: i for the integer stack, r for the float stack, x
// for an input that may come from either. For "xxii-" the result is two of either kind and two
// integers in, nothing out. Only totals survive, so "ri-" and "ir-" would give equal counts; for i
// and r that loses nothing, because a run keeps integers and floats on separate stacks.
SStackEffect ParseStackEffect(std::string_view effect)
{
    SStackEffect counts;
    // The first dash divides inputs from outputs; a later one would fall into the output part and
    // be skipped there.
    const size_t dash = effect.find('-');
    // With no dash, find gives npos and the minimum becomes the length of the text, so the whole
    // text counts as inputs.
    const std::string_view in = effect.substr(0, std::min(dash, effect.size()));
    // A dash at the very end, as in "ii-", makes the start equal to the length, which substr
    // accepts and answers with an empty view. The npos case is split off first because npos + 1
    // wraps to 0 and would read the inputs a second time as outputs.
    const std::string_view out = dash == std::string_view::npos ? std::string_view() : effect.substr(dash + 1);
    // Characters other than the three letters are passed over without a fault, so a mistyped
    // letter in a row shows only as a count that is too low.
    for (const char c : in) {
        if (c == 'i')
            ++counts.nIntIn;
        else if (c == 'r')
            ++counts.nFloatIn;
        else if (c == 'x')
            ++counts.nEitherIn;
    }
    // There is no x on this side: a result has to name its stack, and an x here would be ignored.
    // For "i-rr" this loop counts two floats after the first one counted one integer.
    for (const char c : out) {
        if (c == 'i')
            ++counts.nIntOut;
        else if (c == 'r')
            ++counts.nFloatOut;
    }
    // A bare "-", as "noop" has, leaves both parts empty, so neither loop adds anything.
    return counts;
}

}  // namespace sim
