// The program's window on the Win32 backend, driven through one short flow against a modem on
// a real COM port, for the end-to-end run under Wine and a virtual display:
//   telvarionpc-flow.exe PROGRAM_DIR COMn
// It connects, opens the diagnostics window by its shortcut and by the system menu, then shows
// the mountpoint chooser, clicks its header and picks a row as a user does, and checks that a
// call posted from another thread runs on the window's thread. At each sight it makes
// "<name>.ready" in the program folder and waits for "<name>.done" (the screen grab is taken
// outside). Exit status 0 when every sight was seen and every check held, 1 otherwise.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/DiagnosticsDialog.h"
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

// The diagnostics window, when one shows.
HWND DiagnosticsWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM out) -> BOOL {
            wchar_t title[64] = {};
            GetWindowTextW(w, title, 64);
            if (IsWindowVisible(w) && std::wstring(title) == L"Diagnostics") {
                *reinterpret_cast<HWND*>(out) = w;
                return FALSE;
            }
            return TRUE;
        },
        LPARAM(&found));
    return found;
}

std::string ItemText(HWND dlg, int id)
{
    wchar_t text[256] = {};
    GetDlgItemTextW(dlg, id, text, 256);
    std::string out;
    for (const wchar_t* c = text; *c; ++c) out += char(*c < 128 ? *c : '?');
    return out;
}

HWND HeaderOf(HWND list)
{
    return reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
}

int HeaderFormat(HWND list, int column)
{
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    SendMessageW(HeaderOf(list), HDM_GETITEMW, WPARAM(column), LPARAM(&item));
    return item.fmt;
}

// A mouse click on a column header, as the header gets it from the pointer.
void ClickHeader(HWND list, int column)
{
    HWND header = HeaderOf(list);
    RECT r{};
    SendMessageW(header, HDM_GETITEMRECT, WPARAM(column), LPARAM(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(header, WM_LBUTTONUP, 0, at);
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

const char* const kLongPort = "COM49 (Prolific USB-to-Serial Comm Port, a long registry name)";

// What the tooltip of a control asks its dialog for.
std::wstring TipOf(HWND control)
{
    NMTTDISPINFOW di{};
    di.hdr.hwndFrom = nullptr;
    di.hdr.idFrom = UINT_PTR(control);
    di.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(GetParent(control), WM_NOTIFY, 0, LPARAM(&di));
    return di.lpszText ? std::wstring(di.lpszText) : std::wstring();
}

struct Flow {
    Win32Backend& backend;
    CTelvarionPCDlg& dlg;
    std::string dir;
    std::string com;
    bool connectedSeen = false;
    bool chooserSeen = false;
    bool tableFetched = false;
    bool diagnosticsSeen = false;
    std::vector<std::string> faults;

    void Expect(bool holds, const std::string& what)
    {
        if (holds) return;
        faults.push_back(what);
        std::fprintf(stderr, "flow: check failed: %s\n", what.c_str());
    }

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
    void Sight(const std::string& name, std::function<void()> next, HWND front = nullptr)
    {
        // Where the window in front is, for the grab to cut it out of the screen.
        if (!front) front = FrontWindow();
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

    // The open COM list is as wide as its widest entry (a port the registry describes),
    // however narrow the field; then the list as the program made it.
    void Start()
    {
        std::vector<std::string> items;
        for (int i = 0; i < dlg.GetCount(IDC_COM_LIST); ++i)
            items.push_back(dlg.GetItemText(IDC_COM_LIST, i));
        const int sel = dlg.GetCurSel(IDC_COM_LIST);
        std::vector<std::string> wider = items;
        wider.push_back(kLongPort);
        const int last = int(wider.size()) - 1;
        dlg.SetItems(IDC_COM_LIST, wider, last);
        HWND combo = GetDlgItem(FrontWindow(), IDC_COM_LIST);
        WhenTrue([combo, last] { return SendMessageW(combo, CB_GETCURSEL, 0, 0) == last; }, 5000,
                 [this, combo, items, sel] {
                     HDC dc = GetDC(combo);
                     auto* font = reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0));
                     HGDIOBJ old = SelectObject(dc, font);
                     const std::wstring longest(kLongPort, kLongPort + std::strlen(kLongPort));
                     SIZE size{};
                     GetTextExtentPoint32W(dc, longest.c_str(), int(longest.size()), &size);
                     SelectObject(dc, old);
                     ReleaseDC(combo, dc);
                     RECT field{};
                     GetWindowRect(combo, &field);
                     const int dropped = int(SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0));
                     std::fprintf(stderr, "flow: COM list field %d px, open %d px, longest %d px\n",
                                  int(field.right - field.left), dropped, int(size.cx));
                     Expect(size.cx > field.right - field.left,
                            "the long entry is wider than the field");
                     Expect(dropped > size.cx, "the open COM list holds its widest entry whole");
                     // Hovering the closed field: the tip asks for its text.
                     Expect(TipOf(combo) == longest, "the cut entry shows whole as a tooltip");
                     dlg.SetItems(IDC_COM_LIST, items, sel);
                     WhenTrue([combo, sel] { return SendMessageW(combo, CB_GETCURSEL, 0, 0) == sel; },
                              5000,
                              [this, combo] {
                                  Expect(TipOf(combo).empty(), "an entry the field holds has no tip");
                                  Connect();
                              },
                              "the program's COM list back");
                 },
                 "the longer COM list");
    }

    void Connect()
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
                         Sight("connected", [this] { OpenDiagnostics(); });
                     });
                 },
                 "the modem to be connected and polled");
    }

    // Ctrl+D, as the keyboard gives it to the main window, opens the diagnostics window; its
    // timer fills it; Tab moves on in it and Escape hides it (keys of a modeless window, which
    // the main window's modal loop runs); the system menu's entry opens it again.
    void OpenDiagnostics()
    {
        HWND main = FrontWindow();
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        PostMessageW(main, WM_KEYDOWN, 'D', 0x00200001);
        WhenTrue([] { return DiagnosticsWindow() != nullptr; }, 5000,
                 [this, main] {
                     BYTE up[256] = {};
                     GetKeyboardState(up);
                     up[VK_CONTROL] = 0;
                     SetKeyboardState(up);
                     HWND diag = DiagnosticsWindow();
                     Expect(GetWindow(diag, GW_OWNER) == main,
                            "the diagnostics window is owned by the main window");
                     WhenTrue([diag] { return !ItemText(diag, IDC_DIAG_PORT).empty(); }, 5000,
                              [this, main, diag] { KeysThenReopen(main, diag); },
                              "the diagnostics timer to fill in the port");
                 },
                 "Ctrl+D to open the diagnostics window");
    }

    void KeysThenReopen(HWND main, HWND diag)
    {
        HWND save = GetDlgItem(diag, IDC_DIAG_SAVE);
        SetFocus(save);
        PostMessageW(save, WM_KEYDOWN, VK_TAB, 0x000F0001);
        backend.After(300, [this, main, diag, save] {
            Expect(GetFocus() == GetDlgItem(diag, 2), "Tab in the diagnostics window moves on");
            PostMessageW(GetFocus() ? GetFocus() : save, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
            WhenTrue([diag] { return !IsWindowVisible(diag); }, 5000,
                     [this, main] {
                         PostMessageW(main, WM_SYSCOMMAND, IDM_DIAGNOSTICS, 0);
                         WhenTrue([] { return DiagnosticsWindow() != nullptr; }, 5000,
                                  [this] {
                                      // A few refreshes, so the plot and the log have something.
                                      backend.After(1500, [this] {
                                          HWND shown = DiagnosticsWindow();
                                          diagnosticsSeen = shown != nullptr;
                                          Sight("diagnostics", [this, shown] {
                                              // Left open for the main window to take down
                                              // as it ends; disabled, so the window in front
                                              // is the main window again.
                                              if (shown) EnableWindow(shown, FALSE);
                                              OpenChooser();
                                          }, shown);
                                      });
                                  },
                                  "the system menu's entry to open the diagnostics window");
                     },
                     "Escape to hide the diagnostics window");
        });
    }

    // Header click, row picked by the user, a call posted from another thread; then the
    // sight.
    void CheckChooser(cConnectDialog& chooser)
    {
        HWND window = FrontWindow();
        HWND list = GetDlgItem(window, IDC_MOUNTPOINT_LIST);
        wchar_t cls[64] = {};
        GetClassNameW(list, cls, 64);
        Expect(std::wstring(cls) == WC_LISTVIEWW, "the mountpoint table is a ListView");
        Expect(SendMessageW(HeaderOf(list), HDM_GETITEMCOUNT, 0, 0) ==
                   LRESULT(chooser.State(IDC_MOUNTPOINT_LIST).tmpl.columns.size()),
               "the table has the template's columns");
        ClickHeader(list, 1);
        WhenTrue([&chooser] { return chooser.GetClickedColumn(IDC_MOUNTPOINT_LIST) == 1; }, 5000,
                 [this, &chooser, list] {
                     // The mark follows the dialog's sort once its change is drawn.
                     backend.After(300, [this, &chooser, list] {
                         const ControlState s = chooser.State(IDC_MOUNTPOINT_LIST);
                         Expect(s.sortColumn == 1, "a click on Format sorts by it");
                         Expect((HeaderFormat(list, 1) & HDF_SORTUP) != 0 &&
                                    (HeaderFormat(list, 0) & (HDF_SORTUP | HDF_SORTDOWN)) == 0,
                                "the header marks Format, ascending, and only it");
                         PickRow(chooser, list);
                     });
                 },
                 "the header click to reach the chooser");
    }

    void PickRow(cConnectDialog& chooser, HWND list)
    {
        for (int row : {3, 2}) {
            LVITEMW pick{};
            pick.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            pick.state = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&pick));
            Expect(chooser.GetCurSel(IDC_MOUNTPOINT_LIST) == row,
                   "a row picked in the table is the dialog's selection");
        }
        // After the old row's deselection has been looked at again: still row 2.
        backend.After(300, [this, &chooser] {
            Expect(chooser.GetCurSel(IDC_MOUNTPOINT_LIST) == 2,
                   "moving to another row leaves no empty selection behind");
            const DWORD gui = GetCurrentThreadId();
            auto ranOn = std::make_shared<std::atomic<DWORD>>(0);
            std::thread([this, ranOn] {
                backend.Post([ranOn] { ranOn->store(GetCurrentThreadId()); });
            }).join();
            WhenTrue([ranOn] { return ranOn->load() != 0; }, 5000,
                     [this, &chooser, ranOn, gui] {
                         Expect(ranOn->load() == gui, "a posted call runs on the window's thread");
                         chooserSeen = chooser.GetCount(IDC_MOUNTPOINT_LIST) > 0;
                         Sight("mountpoints", [&chooser] { chooser.EndDialog(2); });
                     },
                     "a call posted from another thread");
        });
    }

    // The chooser over the table the modem fetched, as the only window.
    void ShowChooserAlone()
    {
        cConnectDialog chooser(&dlg.Session(), nullptr);
        backend.WhenShown(kChooserTemplate, [this, &chooser](Dialog&) {
            backend.After(500, [this, &chooser] { CheckChooser(chooser); });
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
        dlg.WatchDevices({dir}); // as the program does
        Flow flow{backend, dlg, dir, argv[2]};
        backend.WhenShown(kMainTemplate, [&flow](Dialog&) { flow.Start(); });
        dlg.DoModal();
        if (flow.tableFetched) flow.ShowChooserAlone();
        ok = flow.connectedSeen && flow.diagnosticsSeen && flow.chooserSeen && flow.faults.empty();
    }
    // The exit code stays inside Wine's desktop process: the script reads this line instead.
    std::fprintf(stderr, ok ? "flow: all checks passed\n" : "flow: failed\n");
    SetBackend(nullptr);
    return ok ? 0 : 1;
}
