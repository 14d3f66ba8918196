/*
 * Drives the modeless diagnostics window. Its timer calls Refresh, which rewrites the session's
 * status lines, redraws the signal plot only when the history's generation changes, and appends
 * exchange lines from the diagnostic ring after the last sequence seen, keeping at most kLogLines.
 * Opening turns on the logging of received lines, and StopWatching turns it off once, from either
 * OnCancel or the destructor. A saved report is built from every entry in the ring, with the
 * worker paused only while its thread is still running.
 */
#include "app/DiagnosticsDialog.h"

#include <memory>

#include "link/Link.h"
#include "platform/DebugOut.h"
#include "platform/ProgramDir.h"
#include "session/DeviceSession.h"
#include "session/SupportReport.h"
#include "ui/Backend.h"

namespace {
// The report names the modem and its place in the network: it stays the user's own.
constexpr mode_t kReportMode = 0600;
} // namespace

std::string ExchangeLogLine(const DebugOut::Entry& e)
{
    std::string_view text = e.text;
    const char* arrow = nullptr;
    // The prefixes are tried in order and the first match wins, so "RX: +SIGNAL:3" becomes the
    // time stamp, then " < ", then "+SIGNAL:3" passed through OneLine; an entry with none of these
    // prefixes gives "", which Refresh skips.
    for (const auto& [prefix, shown] : {std::pair{"OK CMD: ", "> "}, std::pair{"RX: ", "< "},
                                        std::pair{"ERROR CMD: ", "> (not sent) "}}) {
        if (text.starts_with(prefix)) {
            text.remove_prefix(std::string_view(prefix).size());
            arrow = shown;
            break;
        }
    }
    if (!arrow) return {};
    return DebugOut::StampText(e.unixMs) + " " + arrow + OneLine(text);
}

CDiagnosticsDlg::CDiagnosticsDlg(DeviceSession& session, Dialog* owner)
    : Dialog(180, owner), m_Session(session)
{
    On(IDC_DIAG_SAVE, ControlEvent::Clicked, [this] { OnSaveReport(); });
}

CDiagnosticsDlg::~CDiagnosticsDlg()
{
    StopWatching();
    CloseModeless();
}

void CDiagnosticsDlg::OnInitDialog()
{
    SetRange(IDC_DIAG_PLOT, -1, 4);
    // Lines received are logged only from now on, and only while the window is up.
    if (!m_Watching) WatchReceivedLines(true);
    m_Watching = true;
    // The window starts with what the ring still holds of the exchange.
    m_LogSeq = 0;
    m_LogLines.clear();
    // Resets the last drawn generation, so the first Refresh redraws the plot from the history's
    // current runs.
    m_PlotGeneration = UINT64_MAX;
    Refresh();
}

void CDiagnosticsDlg::OnCancel()
{
    StopWatching();
    EndDialog(IDCANCEL);
}

void CDiagnosticsDlg::OnTimer()
{
    Refresh();
}

void CDiagnosticsDlg::StopWatching()
{
    if (m_Watching) WatchReceivedLines(false);
    m_Watching = false;
}

void CDiagnosticsDlg::Refresh()
{
    DeviceSession& s = m_Session;
    SetText(IDC_DIAG_PORT, PortText(s));
    SetText(IDC_DIAG_SPEED, SpeedText(s));
    SetText(IDC_DIAG_SIM, SimApnText(s));
    SetText(IDC_DIAG_LINK, CasterLinkText(s));
    // The level is shown only while connected and after at least one poll turn; until then the
    // line reads "not polled yet".
    SetText(IDC_DIAG_SIGNAL, s.m_Connected.load() && s.m_PollTurns.load()
                                 ? SignalLevelText(s.m_SignalLevel.load())
                                 : "not polled yet");

    const uint64_t generation = s.m_SignalHistory.Generation();
    if (generation != m_PlotGeneration) {
        m_PlotGeneration = generation;
        SetPlot(IDC_DIAG_PLOT, SignalPlotPoints(s.m_SignalHistory.Runs()));
    }

    const std::vector<DebugOut::Entry> fresh = DebugOut::EntriesAfter(m_LogSeq);
    if (fresh.empty()) return;
    // The sequence advances to the last entry fetched even when none of those entries makes an
    // exchange line, so they are not fetched again.
    m_LogSeq = fresh.back().seq;
    bool added = false;
    for (const DebugOut::Entry& e : fresh) {
        std::string line = ExchangeLogLine(e);
        if (line.empty()) continue;
        m_LogLines.push_back(std::move(line));
        added = true;
    }
    if (!added) return;
    // Only the newest kLogLines are kept: with 398 lines held and 5 added, the 3 oldest are
    // dropped.
    while (m_LogLines.size() > kLogLines)
        m_LogLines.pop_front();
    std::string text;
    for (const std::string& l : m_LogLines) {
        if (!text.empty()) text += "\r\n";
        text += l;
    }
    SetText(IDC_DIAG_LOG, text);
}

void CDiagnosticsDlg::OnSaveReport()
{
    const std::string path =
        CurrentBackend().AskSaveFileName(this, "Save report", "telvarion-report.txt");
    if (path.empty()) return;
    std::string report;
    {
        // The record's texts are the worker's while it runs.
        std::unique_ptr<WorkerPause> pause;
        // The pause is taken only while the worker thread is joinable and has not reported
        // exiting, and it ends with this block, before the file is written.
        if (m_Session.m_pWorkerThread.joinable() && m_Session.m_WorkerExited.load() == 0)
            pause = std::make_unique<WorkerPause>(m_Session, "Diagnostics");
        report = SupportReport(m_Session, DebugOut::EntriesAfter(0));
    }
    if (!WriteFileAtomic(path, report, kReportMode))
        ShowMessage(this, "The report could not be written to " + path, "Save report");
}
