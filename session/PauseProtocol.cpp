#include "app/MainDialog.h"
#include "platform/DebugOut.h"

void CTelvarionPCDlg::PauseWorker(const std::string& tag)
{
    m_PauseCursors.push_back(std::make_unique<WaitCursor>());
    DebugOut::Write(tag + ": Esperant ...\r\n");
    // Holds the worker at its next step and returns once none runs: from here on the port
    // and the session's texts belong to the caller, even while the worker waits elsewhere.
    m_Session.m_Gate.Pause();
    DebugOut::Write(tag + ": Thread Pausat ...\r\n");
}

void CTelvarionPCDlg::ResumeWorker()
{
    m_Session.m_Gate.Resume();
    if (!m_PauseCursors.empty()) m_PauseCursors.pop_back();
}
