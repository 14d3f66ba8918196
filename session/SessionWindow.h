#pragma once

class Dialog;

// The main window as the session sees it: its controls (ids in res/MainWindowIds.h), and the
// three things the worker asks of the window itself. The window implements it; nothing below
// the window names the window's class.
class SessionWindow {
public:
    // The window's controls; also the owner of the session's message boxes.
    virtual Dialog& Controls() = 0;
    virtual void FillComPortList() = 0;
    virtual void ResetSessionView() = 0;
    // Ends the session and shows the idle look; also run by a worker that lost its port.
    virtual void Disconnect() = 0;

protected:
    ~SessionWindow() = default;
};
