/*
 * Builds a complete session without a screen. The constructor writes the speed file and caster
 * configuration into a fresh directory, starts a child simulator or attaches to a running one,
 * opens the system serial port, creates and initialises the main dialog, and finds the simulator's
 * COM port in that dialog's list. Any failure is left in error_ and stops the build at that step.
 * Connect selects the port found and presses Connect. WaitFor polls until a condition holds,
 * SessionFailed reports a failure or the time runs out. The destructor disconnects and then tears
 * everything down in reverse order.
 */
#include "bench/SessionRig.h"

#include "config/CasterConfig.h"
#include "platform/Clock.h"
#include "tests/support/IdleLook.h"

namespace bench {

namespace {
// A child simulator is always linked as COM1 in the rig's directory.
constexpr int kCom = 1;

// A returning user: the caster chosen, the carrier block equal to what the modem reports, so
// the connect path saves only what the program saves on every connect.
std::string NtripCfg()
{
    CasterConfig cfg;
    cfg.m_ServerCount = 1;
    CasterServer& e = cfg.m_Servers[0];
    e.m_Name = "Bench caster";
    e.m_Address = kCasterHost;
    e.m_Port = kCasterPort;
    e.m_IsDevice = "0";
    e.m_User = "surveyor";
    e.m_Password = "secret";
    e.m_Version = "1";
    ChooseServer(cfg, 0);
    cfg.m_HasCurrent = 1;
    cfg.m_Carrier = "yes";
    cfg.m_CarrierApn = "internet.telv";
    cfg.m_CarrierUser = "null";
    cfg.m_CarrierPassword = "null";
    return SerializeCasterConfig(cfg);
}

std::vector<std::string> SimSettings(const RigOptions& o)
{
    std::vector<std::string> s = {
        "baud=" + std::to_string(BaudRateOf(o.baudIndex)),
        "role=CLIENT",
        "gps_source=TRIMBLE",
        std::string("srv_address=") + kCasterHost,
        std::string("srv_port=") + kCasterPort,
        "srv_mountpoint=SIM00001",
        "srv_user=surveyor",
        "srv_password=secret",
        std::string("caster=") + kCasterHost + ":" + kCasterPort,
    };
    // Extra settings are added after the fixed ones.
    s.insert(s.end(), o.simExtra.begin(), o.simExtra.end());
    return s;
}
} // namespace

SessionRig::SessionRig(const RigOptions& o) : o_(o)
{
    // Set before the dialog exists, so every notification and message box goes to this rig's
    // backend.
    SetBackend(&backend_);
    if (!dir_.Ok()) {
        error_ = "cannot make a program directory";
        return;
    }
    // One character: index 2 is written as "2". Only indexes 0 to 9 fit.
    dir_.Write("telvarion.cfg", std::string(1, char('0' + o.baudIndex)));
    dir_.Write("ntripcfg.txt", NtripCfg());
    // An attached simulator's port is looked up in the list, but a child is always started on
    // kCom.
    const int com = o.attachCom > 0 ? o.attachCom : kCom;
    if (o.attachCom > 0)
        sim_ = AttachSim(o.attachLog, error_);
    else
        sim_ = StartSim(dir_.Path(), kCom, SimSettings(o), o.simVerbose, dir_.File("sim.log"),
                        error_);
    // StartSim or AttachSim has already set error_, and dlg_ stays null.
    if (!sim_) return;
    port_ = MakeSystemSerialPort(dir_.Path());
    dlg_ = std::make_unique<CTelvarionPCDlg>(dir_.Path(), *port_, SystemClock());
    // Initialisation fills the COM list that the loop below searches.
    dlg_->OnInitDialog();
    const DeviceSession& s = dlg_->Session();
    for (int i = 0; i < s.m_ComPortCount; ++i)
        if (s.m_ComPorts[i] == com) comPosition_ = i;
    if (comPosition_ < 0) error_ = "the window does not list COM" + std::to_string(com);
}

SessionRig::~SessionRig()
{
    if (dlg_) DisconnectIfConnected();
    // Order matters: the dialog goes before the port it uses, and the port before the simulator at
    // its other end.
    dlg_.reset(); // joins whatever still runs before the port goes
    port_.reset();
    sim_.reset();
    SetBackend(nullptr);
}

void SessionRig::Connect()
{
    dlg_->SetCurSel(IDC_COM_LIST, comPosition_);
    dlg_->OnConnect();
}

bool SessionRig::IdleLook() const
{
    for (const LookControl& c : kIdleShown)
        if (!dlg_->IsVisible(c.id)) return false;
    for (const LookControl& c : kIdleHidden)
        if (dlg_->IsVisible(c.id)) return false;
    for (const LookControl& c : kIdleEmptyLines)
        if (!dlg_->GetText(c.id).empty()) return false;
    // Checked last: the COM list must also be usable again.
    return dlg_->IsEnabled(IDC_COM_LIST);
}

void SessionRig::DisconnectIfConnected()
{
    // A visible Disconnect button is taken to mean the session is connected.
    if (dlg_->IsVisible(IDC_DISCONNECT)) dlg_->Disconnect();
}

bool SessionRig::SessionFailed(std::string& why)
{
    const DeviceSession& s = dlg_->Session();
    // Only the first message box is reported.
    if (!backend_.Boxes().empty()) {
        why = "message box: " + backend_.Boxes().front().text;
        return true;
    }
    if (s.m_CyclesEnded.load() > 0) {
        why = "the worker ended a cycle before polling";
        return true;
    }
    if (s.m_StopThreads.load() == 1) {
        why = "the session stopped";
        return true;
    }
    return false;
}

} // namespace bench
