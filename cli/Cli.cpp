/*
 * Runs the program's commands from a command line by driving the same main dialog and device
 * session the window uses, with a console backend in place of the window's. RunCli answers --help,
 * has ParseArgs fill an Options and reject wrong usage, then hands the options to a Driver. The
 * Driver sets the backend, makes or takes the serial port, builds and initialises the dialog, and
 * sends the command: ports and casters are reported without the modem, update is played through
 * the update dialog, and every other command connects, waits for the worker, runs with the worker
 * paused where it reads or talks to the modem, then disconnects. A Report gathers the results and
 * the backend's messages. Any error the backend saw turns an otherwise successful modem command
 * into a failure.
 */
#include "cli/Cli.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <chrono>
#include <functional>
#include <thread>

#include "app/MainDialog.h"
#include "caster/ConnectDialog.h"
#include "caster/Mountpoints.h"
#include "caster/SourceTable.h"
#include "cli/ConsoleBackend.h"
#include "cli/GpsCommand.h"
#include "cli/Json.h"
#include "cli/Report.h"
#include "cli/SettingsCommands.h"
#include "platform/Clock.h"
#include "platform/DebugOut.h"
#include "platform/DeviceLink.h"
#include "platform/ProgramDir.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "session/Coordinates.h"
#include "update/UpdateDialog.h"

namespace {

// Printed alone on --help, and after the error text on any usage error; the INDEX list is the only
// place the speed indices are spelled out.
const char kUsage[] =
    "usage: telvarion-cli [--port COMn | --device PATH] [--speed INDEX] [--dir PROGRAM_DIR]\n"
    "                     [--json] [--verbose] COMMAND\n"
    "commands:\n"
    "  ports                     the COM ports the window would list\n"
    "  casters                   the caster list of ntripcfg.txt\n"
    "  detect                    find the modem's line speed and save it\n"
    "  status                    the modem's configuration and state\n"
    "  mountpoints [--caster NAME] [--filter TEXT] [--near LAT,LON]\n"
    "                            the current (or named) caster's mountpoints; --filter keeps\n"
    "                            those whose name, identifier, format, network or country\n"
    "                            holds TEXT (any case); --near: nearest first, with distance_km\n"
    "  connect MOUNTPOINT        connect the modem to a mountpoint of the current caster\n"
    "  disconnect                finish the modem's caster connection\n"
    "  gps qb318|trimble|wavecom|unknown|topcon [--receiver-port 1-3] [--speed INDEX]\n"
    "      [--manual LAT LON]    the modem's position source (--speed after gps: the line\n"
    "                            speed to change to, for wavecom and unknown)\n"
    "  apn --name APN [--user U] [--password P]  set the modem's APN (it restarts)\n"
    "  relay on|off              a base modem's upload to KVX Connect\n"
    "  serial-number TEXT        write the modem's serial number (at most 25 characters)\n"
    "  update [--apn A] [--user U] [--password P] [--yes]\n"
    "                            update the modem's application over the air (the values\n"
    "                            default to the carrier's of ntripcfg.txt; --yes: the data\n"
    "                            cable is plugged, do not ask)\n"
    "INDEX: 0 9600, 1 19200, 2 38400, 3 57600, 4 115200\n";

// Filled once by ParseArgs and copied into the Driver; the optionals tell "given" from "not
// given", so an empty value can still be passed on deliberately.
struct Options {
    int com = 0; // 0: the first port listed
    std::string device;
    int speed = -1;
    std::string dir;
    bool json = false;
    bool verbose = false;
    std::string command;
    std::string mountpoint;
    std::string caster;
    std::optional<std::string> filter;
    std::optional<GeoPoint> near;
    GpsRequest gps;
    // Settings: the APN values given (the others stay as the modem has them), the relay
    // choice, the serial number.
    std::optional<std::string> apnName, apnUser, apnPassword;
    bool relayOn = false;
    std::string serial;
    // update
    std::optional<std::string> apn, user, password;
    bool yes = false;
};

// Accepts "COM7", "com7" or a bare "7". The prefix is cut only when something follows it, so "COM"
// alone fails the digit check; a mixed-case "Com7" is not cut and fails it too.
std::optional<int> ParseComNumber(std::string s)
{
    if (s.size() > 3 && (s.compare(0, 3, "COM") == 0 || s.compare(0, 3, "com") == 0))
        s = s.substr(3);
    // One or two digits only: "COM050" leaves "050", three characters, and is refused before atoi
    // could read it as 50.
    if (s.empty() || s.size() > 2 || s.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int n = std::atoi(s.c_str());
    // "COM0" or "00" parse to 0 and are refused here, which keeps 0 free to mean "no port given"
    // in Options::com.
    if (n < 1 || n > 49) return std::nullopt;
    return n;
}

// Fills o from args; an error text when the usage is wrong.
std::string ParseArgs(const std::vector<std::string>& args, Options& o)
{
    // The words that are not options, the command first; the per-command checks below count on
    // that order.
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i past it; false, with out untouched, when the option
        // is the last word.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        // After "gps" these belong to the command (--speed there is the speed to change to).
        const bool gpsWord = !rest.empty() && rest[0] == "gps";
        if (gpsWord && (a == "--speed" || a == "--receiver-port")) {
            rest.push_back(a);
            // The value is optional here: a missing one is left for ParseGpsRequest to reject.
            if (i + 1 < args.size()) rest.push_back(args[++i]);
            continue;
        }
        if (gpsWord && a == "--manual") {
            rest.push_back(a);
            // Up to two following words, LAT and LON, whatever they look like, so a negative
            // coordinate is not taken for an option.
            for (int k = 0; k < 2 && i + 1 < args.size(); ++k) rest.push_back(args[++i]);
            continue;
        }
        if (a == "--json") {
            o.json = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--port") {
            if (!value(v)) return "--port needs COMn";
            const auto n = ParseComNumber(v);
            if (!n) return "--port takes COM1 to COM49";
            o.com = *n;
        } else if (a == "--device") {
            if (!value(o.device) || o.device.empty()) return "--device needs a path";
        } else if (a == "--speed") {
            // Exactly one digit from 0 to 4; "10" or "" are refused rather than read as a number.
            if (!value(v) || v.size() != 1 || v[0] < '0' || v[0] > '4')
                return "--speed takes an index from 0 to 4";
            o.speed = v[0] - '0';
        } else if (a == "--dir") {
            if (!value(o.dir) || o.dir.empty()) return "--dir needs a directory";
        } else if (a == "--caster") {
            if (!value(o.caster)) return "--caster needs a name";
        } else if (a == "--filter") {
            if (!value(v)) return "--filter needs a text";
            o.filter = v;
        } else if (a == "--near") {
            const char* how = "--near takes LAT,LON in decimal degrees (--near 52.52,13.40)";
            if (!value(v)) return how;
            const size_t comma = v.find(',');
            if (comma == std::string::npos) return how;
            // Split at the first comma, each half checked against its bound: "52.52,13.40" gives
            // 52.52 (at most 90) and 13.40 (at most 180).
            const auto lat = ParseDegrees(std::string_view(v).substr(0, comma), 90);
            const auto lon = ParseDegrees(std::string_view(v).substr(comma + 1), 180);
            if (!lat || !lon) return how;
            o.near = GeoPoint{*lat, *lon};
        } else if (a == "--name" || a == "--apn") {
            // An empty value is accepted here; apn then refuses an empty --name below, while
            // update passes "" on.
            if (!value(v)) return a + " needs a value (\"\" for none)";
            (a == "--name" ? o.apnName : o.apn) = v;
        } else if (a == "--user" || a == "--password") {
            // The same values for apn and for update: each command takes its own.
            if (!value(v)) return a + " needs a value (\"\" for none)";
            (a == "--user" ? o.apnUser : o.apnPassword) = v;
            (a == "--user" ? o.user : o.password) = v;
        } else if (a == "--yes") {
            o.yes = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a;
        } else {
            rest.push_back(a);
        }
    }
    // com stays 0 unless --port was given, so this only fires when both were.
    if (o.com && !o.device.empty()) return "--port and --device exclude each other";
    if (rest.empty()) return "no command given";
    o.command = rest[0];
    static const char* kCommands[] = {"ports",      "casters", "detect", "status",
                                      "mountpoints", "connect", "disconnect", "gps",
                                      "apn",        "relay",   "serial-number", "update"};
    // A plain loop over the table; an unknown command is refused before any option is checked
    // against it.
    bool known = false;
    for (const char* c : kCommands) known = known || o.command == c;
    if (!known) return "unknown command " + o.command;
    // Options that belong to another command are refused rather than ignored, so a mistyped
    // command line never runs with part of its intent dropped.
    if (!o.caster.empty() && o.command != "mountpoints") return "--caster goes with mountpoints";
    if ((o.filter || o.near) && o.command != "mountpoints")
        return "--filter and --near go with mountpoints";
    if (o.apnName && o.command != "apn") return "--name goes with apn";
    if ((o.apn || o.yes) && o.command != "update") return "--apn and --yes go with update";
    if ((o.apnUser || o.apnPassword) && o.command != "apn" && o.command != "update")
        return "--user and --password go with apn or update";
    if (o.command == "apn") {
        if (!o.apnName || o.apnName->empty()) return "apn needs --name APN";
        // rest[1] exists here: rest holds at least the command, and its size is not 1.
        if (rest.size() != 1) return "apn takes no argument " + rest[1];
    } else if (o.command == "relay") {
        if (rest.size() != 2 || (rest[1] != "on" && rest[1] != "off")) return "relay takes on or off";
        o.relayOn = rest[1] == "on";
    } else if (o.command == "serial-number") {
        // An empty text is a value too: the modem is then left without a number.
        if (rest.size() != 2) return "serial-number needs one TEXT";
        o.serial = rest[1];
    } else if (o.command == "connect") {
        if (rest.size() != 2 || rest[1].empty()) return "connect needs one MOUNTPOINT";
        o.mountpoint = rest[1];
    } else if (o.command == "gps") {
        // Everything after the word gps goes to ParseGpsRequest; its text is the error, empty when
        // the request is valid.
        return ParseGpsRequest({rest.begin() + 1, rest.end()}, o.gps);
    } else if (rest.size() != 1) {
        // Commands with no arguments of their own: any extra word is named in the error.
        return o.command + " takes no argument " + rest[1];
    }
    return {};
}

// Owns everything one command needs: the console backend, the device link, the port when the
// environment gives none, and the dialog with its session.
class Driver {
public:
    Driver(const Options& o, const CliEnvironment& env)
        : o_(o), backend_(!o.json), port_(env.port), clock_(env.clock ? *env.clock : SystemClock())
    {
    }
    ~Driver()
    {
        dlg_.reset(); // stops and joins the session before the port goes
        // Cleared only after the dialog is gone, so the dialog's teardown still finds a backend.
        SetBackend(nullptr);
    }

    int Run()
    {
        // Set before the dialog is made, so whatever the dialog shows from its construction on
        // reaches this backend.
        SetBackend(&backend_);
        if (o_.verbose) DebugOut::SetStderr(true);
        const std::string dir = o_.dir.empty() ? DefaultProgramDir() : o_.dir;
        std::string mapDir = dir;
        // With --device the port is made in the link's directory, while the program directory, and
        // so ntripcfg.txt, stays dir.
        if (!o_.device.empty()) {
            if (!link_.Make(o_.device)) return Fail("Cannot use the device " + o_.device);
            mapDir = link_.Dir();
        }
        // A port from the environment is used as given and never owned; only a port made here is
        // destroyed with the Driver.
        if (!port_) {
            ownPort_ = MakeSystemSerialPort(mapDir);
            port_ = ownPort_.get();
        }
        dlg_ = std::make_unique<CTelvarionPCDlg>(dir, *port_, clock_);
        // Initialised as the window would be, before any command reads the session.
        dlg_->OnInitDialog();
        DeviceSession& s = dlg_->Session();
        // Applied after initialisation, so it overrides the index the dialog loaded.
        if (o_.speed >= 0) s.m_BaudIndex = o_.speed;

        Report report(o_.json);
        int status = kExitOk;
        if (o_.command == "ports") {
            report.Ports(s, *port_);
        } else if (o_.command == "casters") {
            report.Casters(s.m_CasterConfig);
        } else if (o_.command == "update") {
            status = Update();
        } else {
            status = ModemCommand(report);
        }
        // The backend's messages are reported for every command, successful or not.
        report.Messages(backend_.Messages());
        report.Finish(status == kExitOk);
        return status;
    }

private:
    // For failures before any Report exists: a JSON object with ok false on stdout, or the bare
    // text on stderr; the exit code is the same either way.
    int Fail(const std::string& text)
    {
        if (o_.json) {
            JsonWriter j;
            j.BeginObject();
            j.Bool("ok", false);
            j.String("error", text);
            j.EndObject();
            std::printf("%s\n", j.Text().c_str());
        } else {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
        return kExitFailed;
    }

    // Starts the session on the chosen port as the Connect button does.
    bool Connect()
    {
        DeviceSession& s = dlg_->Session();
        // A device is reached as port 1; with neither --port nor --device, want is 0 and the
        // dialog's own selection is left as it is.
        const int want = o_.device.empty() ? o_.com : 1;
        if (want) {
            int pos = -1;
            for (int i = 0; i < s.m_ComPortCount; ++i)
                if (s.m_ComPorts[i] == want) pos = i;
            if (pos < 0) {
                backend_.MessageBox(dlg_.get(), Text::Format("COM%d is not available", want),
                                    "ERROR", MB_OK);
                return false;
            }
            dlg_->SetCurSel(IDC_COM_LIST, pos);
        }
        dlg_->OnConnect();
        // Connected only when no error was seen, the threads are not stopping and the Disconnect
        // control is showing, the state the window shows after a connect.
        return !backend_.SawError() && s.m_StopThreads.load() == 0 && dlg_->IsVisible(IDC_DISCONNECT);
    }

    // Waits until the worker reached the goal; false when it gave up a whole cycle, ended the
    // session, or a message reported a failure.
    enum class Goal { Detected, Polled };
    // Polls the session every 20 ms against a fixed deadline, since the worker signals through
    // counters rather than a wait the CLI could block on.
    bool WaitFor(Goal goal)
    {
        DeviceSession& s = dlg_->Session();
        Clock& clock = clock_;
        // A last bound above the protocol's own: one probe and a full speed scan take about
        // 35 s; a configuration query against a modem that stops answering up to 17 s a query.
        const int64_t deadline = clock.NowMs() + (goal == Goal::Detected ? 90'000 : 300'000);
        for (;;) {
            if (clock.NowMs() > deadline) return false;
            if (goal == Goal::Detected && s.m_DetectCount.load() > 0) return true;
            if (goal == Goal::Polled && s.m_PollTurns.load() > 0) return true;
            // Stopping threads, an ended cycle or an error seen all mean the goal will not come,
            // so the wait ends early instead of running to the deadline.
            if (s.m_StopThreads.load() == 1 || s.m_CyclesEnded.load() > 0 || backend_.SawError())
                return false;
            clock.Sleep(20);
        }
    }

    int ModemCommand(Report& report)
    {
        DeviceSession& s = dlg_->Session();
        if (!Connect()) return kExitFailed;
        const bool detectOnly = o_.command == "detect";
        if (!WaitFor(detectOnly ? Goal::Detected : Goal::Polled)) {
            // A message is added only when none came from the session, so the user gets one
            // reason, not two.
            if (!backend_.SawError())
                backend_.MessageBox(dlg_.get(),
                                    detectOnly ? "No modem answered at any speed"
                                               : "The modem did not complete its configuration",
                                    "ERROR", MB_OK);
            return kExitFailed;
        }
        int status = kExitOk;
        if (detectOnly) {
            report.Speed(s.m_BaudIndex.load());
        } else if (o_.command == "status") {
            // Paused so the worker does not change the session while the report reads it.
            dlg_->PauseWorker("CLI");
            report.Status(s);
            dlg_->ResumeWorker();
        } else if (o_.command == "mountpoints") {
            status = Mountpoints(report);
        } else if (o_.command == "connect") {
            status = ConnectMountpoint();
        } else if (o_.command == "disconnect") {
            status = Disconnect();
        } else if (o_.command == "gps") {
            status = RunGpsCommand(*dlg_, backend_, o_.gps) ? kExitOk : kExitFailed;
        } else {
            status = SettingsCommand(
                *dlg_, {o_.command, o_.apnName, o_.apnUser, o_.apnPassword, o_.relayOn, o_.serial},
                backend_);
        }
        // Disconnected whatever the command's outcome, so the modem is never left to the Driver's
        // destructor.
        if (dlg_->IsVisible(IDC_DISCONNECT)) dlg_->Disconnect();
        // An error seen turns kExitOk into kExitFailed; a status that is already a failure is
        // returned unchanged.
        return status == kExitOk && backend_.SawError() ? kExitFailed : status;
    }

    int Mountpoints(Report& report)
    {
        DeviceSession& s = dlg_->Session();
        CasterConfig& cfg = s.m_CasterConfig;
        if (!o_.caster.empty()) {
            std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
            int found = -1;
            for (int i = 0; i < cfg.m_ServerCount && found < 0; ++i)
                if (cfg.m_Servers[i].m_Name == o_.caster) found = i;
            if (found < 0) {
                backend_.MessageBox(dlg_.get(), "No caster named " + o_.caster + " in the list",
                                    "ERROR", MB_OK);
                return kExitFailed;
            }
            // For this listing only: the file keeps the user's choice.
            ChooseServer(cfg, found);
            cfg.m_HasCurrent = 1;
        }
        {
            // Taken again for the case with no --caster: whatever is current from the file must
            // exist before the worker is paused.
            std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
            if (!CurrentServer(cfg)) {
                backend_.MessageBox(dlg_.get(), CasterMsg::kNoCaster, CasterMsg::kError, MB_OK);
                return kExitFailed;
            }
        }
        // FetchSourceTable needs the session worker paused; it is resumed whatever the fetch
        // returns.
        dlg_->PauseWorker("CONNECT");
        const bool ok = FetchSourceTable(s, dlg_.get());
        dlg_->ResumeWorker();
        if (!ok) return kExitFailed;
        MountpointView view(s.m_Source, s.m_SourceCount);
        // An empty filter is used when none was given.
        view.SetFilter(o_.filter.value_or(""));
        if (o_.near) {
            // Only with --near does a reference point exist, and then rows are ordered by distance
            // from it.
            view.SetReference(o_.near);
            view.SortBy(kColDistance, true);
        }
        report.Mountpoints(view, o_.near.has_value());
        return kExitOk;
    }

    int ConnectMountpoint()
    {
        DeviceSession& s = dlg_->Session();
        {
            std::lock_guard<std::recursive_mutex> lock(s.m_CasterConfig.mutex);
            const CasterServer* e = CurrentServer(s.m_CasterConfig);
            if (!e) {
                backend_.MessageBox(dlg_.get(), CasterMsg::kNoCaster, CasterMsg::kError, MB_OK);
                return kExitFailed;
            }
        }
        dlg_->PauseWorker("CONNECT");
        const int outcome = ConnectToMountpoint(s, o_.mountpoint, ConnectVariant::Fixed, dlg_.get());
        dlg_->ResumeWorker();
        return outcome == kConnectOk ? kExitOk : kExitFailed;
    }

    int Disconnect()
    {
        DeviceSession& s = dlg_->Session();
        // Only state 1 counts as a caster connection; without one the command succeeds with a
        // message, since there is nothing to finish.
        if (s.m_StreamState.load() != 1) {
            backend_.MessageBox(dlg_.get(), "The modem reports no caster connection", "", MB_OK);
            return kExitOk;
        }
        dlg_->StopCasterConnection();
        // Success is judged by the state the stop leaves, 2, not by the stop having been asked
        // for.
        return s.m_StreamState.load() == 2 ? kExitOk : kExitFailed;
    }

    // The update dialog and its worker, driven as the user would: Start Update, the cable,
    // Continue, the attempt's message, close.
    int Update()
    {
        DeviceSession& s = dlg_->Session();
        const int want = o_.device.empty() ? o_.com : 1;
        int com = want;
        // With neither --port nor --device, the first listed port is used; with no ports at all
        // com stays 0 and the message below says none is available.
        if (!want && s.m_ComPortCount > 0) com = s.m_ComPorts[0];
        bool listed = false;
        for (int i = 0; i < s.m_ComPortCount; ++i) listed = listed || s.m_ComPorts[i] == com;
        if (!listed) {
            backend_.MessageBox(dlg_.get(),
                                com ? Text::Format("COM%d is not available", com)
                                    : std::string("No COM port available"),
                                "ERROR", MB_OK);
            return kExitFailed;
        }
        s.m_ComPort = com;
        backend_.SetProgressOutput(o_.json ? ConsoleBackend::ProgressOutput::Json
                                           : ConsoleBackend::ProgressOutput::Line);
        std::string last;
        bool answered = true;
        // Plays the user's part while the modal dialog is up, polling the dialog's controls every
        // millisecond from the handler.
        backend_.OnModal(103, [&](Dialog& d) {
            auto until = [&](const std::function<bool()>& pred) {
                while (!pred()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
            until([&] { return d.IsVisible(IDC_UPD_START); });
            if (o_.apn) d.TypeText(IDC_UPD_APN, *o_.apn);
            if (o_.user) d.TypeText(IDC_UPD_USER, *o_.user);
            if (o_.password) d.TypeText(IDC_UPD_PASSWORD, *o_.password);
            // A message count taken before Start: any message after it is the attempt's outcome or
            // an early failure.
            const size_t before = backend_.Messages().size();
            d.Click(IDC_UPD_START);
            // Either the cable question appears or the attempt already ended with a message.
            until([&] { return d.IsVisible(IDC_UPD_CONTINUE) || backend_.Messages().size() > before; });
            if (d.IsVisible(IDC_UPD_CONTINUE)) {
                if (!o_.yes) {
                    std::fputs("Plug the data cable into the modem's connector marked VEDOV IRIRO, "
                               "then press Enter: ",
                               stdout);
                    std::fflush(stdout);
                    char line[256];
                    // fgets returns null on end of input, so a closed stdin counts as no answer
                    // rather than an Enter.
                    answered = std::fgets(line, sizeof line, stdin) != nullptr;
                }
                if (!answered) {
                    d.PressEscape(); // its question answers itself: the user is gone
                    return;
                }
                d.Click(IDC_UPD_CONTINUE);
            }
            // Waits for the outcome's message and for Start to show again, the dialog's sign that
            // the attempt is over.
            until([&] { return backend_.Messages().size() > before && d.IsVisible(IDC_UPD_START); });
            last = backend_.Messages().back().text;
            d.PressEscape();
        });
        {
            // Scoped so the dialog is destroyed, and the handler's captures finished with, before
            // the results are read below.
            cUpdateDialog dlg(&s, dlg_.get());
            dlg.DoModal();
        }
        if (!answered) {
            backend_.MessageBox(dlg_.get(), "No answer: plug the data cable and run update again "
                                            "(--yes when it is plugged)", "ERROR", MB_OK);
            return kExitFailed;
        }
        // Success only on this exact message text; any other last message is a failure.
        return last == "Modem Updated Successfully!!" ? kExitOk : kExitFailed;
    }

    Options o_;
    ConsoleBackend backend_;
    DeviceLink link_;
    SerialPort* port_;
    Clock& clock_;
    std::unique_ptr<SerialPort> ownPort_;
    std::unique_ptr<CTelvarionPCDlg> dlg_;
};

} // namespace

int RunCli(const std::vector<std::string>& args, const CliEnvironment& env)
{
    // Help wins wherever it stands, even among otherwise invalid arguments, and nothing is parsed
    // or opened.
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
    Options o;
    const std::string error = ParseArgs(args, o);
    if (!error.empty()) {
        // The error comes first, then the whole usage, both on stderr; kExitUsage keeps usage
        // errors apart from failed commands.
        std::fprintf(stderr, "telvarion-cli: %s\n%s", error.c_str(), kUsage);
        return kExitUsage;
    }
    Driver driver(o, env);
    return driver.Run();
}
