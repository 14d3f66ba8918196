/*
 * Runs a session's animation thread. Every 100 ms it switches the window between the connecting
 * look and the grey placeholder icons as the connected flag changes, and it reports its exit
 * through a flag that the stop code waits on.
 */
#include "platform/Clock.h"
#include "platform/DebugOut.h"
#include "res/MainWindowIds.h"
#include "session/DeviceSession.h"
#include "ui/Dialog.h"

int DeviceSession::AnimationThread(DeviceSession* session)
{
    DeviceSession& s = *session;
    const auto stopping = [&s] { return s.m_StopThreads.load() == 1; };
    if (s.m_Window) {
        Dialog& w = s.m_Window->Controls();
        Clock& clock = s.m_Link.Time();
        bool shown = false;
        w.Repaint();
        while (!stopping()) {
            // shown makes each switch happen once per change of m_Connected, not on every tick.
            if (s.m_Connected == 1 && !shown) {
                w.ShowControl(IDC_LOGO, false);
                w.ShowControl(IDC_TEL, false);
                for (int id = IDC_PIC_CONNECTING1; id <= IDC_PIC_CONNECTING1 + 4; ++id)
                    w.ShowControl(id, false);
                w.ShowControl(IDC_GREY_SIM, true);
                w.ShowControl(IDC_GREY_TRIPOD, true);
                w.ShowControl(IDC_GREY_ARROWS, true);
                w.ShowControl(IDC_GREY_PLUG, false);
                shown = true;
            } else if (s.m_Connected != 1 && shown) {
                for (int id : {IDC_GREY_SIM, IDC_GREY_TRIPOD, IDC_GREY_ARROWS, IDC_GREY_PLUG})
                    w.ShowControl(id, false);
                shown = false;
            }
            // Wakes early on a stop so Disconnect does not wait out the period.
            clock.SleepUnless(100, stopping);
        }
    }
    // The flag is raised even when there is no window, so StopThreads never waits out its full
    // second for this thread.
    s.RaiseFlag(s.m_AnimExited);
    DebugOut::Write("Sortim Thread Animació\r\n");
    return 0;
}
