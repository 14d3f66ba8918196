// TelvarionPC on Windows: the same main window over the Win32 backend.
#include <memory>

#include "app/MainDialog.h"
#include "platform/Clock.h"
#include "platform/ProgramDir.h"
#include "platform/SerialPort.h"
#include "ui/Backend.h"
#include "ui/win32/Win32Backend.h"

int main()
{
    Win32Backend backend;
    SetBackend(&backend);
    {
        const std::string programDir = DefaultProgramDir();
        std::unique_ptr<SerialPort> port = MakeSystemSerialPort(programDir);
        // The dialog stops and joins its threads when it goes, before the port does.
        CTelvarionPCDlg dlg(programDir, *port, SystemClock());
        dlg.WatchDevices({programDir}); // COM ports plugged or pulled while the window is idle
        dlg.DoModal();
    }
    SetBackend(nullptr);
    return 0;
}
