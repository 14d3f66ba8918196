/*
 * Runs the over-the-air update of the modem's application from a dialog whose worker thread drives
 * the serial line, while the GUI thread only sets flags. The constructor points the link's stop
 * pointer at m_ExitRequested, so line waits end when the dialog closes. OnInitDialog fills the
 * carrier fields and starts UpdateWorker, which repeats Attempt until it returns false. Each
 * attempt waits for Start, checks the values and builds the three lines, waits for Continue, then
 * runs EndApplication, FindEngine, StartTransfer and FollowTrace, and ends with a message. Close
 * and the destructor join the worker before closing the port.
 */
#include "update/UpdateDialog.h"

#include "link/Link.h"
#include "platform/Clock.h"
#include "platform/DebugOut.h"
#include "session/DeviceSession.h"
#include "ui/Backend.h"

namespace {
// Poll interval of WaitFor; the others are the pause after opening or sending, the pause between
// closing and reopening, and the number of speed indices (0 to 4) passed to OpenPort.
constexpr int kPollMs = 100;
constexpr int kSettleMs = 200;
constexpr int kReopenMs = 500;
constexpr int kSpeeds = 5;

const char* const kPortError = "Error opening Com Port.\r\nProcess canceled";
const char* const kNotDetected = "Telvarion not detected.\r\nProcess canceled";

// An empty value adds nothing, so with empty user and password the end of the first line is
// "\"apn\",,,,\r\n".
std::string Quoted(const std::string& v) { return v.empty() ? std::string() : "\"" + v + "\""; }

std::string UpdateError(int code)
{
    return "Telvarion Update Error (" + std::to_string(code) + ").\r\nProcess canceled";
}
} // namespace

OtapLines BuildOtapLines(const std::string& apn, const std::string& user,
                         const std::string& password)
{
    // Password, descriptor, directory, two empty, bearer, APN, user, password, two empty.
    OtapLines l;
    l.l1 = "AT^SJOTAP=" + Quoted("k3vd") + "," + Quoted(kOtapDescriptorUrl) + "," + Quoted("a:") +
           ",,," + Quoted("gprs") + "," + Quoted(apn) + "," + Quoted(user) + "," +
           Quoted(password) + ",,\r\n";
    l.l2 = "AT^SJOTAP\r\n";
    l.l3 = "at^scfg=\"Trace/Syslog/OTAP\",\"1\"\r\n";
    return l;
}

bool UnsafeOtapValue(const std::string& value)
{
    // A hit on any one of the three characters is enough; an empty value passes.
    return value.find_first_of("\"\r\n") != std::string::npos;
}


cUpdateDialog::cUpdateDialog(DeviceSession* session, Dialog* parent)
    : Dialog(103, parent), m_pSession(session)
{
    // The session's stop flag is set while its threads are stopped for the update; the
    // line's waits answer to this dialog's closing instead.
    m_SavedStop = m_pSession->m_Link.stop;
    // Stays redirected for the dialog's whole life and is put back only in the destructor, after
    // the worker is joined.
    m_pSession->m_Link.stop = &m_ExitRequested;
    // These handlers run on the GUI thread and only set flags that the worker's WaitFor polls.
    On(IDC_UPD_START, ControlEvent::Clicked, [this] { m_StartRequested = 1; });
    On(IDC_UPD_CONTINUE, ControlEvent::Clicked, [this] { m_ContinueRequested = 1; });
}

cUpdateDialog::~cUpdateDialog()
{
    // The worker is joined before the port is closed, so the port is not closed under a running
    // exchange.
    StopWorker();
    ClosePortIfOpen();
    m_pSession->m_Link.stop = m_SavedStop;
}

void cUpdateDialog::OnInitDialog()
{
    m_StartRequested = 0;
    m_ContinueRequested = 0;
    m_PortOpen = 0;
    ShowControl(IDC_UPD_CABLE, false);
    ShowControl(IDOK, false);
    ShowControl(IDCANCEL, false);
    {
        const CasterConfig& cfg = m_pSession->m_CasterConfig;
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        SetText(IDC_UPD_APN, cfg.m_CarrierApn.str());
        SetText(IDC_UPD_USER, cfg.m_CarrierUser.str());
        SetText(IDC_UPD_PASSWORD, cfg.m_CarrierPassword.str());
    }
    ShowControl(IDC_UPD_CONTINUE, false);
    ShowControl(IDC_STATIC_STATUS, false);
    ShowControl(IDC_UPD_PROGRESS, false);
    EnableControl(IDCANCEL, true);
    SetText(IDC_UPD_START, "Start Update");
    SetText(IDC_UPD_CONTINUE, "Continue");
    // Started last, once the controls are set; from then on the worker changes controls from its
    // own thread.
    m_pUpdateThread = std::thread(&cUpdateDialog::UpdateWorker, this);
}

void cUpdateDialog::Close()
{
    // While an attempt runs Cancel is hidden and Esc or the close box are ignored: the port
    // is mid-exchange with the engine, and every attempt ends with its message in bounded time.
    if (m_Running) return;
    // m_StartRequested is 1 only in phase 2, between Start and Continue, so the question is asked
    // only once values were accepted.
    if (m_StartRequested == 1) {
        if (ShowMessage(this, "Do you want to cancel the Update process?", "Attention",
                        MB_YESNO) != IDYES)
            return;
    }
    {
        // Either the attempt has begun (and the close is ignored) or it never will.
        std::lock_guard<std::mutex> lock(m_RunMutex);
        // Attempt sets m_Running under the same mutex after Continue, so either it sees the exit
        // flag and returns false, or this sees m_Running and ignores the close.
        if (m_Running) return;
        m_ExitRequested = 1;
    }
    m_pSession->m_Link.Time().Sleep(kSettleMs);
    StopWorker();
    ClosePortIfOpen();
    EndDialog(IDOK);
}

void cUpdateDialog::StopWorker()
{
    // Reached from both Close and the destructor; the second call finds the thread joined and
    // returns.
    if (!m_pUpdateThread.joinable()) return;
    m_ExitRequested = 1;
    // A worker waiting for its message box would wait for this very thread to show it.
    CurrentBackend().DismissThreadBoxes(true);
    m_pUpdateThread.join();
    // Reset after the join so that later boxes from other threads are shown normally again.
    CurrentBackend().DismissThreadBoxes(false);
}

void cUpdateDialog::ClosePortIfOpen()
{
    if (m_PortOpen == 1) {
        ClosePort(m_pSession->m_Link);
        m_PortOpen = 0;
    }
}

int cUpdateDialog::UpdateWorker(cUpdateDialog* dlg)
{
    DebugOut::Write("Iniciem Thread Principal\r\n");
    // Attempt returns true after every finished or failed attempt, so phase 1 starts again; only a
    // close ends the loop.
    while (dlg->Attempt()) {
    }
    DebugOut::Write("Sortim Thread Principal\r\n");
    return 0;
}

bool cUpdateDialog::WaitFor(const std::atomic<int>& flag)
{
    Clock& clock = m_pSession->m_Link.Time();
    for (;;) {
        // The exit flag is checked first, so a close wins even when the awaited flag is already
        // set.
        if (m_ExitRequested == 1) return false;
        if (flag == 1) return true;
        clock.Sleep(kPollMs);
    }
}

bool cUpdateDialog::EndAttempt(const std::string& text)
{
    // Cleared before the blocking message, so Close no longer returns early while the box is up.
    m_Running = 0;
    ShowMessage(this, text);
    return true;
}

bool cUpdateDialog::Attempt()
{
    // Phase 1: the values.
    m_StartRequested = 0;
    m_ContinueRequested = 0;
    ShowControl(IDCANCEL, true);
    for (int id : {IDC_UPD_APN_LABEL, IDC_UPD_USER_LABEL, IDC_UPD_PASSWORD_LABEL, IDC_UPD_APN,
                   IDC_UPD_USER, IDC_UPD_PASSWORD, IDC_UPD_START})
        ShowControl(id, true);
    for (int id : {IDC_UPD_CONTINUE, IDC_UPD_PROGRESS, IDC_STATIC_STATUS}) ShowControl(id, false);
    if (!WaitFor(m_StartRequested)) return false;
    const std::string apn = GetText(IDC_UPD_APN, kEditLimit);
    const std::string user = GetText(IDC_UPD_USER, kEditLimit);
    const std::string password = GetText(IDC_UPD_PASSWORD, kEditLimit);
    if (UnsafeOtapValue(apn) || UnsafeOtapValue(user) || UnsafeOtapValue(password)) {
        // They go inside quotes on the engine's command line: nothing is sent.
        ShowControl(IDC_UPD_START, false); // back when phase 1 waits for it again
        return EndAttempt("The APN, user and password cannot contain double quotes or line "
                          "breaks.\r\nPlease correct them and press Start Update again.");
    }
    const OtapLines lines = BuildOtapLines(apn, user, password);
    for (int id : {IDC_UPD_APN_LABEL, IDC_UPD_USER_LABEL, IDC_UPD_PASSWORD_LABEL, IDC_UPD_APN,
                   IDC_UPD_USER, IDC_UPD_PASSWORD, IDC_UPD_START})
        ShowControl(id, false);
    ShowControl(IDC_UPD_CONTINUE, true);
    EnableControl(IDC_UPD_CONTINUE, true);
    ShowControl(IDC_UPD_CABLE, true);

    // Phase 2: the cable.
    m_StartRequested = 1;
    if (!WaitFor(m_ContinueRequested)) return false;
    {
        std::lock_guard<std::mutex> lock(m_RunMutex);
        if (m_ExitRequested == 1) return false;
        m_Running = 1;
    }
    ShowControl(IDC_UPD_CABLE, false);
    m_StartRequested = 0;
    ShowControl(IDCANCEL, false);
    EnableControl(IDC_UPD_CONTINUE, false);

    // Each phase returns false only after EndAttempt has shown its message, so true is returned
    // and the worker goes back to phase 1.
    if (!EndApplication() || !FindEngine() || !StartTransfer(lines)) return true;
    FollowTrace();
    return true;
}

bool cUpdateDialog::EndApplication()
{
    DeviceSession& s = *m_pSession;
    LinkContext& link = s.m_Link;
    Clock& clock = link.Time();
    // Six steps: one on entry plus one per speed in the fallback loop; a reply jumps straight to
    // 6.
    SetRange(IDC_UPD_PROGRESS, 0, 6);
    SetStep(IDC_UPD_PROGRESS, 1);
    SetPos(IDC_UPD_PROGRESS, 0);
    SetText(IDC_STATIC_STATUS, "Preparing Telvarion Update...");
    ShowControl(IDC_STATIC_STATUS, true);
    ShowControl(IDC_UPD_PROGRESS, true);
    StepIt(IDC_UPD_PROGRESS);
    ClosePortIfOpen();
    bool bye = false;
    if (OpenPort(link, s.m_ComPort, s.m_BaudIndex)) {
        m_PortOpen = 1;
        clock.Sleep(kSettleMs);
        DrainInput(link);
        // Only a result of exactly 1 counts as the application's answer.
        bye = CommandExpectN(link, "Bye", "\r\n#EXIT0\r\n", 1, 0) == 1;
    }
    if (bye) {
        // The application answered: whatever an earlier attempt met, the update goes on.
        SetPos(IDC_UPD_PROGRESS, 6);
        clock.Sleep(kSettleMs);
        return true;
    }
    // Silent at the session's speed: the application may run at another one, or be gone.
    for (int b = 0; b < kSpeeds; ++b) {
        ClosePortIfOpen();
        clock.Sleep(kReopenMs);
        if (!OpenPort(link, s.m_ComPort, b)) return !EndAttempt(kPortError);
        m_PortOpen = 1;
        clock.Sleep(kSettleMs);
        SendLine(link, "\r\n\r\n#EXIT0\r\n");
        clock.Sleep(kSettleMs);
        StepIt(IDC_UPD_PROGRESS);
    }
    return true;
}

bool cUpdateDialog::FindEngine()
{
    DeviceSession& s = *m_pSession;
    LinkContext& link = s.m_Link;
    Clock& clock = link.Time();
    // Twenty-three steps: up to five here, then StartTransfer sets position 5 and adds three, and
    // FollowTrace adds the rest.
    SetRange(IDC_UPD_PROGRESS, 0, 23);
    SetStep(IDC_UPD_PROGRESS, 1);
    SetPos(IDC_UPD_PROGRESS, 0);
    SetText(IDC_STATIC_STATUS, "Starting Update Process...");
    for (int b = 0; b < kSpeeds; ++b) {
        ClosePortIfOpen();
        clock.Sleep(kReopenMs);
        StepIt(IDC_UPD_PROGRESS);
        if (!OpenPort(link, s.m_ComPort, b)) return !EndAttempt(kPortError);
        m_PortOpen = 1;
        clock.Sleep(kSettleMs);
        SendLine(link, "AT\r\n");
        clock.Sleep(kSettleMs);
        // The first speed that answers OK wins, and the port stays open at it for StartTransfer.
        if (ExpectToken(link, "OK")) return true;
    }
    return !EndAttempt(kNotDetected);
}

bool cUpdateDialog::StartTransfer(const OtapLines& lines)
{
    LinkContext& link = m_pSession->m_Link;
    SetPos(IDC_UPD_PROGRESS, 5);
    SetText(IDC_STATIC_STATUS, "Starting Update Process...");
    SendLine(link, lines.l1);
    // Codes 1 to 3 tell which of the three lines got no expected answer; the port is left open and
    // is closed by the next attempt or by the close.
    if (!ExpectToken(link, "OK")) return !EndAttempt(UpdateError(1));
    StepIt(IDC_UPD_PROGRESS);
    SendLine(link, lines.l2);
    if (!ExpectToken(link, "OK")) return !EndAttempt(UpdateError(2));
    StepIt(IDC_UPD_PROGRESS);
    SendLine(link, lines.l3);
    if (!ExpectToken(link, "OTAP.OUT STARTED")) return !EndAttempt(UpdateError(3));
    StepIt(IDC_UPD_PROGRESS);
    SetText(IDC_STATIC_STATUS, "Downloading Update Files...");
    return true;
}

void cUpdateDialog::FollowTrace()
{
    LinkContext& link = m_pSession->m_Link;
    int transfers = 0;
    int result = 0;
    // Outcomes 1 and 5 keep reading; 2, 3, 4 or any other value end the loop, and the second 5
    // switches the status text.
    for (;;) {
        result = ExpectOtapOutcome(link);
        if (result == 1) {
            StepIt(IDC_UPD_PROGRESS);
        } else if (result == 5) {
            if (++transfers == 2) SetText(IDC_STATIC_STATUS, "Installing Update Files...");
        } else {
            if (result == 2) StepIt(IDC_UPD_PROGRESS);
            break;
        }
    }
    ShowControl(IDCANCEL, true);
    SetText(IDC_STATIC_STATUS, "Process Finished");
    // 2 is success, 3 reports code 6, 4 reports code 7 and any other value code 4; Cancel is shown
    // again since the attempt is over.
    switch (result) {
    case 2: EndAttempt("Modem Updated Successfully!!"); break;
    case 3: EndAttempt(UpdateError(6)); break;
    case 4: EndAttempt(UpdateError(7)); break;
    default: EndAttempt(UpdateError(4)); break;
    }
}
