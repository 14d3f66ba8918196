// The program's window on the Win32 backend, driven through one short flow against a modem on
// a real COM port, for the end-to-end run under Wine and a virtual display:
//   telvarionpc-flow.exe PROGRAM_DIR COMn
// It connects, then opens the mountpoint chooser. At each sight it makes "<name>.ready" in the
// program folder and waits for "<name>.done" (the screen grab is taken outside). Exit status 0
// when both were seen, 1 otherwise.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "app/MainDialog.h"
#include "caster/ConnectDialog.h"
#include "platform/Clock.h"
#include "platform/ProgramDir.h"
#include "platform/SerialPort.h"
#include "res/MainWindowIds.h"
#include "ui/Backend.h"
#include "ui/win32/Win32Backend.h"
#include "ui/win32/WinApi.h"

namespace
{
constexpr int kMainTemplate = 102;
constexpr int kChooserTemplate = 166;
constexpr int kPollMs = 200;

// The dialog the user works in: of this thread's visible windows with a caption, the one not
// disabled by a modal run over it. (Without a window manager nothing becomes the foreground.)
HWND FrontWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM out) -> BOOL {
            const LONG style = GetWindowLongW(w, GWL_STYLE);
            if ((style & WS_VISIBLE) && (style & WS_CAPTION) == WS_CAPTION && IsWindowEnabled(w)) {
                *reinterpret_cast<HWND*>(out) = w;
                return FALSE;
            }
            return TRUE;
        },
        LPARAM(&found));
    return found;
}

// The window as it draws itself (WM_PRINT), as a 24-bit BMP.
void SaveWindowImage(HWND w, const std::string& path)
{
    RECT r{};
    GetWindowRect(w, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    PrintWindow(w, mem, 0);
    GdiFlush();
    const DWORD stride = DWORD((width * 3 + 3) & ~3);
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + stride * DWORD(height);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&fh), sizeof fh);
    out.write(reinterpret_cast<const char*>(&bi.bmiHeader), sizeof bi.bmiHeader);
    out.write(static_cast<const char*>(bits), std::streamsize(stride * DWORD(height)));
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

struct Flow {
    Win32Backend& backend;
    CTelvarionPCDlg& dlg;
    std::string dir;
    std::string com;
    bool connectedSeen = false;
    bool chooserSeen = false;
    bool tableFetched = false;

    void Fail(const std::string& why)
    {
        std::fprintf(stderr, "flow: %s\n", why.c_str());
        dlg.EndDialog(2);
    }

    // Polls cond every kPollMs for up to timeoutMs, then runs next (or fails).
    void WhenTrue(std::function<bool()> cond, int timeoutMs, std::function<void()> next,
                  std::string what)
    {
        if (cond()) {
            next();
            return;
        }
        if (timeoutMs <= 0) {
            Fail("timed out waiting for " + what);
            return;
        }
        backend.After(kPollMs, [this, cond, timeoutMs, next, what] {
            WhenTrue(cond, timeoutMs - kPollMs, next, what);
        });
    }

    // Tells the outside a sight is on screen and goes on once it has been taken.
    void Sight(const std::string& name, std::function<void()> next)
    {
        // Where the window in front is, for the grab to cut it out of the screen.
        HWND front = FrontWindow();
        RedrawWindow(front, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        RECT r{};
        GetWindowRect(front, &r);
        SaveWindowImage(front, ProgramFile(dir, name + "-window.bmp"));
        std::ofstream(ProgramFile(dir, name + ".ready"))
            << r.left << " " << r.top << " " << (r.right - r.left) << " " << (r.bottom - r.top)
            << "\n";
        const std::string done = ProgramFile(dir, name + ".done");
        WhenTrue([done] { return std::filesystem::exists(done); }, 60000, next,
                 name + " to be taken");
    }

    void Start()
    {
        int index = -1;
        for (int i = 0; i < dlg.GetCount(IDC_COM_LIST); ++i)
            if (dlg.GetItemText(IDC_COM_LIST, i).rfind(com, 0) == 0) index = i;
        if (index < 0) return Fail(com + " is not in the port list");
        dlg.SelectItem(IDC_COM_LIST, index);
        dlg.Click(IDC_CONNECT);
        DeviceSession& s = dlg.Session();
        WhenTrue([&s] { return s.m_Connected == 1 && s.m_PollTurns > 0; }, 90000,
                 [this] {
                     // One more turn, so the window shows what the polling brought.
                     backend.After(1500, [this] {
                         connectedSeen = true;
                         Sight("connected", [this] { OpenChooser(); });
                     });
                 },
                 "the modem to be connected and polled");
    }

    // The chooser over the table the modem fetched, as the only window.
    void ShowChooserAlone()
    {
        cConnectDialog chooser(&dlg.Session(), nullptr);
        backend.WhenShown(kChooserTemplate, [this, &chooser](Dialog&) {
            chooser.SelectItem(IDC_MOUNTPOINT_LIST, 0);
            backend.After(500, [this, &chooser] {
                chooserSeen = chooser.GetCount(IDC_MOUNTPOINT_LIST) > 0;
                Sight("mountpoints", [&chooser] { chooser.EndDialog(2); });
            });
        });
        chooser.DoModal();
    }

    void OpenChooser()
    {
        backend.WhenShown(kChooserTemplate, [this](Dialog& chooser) {
            WhenTrue([&chooser] { return chooser.GetCount(IDC_MOUNTPOINT_LIST) > 0; }, 30000,
                     [this, &chooser] {
                         // Under Wine on a bare X server a window opened over another
                         // is never painted: the chooser is shown again, on its own, once
                         // the main window has gone (see ShowChooserAlone).
                         tableFetched = true;
                         chooser.EndDialog(2);
                         backend.After(500, [this] { dlg.EndDialog(2); });
                     },
                     "the mountpoint list");
        });
        // Clicked as a user clicks: the fetch and the chooser run inside the window's own
        // handling of the click, not inside a timer of ours.
        HWND window = FrontWindow();
        HWND icon = GetDlgItem(window, IDC_ICON_LINK);
        if (!icon) return Fail("no link icon on the window");
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_ICON_LINK, STN_CLICKED), LPARAM(icon));
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: telvarionpc-flow PROGRAM_DIR COMn\n");
        return 2;
    }
    Win32Backend backend;
    SetBackend(&backend);
    bool ok = false;
    {
        const std::string dir = argv[1];
        std::unique_ptr<SerialPort> port = MakeSystemSerialPort(dir);
        CTelvarionPCDlg dlg(dir, *port, SystemClock());
        Flow flow{backend, dlg, dir, argv[2]};
        backend.WhenShown(kMainTemplate, [&flow](Dialog&) { flow.Start(); });
        dlg.DoModal();
        if (flow.tableFetched) flow.ShowChooserAlone();
        ok = flow.connectedSeen && flow.chooserSeen;
    }
    SetBackend(nullptr);
    return ok ? 0 : 1;
}
