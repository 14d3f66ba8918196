// TelvarionPC: one modal main window over one serial port; the program ends with it.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/MainDialog.h"
#include "platform/Clock.h"
#include "platform/ProgramDir.h"
#include "platform/SerialPort.h"
#include "ui/Backend.h"
#include "ui/qt/QtBackend.h"

namespace
{
bool HasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    if (!HasDisplay()) {
        // Qt would abort with a platform-plugin error that tells a surveyor nothing.
        std::fprintf(stderr,
                     "TelvarionPC: no display found (neither DISPLAY nor WAYLAND_DISPLAY is "
                     "set).\n"
                     "TelvarionPC is a desktop window. Start it on a desktop, under a virtual "
                     "display:\n"
                     "    xvfb-run %s\n"
                     "or without any display:\n"
                     "    QT_QPA_PLATFORM=offscreen %s\n",
                     argv[0], argv[0]);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(kAppName));

    {
        QtBackend backend;
        SetBackend(&backend);
        {
            const std::string programDir = DefaultProgramDir();
            std::unique_ptr<SerialPort> port = MakeSystemSerialPort(programDir);
            // The dialog stops and joins its threads when it goes, before the port does.
            CTelvarionPCDlg dlg(programDir, *port, SystemClock());
            dlg.WatchDevices({"/dev", programDir});
            dlg.DoModal();
        }
        SetBackend(nullptr);
    }
    return 0;
}
