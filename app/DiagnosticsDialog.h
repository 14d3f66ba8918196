#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "platform/DebugOut.h"
#include "res/DiagnosticsIds.h"
#include "ui/Dialog.h"

struct DeviceSession;

// The diagnostics window: the session's state, the signal plot and the exchange log, kept
// current by its own timer while it shows (the worker never touches it), and the report for
// support. Modeless: the main window owns it and takes it down before it goes.
class CDiagnosticsDlg : public Dialog {
public:
    static constexpr int kRefreshMs = 500;
    static constexpr size_t kLogLines = 400; // the window's share; the report takes the ring

    CDiagnosticsDlg(DeviceSession& session, Dialog* owner);
    ~CDiagnosticsDlg() override;

    void OnInitDialog() override;
    void OnCancel() override;
    void OnTimer() override;
    void OnSaveReport();

    // Refreshes everything that changed since the last refresh.
    void Refresh();

private:
    void StopWatching();

    DeviceSession& m_Session;
    bool m_Watching = false;
    uint64_t m_LogSeq = 0;
    uint64_t m_PlotGeneration = UINT64_MAX;
    std::deque<std::string> m_LogLines;
};

// The exchange line of a diagnostic-log entry: "12:00:01.250 > #SIGNALONCE" for a line sent,
// "12:00:01.410 < +SIGNAL:3" for one received, masked; "" for the log's other entries.
std::string ExchangeLogLine(const DebugOut::Entry& e);
