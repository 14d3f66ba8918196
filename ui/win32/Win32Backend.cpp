/*
 * Runs dialogs for the Win32 platform: each model template becomes an in-memory dialog template,
 * shown modal through DialogBoxIndirectParamW or modeless through CreateDialogIndirectParamW, with
 * one Live record per window holding its controls and the state last put on them. Any thread may
 * report a model change through ControlChanged, which queues the id under mu and posts one
 * kMsgFlush; the GUI thread then applies only what differs from `applied`. User input comes back
 * through Command and Notify into the model's UserSet calls and Dispatch, and the `applying` flag
 * keeps the window's own writes from being echoed back. A hidden message-only task window runs
 * posted functions and one-shot timers. A thread message-filter hook supplies system-menu
 * shortcuts and the dialog keys of modeless windows, and owner-drawn statics are painted here as
 * pictures or the level plot.
 */
#include "ui/win32/WinApi.h"

#include "ui/win32/Win32Backend.h"

#include <commdlg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "ui/BoxBroker.h"
#include "ui/Dialog.h"

namespace
{

constexpr UINT kMsgFlush = WM_APP + 1;   // apply the model changes queued for the dialog
constexpr UINT kMsgEnd = WM_APP + 2;     // the model ended the dialog (wParam: result)
constexpr UINT kMsgShown = WM_APP + 3;   // run the dialog's shown hook
constexpr UINT kMsgRepaint = WM_APP + 4; // redraw everything now
constexpr UINT kMsgTask = WM_APP + 5;    // task window: run the queued calls
constexpr UINT kMsgListSel = WM_APP + 6; // a table row lost its selection (wParam: control)
// Id of the per-window timer that ShowModeless starts for a modeless dialog; each tick calls the
// dialog's OnTimer.
constexpr UINT_PTR kModelessTimer = 1;
// Window ids from here up go to controls whose model id is repeated, not positive, or not below
// this value, so each window id stays unique within one dialog.
constexpr int kFirstSyntheticId = 0x7000;

// Two passes: the first call, with no buffer, returns the UTF-16 length needed, the second fills
// it; a failed conversion (n of 0) yields an empty string.
std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

// Same two-pass scheme as Wide, in the other direction; the size is passed explicitly, so no
// terminator is counted or written.
std::string Utf8(const std::wstring& w)
{
    if (w.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(std::max(n, 0)), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string WindowText(HWND h)
{
    const int n = GetWindowTextLengthW(h);
    // Length plus one, for the terminator GetWindowTextW writes; the string is then cut to the
    // count actually copied.
    std::wstring w(size_t(n + 1), L'\0');
    const int got = GetWindowTextW(h, w.data(), n + 1);
    w.resize(size_t(std::max(got, 0)));
    return Utf8(w);
}

// The cells of a table row.
std::vector<std::wstring> Cells(const std::string& item, size_t columns)
{
    std::vector<std::wstring> cells;
    size_t from = 0;
    // Splits at each tab; substr with npos as length takes the rest of the string, so the part
    // after the last tab is always a cell.
    for (;;) {
        const size_t tab = item.find('\t', from);
        cells.push_back(Wide(item.substr(from, tab == std::string::npos ? tab : tab - from)));
        if (tab == std::string::npos) break;
        from = tab + 1;
    }
    // Padded with empty cells or cut to the column count, never fewer than one, so cells[0] always
    // exists. Example: "a\tb" with 3 columns gives a, b and an empty cell.
    cells.resize(std::max(columns, size_t(1)));
    return cells;
}

// "m:ss" (or "h:mm:ss") of elapsed seconds, as the plot's time axis reads.
std::wstring ElapsedText(double seconds)
{
    // Rounded to whole seconds, negatives as zero. Example: 95 gives 1:35, 3725 gives 1:02:05.
    const long long s = std::max(0LL, (long long)std::llround(seconds));
    wchar_t buf[32];
    if (s >= 3600)
        swprintf(buf, 32, L"%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    else
        swprintf(buf, 32, L"%lld:%02lld", s / 60, s % 60);
    return buf;
}

// "Ctrl+D", "Ctrl+Shift+F5": the virtual key and the modifiers; key 0 when unreadable.
struct Shortcut {
    UINT key = 0;
    bool ctrl = false, shift = false, alt = false;
};

Shortcut ParseShortcut(const std::string& text)
{
    Shortcut k;
    size_t from = 0;
    // Reads one part between plus signs at a time, upper-cased, so "ctrl+shift+f5" sets ctrl and
    // shift and the key VK_F1 + 4. Any part that is not a modifier, a letter, a digit or F1 to F24
    // makes the whole shortcut unreadable.
    while (from <= text.size()) {
        const size_t plus = text.find('+', from + 1); // "Ctrl++" names the plus key
        std::string part = text.substr(from, plus == std::string::npos ? plus : plus - from);
        for (char& c : part) c = char(std::toupper((unsigned char)c));
        if (part == "CTRL")
            k.ctrl = true;
        else if (part == "SHIFT")
            k.shift = true;
        else if (part == "ALT")
            k.alt = true;
        else if (part.size() == 1 && std::isalnum((unsigned char)part[0]))
            k.key = UINT((unsigned char)part[0]);
        else if (part.size() >= 2 && part[0] == 'F' && std::atoi(part.c_str() + 1) >= 1 &&
                 std::atoi(part.c_str() + 1) <= 24)
            k.key = UINT(VK_F1 + std::atoi(part.c_str() + 1) - 1);
        else
            return {};
        if (plus == std::string::npos) break;
        from = plus + 1;
    }
    return k;
}

std::wstring ShortcutLabel(const SystemMenuItem& item)
{
    std::wstring text = Wide(item.text);
    // A tab in a menu string puts what follows in the menu's right-hand column, where the shortcut
    // text shows.
    if (!item.shortcut.empty()) text += L"\t" + Wide(item.shortcut);
    return text;
}

// The words of an in-memory dialog template.
class TemplateWriter
{
  public:
    // Builds the word stream of a DLGTEMPLATE: a DWORD goes low word first, a string as
    // null-terminated UTF-16.
    void Word(WORD w) { words_.push_back(w); }
    void Dword(DWORD d)
    {
        Word(LOWORD(d));
        Word(HIWORD(d));
    }
    void Text(const std::wstring& s)
    {
        for (wchar_t c : s) Word(WORD(c));
        Word(0);
    }
    // Each control item must start on a DWORD boundary; an odd word count gets one padding word.
    void AlignDword()
    {
        if (words_.size() % 2) Word(0);
    }
    // Hands the words over by move; meant to be called once, at the end.
    std::vector<WORD> Take() { return std::move(words_); }

  private:
    std::vector<WORD> words_;
};

// Coordinates are 16-bit in the template; values are clamped so they still fit a signed short.
short Du(int v) { return short(std::clamp(v, -32000, 32000)); }

// How one control goes into the template: a predefined class by its atom, or a registered class by
// name, plus the native styles for its kind.
struct ControlClass {
    WORD atom = 0;          // predefined class, or 0 for a named one
    const wchar_t* name = nullptr;
    DWORD style = 0;
};

ControlClass ClassOf(const ControlTemplate& c)
{
    // Maps the model's style bits onto native styles per kind. A list box with columns becomes a
    // report-view ListView; pictures, icons and plots are owner-drawn statics, painted in
    // DrawItem.
    const unsigned st = c.styles;
    switch (c.kind) {
    case ControlKind::Label: {
        DWORD s = (st & kCenter) ? SS_CENTER : (st & kRight) ? SS_RIGHT : SS_LEFT;
        if (st & kNotify) s |= SS_NOTIFY;
        if (st & kBorder) s |= WS_BORDER;
        return {0x0082, nullptr, s};
    }
    case ControlKind::Picture:
    case ControlKind::Icon:
        return {0x0082, nullptr, DWORD(SS_OWNERDRAW | ((st & kNotify) ? SS_NOTIFY : 0))};
    case ControlKind::Button:
        return {0x0080, nullptr,
                DWORD(((st & kDefault) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP)};
    case ControlKind::CheckBox:
        // The plain checkbox style does not toggle itself: Command flips the check from the state
        // last seen, and Apply sets it from the model.
        return {0x0080, nullptr, DWORD(BS_CHECKBOX | WS_TABSTOP)};
    case ControlKind::Edit: {
        DWORD s = WS_TABSTOP;
        if (!(st & kNoFrame)) s |= WS_BORDER;
        // Multi-line edits keep Enter as a new line (ES_WANTRETURN) instead of passing it to the
        // default button; single-line ones scroll sideways.
        if (st & kMultiLine)
            s |= ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
        else
            s |= ES_AUTOHSCROLL;
        if (st & kReadOnly) s |= ES_READONLY;
        if (st & kPassword) s |= ES_PASSWORD;
        if (st & kVScroll) s |= WS_VSCROLL;
        return {0x0081, nullptr, s};
    }
    case ControlKind::ComboList:
        return {0x0085, nullptr, DWORD(CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP)};
    case ControlKind::ComboEdit:
        return {0x0085, nullptr, DWORD(CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP)};
    case ControlKind::ListBox:
        if (!c.columns.empty())
            return {0, WC_LISTVIEWW,
                    DWORD(LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP)};
        return {0x0083, nullptr,
                DWORD(LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP)};
    case ControlKind::GroupBox:
        return {0x0080, nullptr, DWORD(BS_GROUPBOX)};
    case ControlKind::Progress:
        return {0, PROGRESS_CLASSW, DWORD(WS_BORDER)};
    case ControlKind::Plot:
        return {0x0082, nullptr, DWORD(SS_OWNERDRAW)};
    }
    // Reached only for a kind value that none of the cases above handles: a plain left-aligned
    // static.
    return {0x0082, nullptr, SS_LEFT};
}

} // namespace

// All backend state behind the pointer in Win32Backend. Fields marked GUI thread are used only
// there; `live`, each Live's pending set and flush flag, the shown hooks and the task queue are
// guarded by mu, which other threads take in ControlChanged, DialogEnded, Repaint, WhenShown and
// Post.
struct Win32Backend::Impl {
    // One template control in a live window: its template copy, the id its window carries, its
    // handle once created, and whether its model id occurs more than once, in which case
    // ApplyControl never applies the model's state to it.
    struct Ctl {
        ControlTemplate tmpl;
        int winId = 0;
        HWND hwnd = nullptr;
        bool repeated = false;
    };
    // One dialog on screen. A modal Live sits on RunModal's stack for the whole run; a modeless
    // one is owned by `modeless`. While it is listed in `live`, other threads find through it the
    // window to post to.
    struct Live {
        Impl* d = nullptr;
        Dialog* dlg = nullptr;
        HWND hwnd = nullptr;
        std::vector<Ctl> ctls;            // template order
        std::map<int, size_t> byModelId;  // first control of a model id
        // Window id to index in ctls, for messages that carry only the window id.
        std::map<int, size_t> byWinId;
        // For each model id, the state last put on its window or last read back from user input;
        // Apply compares against it, and the paint handlers draw from it.
        std::map<int, ControlState> applied; // GUI thread
        std::set<int> pending;               // under mu
        bool flushQueued = false;            // under mu
        bool applying = false;               // GUI thread: our own writes raise no events
        bool modeless = false;
        std::function<void(Dialog&)> shownHook;
        HWND tip = nullptr;  // tooltips of the dialog's lists; goes with the dialog
        std::wstring tipText; // what the tip shows, kept while it shows
    };

    // The thread that builds the backend is the GUI thread; modal runs, modeless windows and the
    // save prompt are refused elsewhere, while boxes and the wait cursor are handed over to it.
    DWORD guiThread = GetCurrentThreadId();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND taskWindow = nullptr;
    // One white brush for every dialog background and static or button background, returned from
    // the colour messages and deleted only in the destructor.
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    // One load per resource id, a failure kept as null, so a missing resource is tried once.
    std::map<int, HBITMAP> bitmaps; // GUI thread
    // Resampled copies per resource and size; a null entry records one that could not be
    // resampled, and DrawPicture then uses StretchBlt for it.
    std::map<std::tuple<int, int, int>, HBITMAP> scaled; // GUI thread: (id, width, height)

    std::mutex mu;
    std::map<const Dialog*, Live*> live;
    // The predicate given to the broker, evaluated under mu: true when some dialog is on screen
    // and, if an owner is given, that owner is one of them.
    BoxBroker boxes{mu, [this](const Dialog* owner) {
                        return !live.empty() && (!owner || live.count(owner) != 0);
                    }};
    // Hooks waiting per template id, taken first-in first-out, one by each new window of that
    // template in InitDialog.
    std::map<int, std::deque<std::function<void(Dialog&)>>> shownHooks;
    std::deque<std::function<void()>> tasks;
    // Callbacks of After, by timer id on the task window; each runs once.
    std::map<UINT_PTR, std::function<void()>> timers; // GUI thread
    std::map<const Dialog*, std::unique_ptr<Live>> modeless; // GUI thread
    HHOOK filter = nullptr;
    bool filtering = false; // GUI thread: inside our own IsDialogMessage
    // Timer ids on the task window count up from 1 and are not reused.
    UINT_PTR nextTimer = 1;
    // Sets the arrow or the wait cursor when the state changes; WM_SETCURSOR keeps the wait cursor
    // while it is shown.
    WaitCursorState cursor{[](bool on) { SetCursor(LoadCursorW(nullptr, on ? IDC_WAIT : IDC_ARROW)); }};

    bool OnGuiThread() const { return GetCurrentThreadId() == guiThread; }

    void Post(std::function<void()> fn)
    {
        {
            std::lock_guard<std::mutex> lock(mu);
            tasks.push_back(std::move(fn));
        }
        PostMessageW(taskWindow, kMsgTask, 0, 0);
    }

    void RunTasks()
    {
        // Each task runs with the lock released, so it may call Post or take mu itself; tasks
        // queued meanwhile run in this same pass.
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard<std::mutex> lock(mu);
                if (tasks.empty()) return;
                fn = std::move(tasks.front());
                tasks.pop_front();
            }
            fn();
        }
    }

    static LRESULT CALLBACK TaskProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        // The Impl pointer is set in GWLP_USERDATA only after the window is created; messages
        // before that go to DefWindowProcW.
        auto* d = reinterpret_cast<Impl*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (d && msg == kMsgTask) {
            d->RunTasks();
            return 0;
        }
        if (d && msg == WM_TIMER) {
            // One-shot: the system timer is killed before the callback runs, and the callback is
            // moved out and its entry erased first, so it may call After again.
            KillTimer(h, wp);
            auto it = d->timers.find(wp);
            if (it != d->timers.end()) {
                std::function<void()> fn = std::move(it->second);
                d->timers.erase(it);
                fn();
            }
            return 0;
        }
        return DefWindowProcW(h, msg, wp, lp);
    }

    // Null for a dialog not on screen, or one whose modeless window has been forgotten; callable
    // from any thread, since it reads `live` under mu.
    HWND WindowOf(const Dialog* dlg)
    {
        if (!dlg) return nullptr;
        std::lock_guard<std::mutex> lock(mu);
        auto it = live.find(dlg);
        return it == live.end() ? nullptr : it->second->hwnd;
    }

    int ShowBox(Dialog* owner, const std::string& text, const std::string& caption, int buttons)
    {
        // With no window for the owner, the box is parented to the active window; MB_TASKMODAL
        // disables the thread's other top-level windows while it shows.
        HWND parent = WindowOf(owner);
        if (!parent) parent = GetActiveWindow();
        cursor.BoxOpen(true);
        const int answer = MessageBoxW(parent, Wide(text).c_str(),
                                       Wide(caption.empty() ? std::string(kAppName) : caption).c_str(),
                                       UINT(buttons == MB_YESNO ? MB_YESNO : MB_OK) | MB_TASKMODAL);
        cursor.BoxOpen(false);
        // The answer is folded: on a yes/no box anything but IDYES, a failed call's 0 included,
        // reads as IDNO; every other box reads as IDOK.
        if (buttons == MB_YESNO) return answer == IDYES ? IDYES : IDNO;
        return IDOK;
    }

    HBITMAP Bitmap(int resourceId)
    {
        auto it = bitmaps.find(resourceId);
        if (it != bitmaps.end()) return it->second;
        // LR_CREATEDIBSECTION makes it a DIB section, whose pixels Scaled reads directly.
        auto* bmp = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(resourceId),
                                                    IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        bitmaps[resourceId] = bmp;
        return bmp;
    }

    // The template in memory; group boxes last, so they lie under what they frame.
    std::vector<WORD> BuildTemplate(Live& lv)
    {
        const DialogTemplate& t = lv.dlg->Template();
        // Every model id is counted first, so all controls sharing an id are marked repeated, the
        // first one included.
        std::map<int, int> seen;
        for (const ControlTemplate& c : t.controls) ++seen[c.id];
        std::vector<const ControlTemplate*> order;
        for (const ControlTemplate& c : t.controls)
            if (c.kind != ControlKind::GroupBox) order.push_back(&c);
        for (const ControlTemplate& c : t.controls)
            if (c.kind == ControlKind::GroupBox) order.push_back(&c);

        TemplateWriter w;
        // Header: style, no extended style, the item count, x and y at 0 (DS_CENTER places the
        // window), the size in dialog units, no menu, the default class, the title, then the
        // DS_SETFONT point size and face, 8-point MS Shell Dlg when the template gives none.
        DWORD style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT | DS_MODALFRAME | DS_CENTER;
        if (t.systemMenu) style |= WS_SYSMENU;
        if (t.minimizeBox) style |= WS_MINIMIZEBOX;
        w.Dword(style);
        w.Dword(0);
        // Must equal the number of items written below, one per entry of order.
        w.Word(WORD(order.size()));
        w.Word(0);
        w.Word(0);
        w.Word(WORD(Du(t.width)));
        w.Word(WORD(Du(t.height)));
        w.Word(0); // menu
        w.Word(0); // class
        w.Text(Wide(t.title));
        w.Word(WORD(t.pointSize > 0 ? t.pointSize : 8));
        w.Text(Wide(t.font.empty() ? std::string("MS Shell Dlg") : t.font));

        int synthetic = kFirstSyntheticId;
        // Ctls are recorded in this build order, group boxes last, so the indexes in byWinId and
        // byModelId refer to this order, not the model's.
        for (const ControlTemplate* c : order) {
            Ctl ctl;
            ctl.tmpl = *c;
            ctl.repeated = seen[c->id] > 1;
            // Example: model id 5 used once keeps window id 5; an id used twice, 0 or -1, gets
            // 0x7000, then 0x7001, and so on in order.
            ctl.winId = (!ctl.repeated && c->id > 0 && c->id < kFirstSyntheticId) ? c->id
                                                                                   : synthetic++;
            const size_t index = lv.ctls.size();
            lv.byWinId[ctl.winId] = index;
            // Only the first control of an id is listed, though ApplyControl skips repeated ids
            // anyway.
            if (!lv.byModelId.count(c->id)) lv.byModelId[c->id] = index;
            lv.ctls.push_back(ctl);

            const ControlClass cls = ClassOf(*c);
            DWORD s = WS_CHILD | cls.style;
            if (!(c->styles & kHidden)) s |= WS_VISIBLE;
            if (c->styles & kDisabled) s |= WS_DISABLED;
            // Each item is DWORD-aligned; the strings before it can leave an odd word count.
            w.AlignDword();
            w.Dword(s);
            w.Dword(0);
            w.Word(WORD(Du(c->x)));
            w.Word(WORD(Du(c->y)));
            w.Word(WORD(Du(c->w)));
            w.Word(WORD(Du(c->h)));
            // The item id is one WORD, which the window ids from 1 up to 0x7000 plus the synthetic
            // count fit.
            w.Word(WORD(ctl.winId));
            // 0xFFFF before a WORD marks a class atom in place of a class-name string.
            if (cls.atom) {
                w.Word(0xFFFF);
                w.Word(cls.atom);
            } else {
                w.Text(cls.name);
            }
            const bool picture = c->kind == ControlKind::Picture || c->kind == ControlKind::Icon;
            // Pictures and icons get no title: they are drawn from their resource id.
            w.Text(picture ? std::wstring() : Wide(c->text));
            w.Word(0); // no creation data
        }
        return w.Take();
    }

    void Apply(Live& lv, Ctl& ctl, const ControlState& s, const ControlState* old)
    {
        HWND h = ctl.hwnd;
        if (!h) return;
        lv.applying = true;
        const ControlKind kind = s.tmpl.kind;
        const bool textChanged = !old || old->text != s.text;
        const bool itemsChanged = !old || old->items != s.items;
        // A new item list resets the control's selection, so the selection is reapplied whenever
        // the items change.
        const bool selChanged = itemsChanged || old->curSel != s.curSel;
        const bool colorChanged = !old || old->hasColor != s.hasColor || !(old->color == s.color);
        switch (kind) {
        case ControlKind::Label:
        case ControlKind::Button:
        case ControlKind::GroupBox:
            if (textChanged) SetWindowTextW(h, Wide(s.text).c_str());
            // Only a repaint is needed: the colour itself is chosen in WM_CTLCOLORSTATIC or
            // WM_CTLCOLORBTN from `applied`, which ApplyControl updates before the paint arrives.
            if (colorChanged) InvalidateRect(h, nullptr, TRUE);
            break;
        case ControlKind::CheckBox:
            if (textChanged) SetWindowTextW(h, Wide(s.text).c_str());
            // The check is set on every apply, changed or not.
            SendMessageW(h, BM_SETCHECK, s.checked ? BST_CHECKED : BST_UNCHECKED, 0);
            if (colorChanged) InvalidateRect(h, nullptr, TRUE);
            break;
        case ControlKind::Picture:
        case ControlKind::Icon:
            break;
        case ControlKind::Edit:
            // Skips the write when the window already shows the text, as after the user typed it;
            // SetWindowTextW would otherwise move the caret to the start.
            if (textChanged && WindowText(h) != s.text) {
                const bool multi = (s.tmpl.styles & kMultiLine) != 0;
                SCROLLINFO si{sizeof si, SIF_ALL};
                // At the end means the thumb reaches the bottom of the range, or no scroll
                // information could be read.
                const bool atEnd = multi && (!GetScrollInfo(h, SB_VERT, &si) ||
                                             si.nPos + int(si.nPage) >= si.nMax);
                SetWindowTextW(h, Wide(s.text).c_str());
                // A growing log keeps following its end.
                if (atEnd) SendMessageW(h, WM_VSCROLL, SB_BOTTOM, 0);
            }
            break;
        case ControlKind::ComboList:
        case ControlKind::ComboEdit:
            if (itemsChanged) {
                SendMessageW(h, CB_RESETCONTENT, 0, 0);
                // An entry wider than the field (a described COM port) opens at full width.
                HDC dc = GetDC(h);
                auto* font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
                HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
                int widest = 0;
                for (const std::string& item : s.items) {
                    const std::wstring w = Wide(item);
                    SendMessageW(h, CB_ADDSTRING, 0, LPARAM(w.c_str()));
                    SIZE size{};
                    if (GetTextExtentPoint32W(dc, w.c_str(), int(w.size()), &size))
                        widest = std::max(widest, int(size.cx));
                }
                if (old) SelectObject(dc, old);
                ReleaseDC(h, dc);
                // Drop width: the widest entry plus both edges, a vertical scroll bar and 8 more
                // pixels.
                SendMessageW(h, CB_SETDROPPEDWIDTH,
                             WPARAM(widest + 2 * GetSystemMetrics(SM_CXEDGE) +
                                    GetSystemMetrics(SM_CXVSCROLL) + 8),
                             0);
            }
            // A curSel of -1 clears the selection.
            if (selChanged) SendMessageW(h, CB_SETCURSEL, WPARAM(s.curSel), 0);
            // A text set by the program shows in the edit field; an empty one leaves the
            // chosen item there.
            if (kind == ControlKind::ComboEdit && textChanged && (!s.text.empty() || s.curSel < 0) &&
                WindowText(h) != s.text)
                SetWindowTextW(h, Wide(s.text).c_str());
            break;
        case ControlKind::ListBox:
            if (!s.tmpl.columns.empty()) {
                ApplyTable(h, s, old, itemsChanged, selChanged);
                break;
            }
            if (itemsChanged) {
                SendMessageW(h, LB_RESETCONTENT, 0, 0);
                for (const std::string& item : s.items)
                    SendMessageW(h, LB_ADDSTRING, 0, LPARAM(Wide(item).c_str()));
            }
            // As for combos, -1 leaves no row selected.
            if (selChanged) SendMessageW(h, LB_SETCURSEL, WPARAM(s.curSel), 0);
            break;
        case ControlKind::Progress: {
            // Bounds in either order; an empty range widens by one so the control never gets equal
            // bounds. Example: range 5..5 with pos 9 sets 5..6 and position 5.
            const int lo = std::min(s.rangeLo, s.rangeHi);
            const int hi = std::max(s.rangeLo, s.rangeHi);
            SendMessageW(h, PBM_SETRANGE32, WPARAM(lo), LPARAM(hi > lo ? hi : lo + 1));
            SendMessageW(h, PBM_SETPOS, WPARAM(std::clamp(s.pos, lo, hi > lo ? hi : lo)), 0);
            break;
        }
        case ControlKind::Plot:
            // Any change to what the plot draws invalidates it without erasing; DrawPlot paints
            // the whole rectangle from a memory bitmap.
            if (!old || old->points != s.points || old->rangeLo != s.rangeLo ||
                old->rangeHi != s.rangeHi || textChanged)
                InvalidateRect(h, nullptr, FALSE);
            break;
        }
        // Enabled and visible apply to every kind; SW_SHOWNA shows without activating, so the
        // focus stays where it was.
        if (!old || old->enabled != s.enabled) EnableWindow(h, s.enabled);
        if (!old || old->visible != s.visible) ShowWindow(h, s.visible ? SW_SHOWNA : SW_HIDE);
        lv.applying = false;
    }

    // A list box with columns: the rows replaced at once, the selection, the header's mark.
    void ApplyTable(HWND h, const ControlState& s, const ControlState* old, bool itemsChanged,
                    bool selChanged)
    {
        // The column count fixes each row's cells: extra tab-separated parts are dropped, missing
        // ones are blank.
        const size_t columns = s.tmpl.columns.size();
        if (itemsChanged) {
            // Thousands of rows: one paint, not one a row.
            SendMessageW(h, WM_SETREDRAW, FALSE, 0);
            SendMessageW(h, LVM_DELETEALLITEMS, 0, 0);
            // Sets the row count before the inserts, so the list reserves room once.
            SendMessageW(h, LVM_SETITEMCOUNT, WPARAM(s.items.size()), LVSICF_NOINVALIDATEALL);
            for (size_t r = 0; r < s.items.size(); ++r) {
                std::vector<std::wstring> cells = Cells(s.items[r], columns);
                LVITEMW it{};
                it.mask = LVIF_TEXT;
                // Rows go in at their index, in order, so a row number equals the item's position
                // in s.items.
                it.iItem = int(r);
                it.pszText = cells[0].data();
                const int row = int(SendMessageW(h, LVM_INSERTITEMW, 0, LPARAM(&it)));
                // Sub-items go into the row index the insert returned, one per further column.
                for (size_t k = 1; k < cells.size(); ++k) {
                    LVITEMW sub{};
                    sub.iSubItem = int(k);
                    sub.pszText = cells[k].data();
                    SendMessageW(h, LVM_SETITEMTEXTW, WPARAM(row), LPARAM(&sub));
                }
            }
            SendMessageW(h, WM_SETREDRAW, TRUE, 0);
            InvalidateRect(h, nullptr, TRUE);
        }
        if (selChanged) {
            // Index -1 applies the change to every row; state 0 under this mask deselects and
            // unfocuses them all.
            LVITEMW clear{};
            clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            SendMessageW(h, LVM_SETITEMSTATE, WPARAM(-1), LPARAM(&clear));
            // A curSel out of range, -1 included, leaves no row selected.
            if (s.curSel >= 0 && s.curSel < int(s.items.size())) {
                LVITEMW pick{};
                pick.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                pick.state = LVIS_SELECTED | LVIS_FOCUSED;
                SendMessageW(h, LVM_SETITEMSTATE, WPARAM(s.curSel), LPARAM(&pick));
                SendMessageW(h, LVM_ENSUREVISIBLE, WPARAM(s.curSel), FALSE);
            }
        }
        if (!old || old->sortColumn != s.sortColumn || old->sortAscending != s.sortAscending)
            SetSortMark(h, s.sortColumn, s.sortAscending);
    }

    static void SetSortMark(HWND list, int column, bool ascending)
    {
        HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
        if (!header) return;
        const int n = int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
        for (int k = 0; k < n; ++k) {
            HDITEMW hi{};
            hi.mask = HDI_FORMAT;
            SendMessageW(header, HDM_GETITEMW, WPARAM(k), LPARAM(&hi));
            hi.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
            if (k == column) hi.fmt |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
            SendMessageW(header, HDM_SETITEMW, WPARAM(k), LPARAM(&hi));
        }
    }

    // The header of a table, widths from dialog units; the last column takes what is left of
    // the width (less a scroll bar), so the header has no stub at its right end.
    void SetUpTable(HWND dlg, const Ctl& ctl)
    {
        HWND h = ctl.hwnd;
        // Full-row selection, and double buffering against flicker when rows are redrawn.
        const DWORD ex = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
        SendMessageW(h, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
        const std::vector<ListColumn>& cols = ctl.tmpl.columns;
        RECT client{};
        // The client width read here is what the last column fills; it is read once, at setup.
        GetClientRect(h, &client);
        int used = 0;
        // The first column of a ListView is always left-aligned: a right-aligned one goes in
        // behind a placeholder, which then goes.
        const bool placeholder = !cols.empty() && cols[0].right;
        if (placeholder) {
            LVCOLUMNW c{};
            c.mask = LVCF_WIDTH;
            SendMessageW(h, LVM_INSERTCOLUMNW, 0, LPARAM(&c));
        }
        for (size_t k = 0; k < cols.size(); ++k) {
            RECT r{0, 0, cols[k].width, 0};
            // Column widths are dialog units, converted with the dialog's font by MapDialogRect.
            MapDialogRect(dlg, &r);
            int px = r.right;
            if (k + 1 == cols.size())
                px = std::max(px, int(client.right) - used - GetSystemMetrics(SM_CXVSCROLL));
            used += px;
            std::wstring text = Wide(cols[k].header);
            LVCOLUMNW c{};
            c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
            c.fmt = cols[k].right ? LVCFMT_RIGHT : LVCFMT_LEFT;
            c.cx = px;
            c.pszText = text.data();
            c.iSubItem = int(k);
            // The insert position skips the placeholder, while iSubItem keeps the model's column
            // index.
            SendMessageW(h, LVM_INSERTCOLUMNW, WPARAM(k + (placeholder ? 1 : 0)), LPARAM(&c));
        }
        // Deleting column 0 leaves the first real column first, with its right alignment intact.
        if (placeholder) SendMessageW(h, LVM_DELETECOLUMN, 0, 0);
    }

    // The row the user selected (-1 none), told to the dialog once per change.
    void TableSelection(Live& lv, const Ctl& ctl, int row)
    {
        const int id = ctl.tmpl.id;
        // seen.curSel is what the window last showed; comparing with it gives one event per real
        // change, whether it came from a click or from the posted recheck.
        ControlState& seen = lv.applied[id];
        if (seen.curSel == row) return;
        seen.curSel = row;
        // The model's selection is set before the event, so the handler reads the new row.
        lv.dlg->UserSetCurSel(id, row);
        lv.dlg->Dispatch(id, ControlEvent::SelChange);
    }

    // A chosen entry the closed field cuts (a described COM port) shows whole on hover.
    void AddCutTextTip(Live& lv, const Ctl& c)
    {
        // One tooltip window per dialog, created with the first drop-down list and owned by the
        // dialog window.
        if (!lv.tip)
            lv.tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                     WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, lv.hwnd, nullptr,
                                     instance, nullptr);
        if (!lv.tip) return;
        TOOLINFOW ti{};
        ti.cbSize = TTTOOLINFOW_V2_SIZE;
        // TTF_IDISHWND makes uId the combo's handle and the tool its whole window; TTF_SUBCLASS
        // lets the tip watch the combo's mouse itself. The text is asked for each time it shows,
        // so it follows the current choice.
        ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        ti.hwnd = lv.hwnd;
        ti.uId = UINT_PTR(c.hwnd);
        ti.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(lv.tip, TTM_ADDTOOLW, 0, LPARAM(&ti));
    }

    void CutTextTip(Live& lv, NMTTDISPINFOW& di)
    {
        // A static empty string, so the pointer stays valid after this returns.
        static wchar_t none[] = L"";
        di.lpszText = none; // no text, no tip
        // With TTF_IDISHWND, idFrom carries the tool's handle, here the combo.
        auto* combo = reinterpret_cast<HWND>(di.hdr.idFrom);
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (!GetComboBoxInfo(combo, &info)) return;
        const int n = GetWindowTextLengthW(combo);
        std::wstring text(size_t(n + 1), L'\0');
        text.resize(size_t(std::max(GetWindowTextW(combo, text.data(), n + 1), 0)));
        HDC dc = GetDC(combo);
        auto* font = reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0));
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        if (old) SelectObject(dc, old);
        ReleaseDC(combo, dc);
        // rcItem is the area of the chosen entry in the closed combo; text that fits there gets no
        // tip.
        if (size.cx <= info.rcItem.right - info.rcItem.left) return;
        // Kept in the Live, so the pointer handed to the tooltip stays valid after this returns.
        lv.tipText = std::move(text);
        di.lpszText = lv.tipText.data();
    }

    void Notify(Live& lv, NMHDR& nm)
    {
        // Tooltip requests are handled before the `applying` check and the id lookup: their idFrom
        // is a window handle, not a control id.
        if (nm.code == TTN_GETDISPINFOW) {
            CutTextTip(lv, reinterpret_cast<NMTTDISPINFOW&>(nm));
            return;
        }
        // Notifications raised by Apply's own writes are not fed back to the model.
        if (lv.applying) return;
        auto it = lv.byWinId.find(int(nm.idFrom));
        if (it == lv.byWinId.end()) return;
        const Ctl& ctl = lv.ctls[it->second];
        if (ctl.tmpl.kind != ControlKind::ListBox || ctl.tmpl.columns.empty()) return;
        const auto& n = reinterpret_cast<const NMLISTVIEW&>(nm);
        // A header click goes to the model, which decides the order; the arrow changes only when
        // the model's sort state comes back through ApplyTable.
        if (nm.code == LVN_COLUMNCLICK) {
            // Sorting is the dialog's; the mark comes back with its change.
            lv.dlg->ClickHeader(ctl.tmpl.id, n.iSubItem);
        } else if (nm.code == LVN_ITEMCHANGED && (n.uChanged & LVIF_STATE) &&
                   ((n.uOldState ^ n.uNewState) & LVIS_SELECTED)) {
            if (n.uNewState & LVIS_SELECTED)
                TableSelection(lv, ctl, n.iItem);
            else
                // Moving to another row first clears the old one: only a row left without a
                // successor is "no selection".
                PostMessageW(lv.hwnd, kMsgListSel, WPARAM(ctl.winId), 0);
        }
    }

    void CheckTableSelection(Live& lv, int winId)
    {
        auto it = lv.byWinId.find(winId);
        if (it == lv.byWinId.end() || !lv.ctls[it->second].hwnd) return;
        const Ctl& ctl = lv.ctls[it->second];
        // Runs from the posted message, after any selection the move brings has arrived; -1 when
        // no row is selected.
        const int row = int(SendMessageW(ctl.hwnd, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
        TableSelection(lv, ctl, row);
    }

    void DrawItem(Live& lv, const DRAWITEMSTRUCT& di)
    {
        auto it = lv.byWinId.find(int(di.CtlID));
        // Every owner-drawn control but the plot is a picture or an icon.
        if (it != lv.byWinId.end() && lv.ctls[it->second].tmpl.kind == ControlKind::Plot)
            DrawPlot(lv, lv.ctls[it->second], di);
        else
            DrawPicture(lv, di);
    }

    // The plot into a memory bitmap, then onto the screen in one go (no flicker at each
    // refresh).
    void DrawPlot(Live& lv, const Ctl& ctl, const DRAWITEMSTRUCT& di)
    {
        const int width = di.rcItem.right - di.rcItem.left;
        const int height = di.rcItem.bottom - di.rcItem.top;
        if (width <= 0 || height <= 0) return;
        // Draws from `applied`, what was last put on the window, not from the model; a plot with
        // nothing applied yet draws a default state.
        ControlState s;
        auto st = lv.applied.find(ctl.tmpl.id);
        if (st != lv.applied.end()) s = st->second;
        const int lo = std::min(s.rangeLo, s.rangeHi);
        int hi = std::max(s.rangeLo, s.rangeHi);
        // A flat range gets one unit more, so the y scale never divides by zero.
        if (hi == lo) ++hi;
        const std::vector<PlotPoint>& pts = s.points;

        HDC dc = CreateCompatibleDC(di.hDC);
        HBITMAP bmp = CreateCompatibleBitmap(di.hDC, width, height);
        HGDIOBJ oldBmp = SelectObject(dc, bmp);
        // The dialog's font, so the labels match the other controls.
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(lv.hwnd, WM_GETFONT, 0, 0));
        HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
        SetBkMode(dc, TRANSPARENT);
        const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
        SetTextColor(dc, ink);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, white);

        auto textW = [&](const std::wstring& t) {
            SIZE sz{};
            GetTextExtentPoint32W(dc, t.c_str(), int(t.size()), &sz);
            return int(sz.cx);
        };
        auto draw = [&](const std::wstring& t, RECT r, UINT flags) {
            DrawTextW(dc, t.c_str(), int(t.size()), &r, flags | DT_SINGLELINE | DT_NOPREFIX);
        };
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        const int fh = tm.tmHeight;

        // Room for the caption above, the y labels on the left, the time labels below and
        // half a time label on the right, so no text is cut at the edges.
        const int yLabelW = std::max(textW(std::to_wstring(lo)), textW(std::to_wstring(hi)));
        // Example: a 400 by 200 control, font height 16, y labels 12 wide and "00:00" 30 wide give
        // the area from (20, 20) to (381, 178).
        const RECT area{yLabelW + 8, fh + 4, width - textW(L"00:00") / 2 - 4, height - fh - 6};
        draw(Wide(s.text), RECT{0, 0, width, fh}, DT_LEFT | DT_VCENTER);
        // Too small a plot area still gets the white background and the caption, but no axes or
        // data.
        if (area.right - area.left >= 10 && area.bottom - area.top >= 10) {
            double x0 = 0, x1 = 10;
            if (!pts.empty()) {
                x0 = pts.front().x;
                x1 = std::max(pts.back().x, x0 + 10); // ten seconds at least: a first step shows
            }
            // Maps x0 to area.left and x1 to area.right - 1.
            const auto px = [&](double x) {
                return int(std::lround(area.left + (x - x0) / (x1 - x0) * (area.right - area.left - 1)));
            };
            // Maps lo to the bottom row of the area and hi to its top row.
            const auto py = [&](double y) {
                return int(std::lround(area.bottom - 1 -
                                       (y - lo) / double(hi - lo) * (area.bottom - area.top - 1)));
            };

            // Where the modem was lost: from a gap point to the next point (or the end).
            HBRUSH band = CreateSolidBrush(RGB(0xf6, 0xd5, 0xd5));
            for (size_t i = 0; i < pts.size(); ++i) {
                if (!pts[i].gap) continue;
                // A gap's band runs to the next point's time, or to the end of the axis for the
                // last point.
                const double until = i + 1 < pts.size() ? pts[i + 1].x : x1;
                // At least two pixels wide, so a short gap stays visible.
                RECT b{px(pts[i].x), area.top, std::max(px(until), px(pts[i].x) + 2), area.bottom};
                FillRect(dc, &b, band);
                // The word goes in only where the band is wide enough for it.
                if (b.right - b.left > textW(L"lost") + 4) {
                    SetTextColor(dc, RGB(0xa0, 0x30, 0x30));
                    draw(L"lost", RECT{b.left, b.top + 2, b.right, b.top + 2 + fh}, DT_CENTER | DT_TOP);
                    SetTextColor(dc, ink);
                }
            }
            DeleteObject(band);

            // Level grid and labels.
            HPEN grid = CreatePen(PS_SOLID, 1, RGB(0xe4, 0xe4, 0xe4));
            HPEN inkPen = CreatePen(PS_SOLID, 1, ink);
            HGDIOBJ oldPen = SelectObject(dc, grid);
            // One label per whole level from lo to hi; only the inner levels get a grid line, the
            // outer ones lie on the frame.
            for (int v = lo; v <= hi; ++v) {
                const int y = py(v);
                if (v != lo && v != hi) {
                    MoveToEx(dc, area.left + 1, y, nullptr);
                    LineTo(dc, area.right - 1, y);
                }
                draw(std::to_wstring(v), RECT{0, y - fh / 2, yLabelW + 4, y - fh / 2 + fh},
                     DT_RIGHT | DT_VCENTER);
            }

            // Time ticks: the smallest round step that leaves room for every label.
            static const int kSteps[] = {5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};
            // The label width is taken from the text of the whole span, the longest a tick label
            // can be, plus 12 pixels between labels.
            const int labelW = textW(ElapsedText(x1 - x0)) + 12;
            const int maxTicks = std::max(1, int(area.right - area.left) / labelW);
            // If no step fits, the largest one is used.
            int step = kSteps[std::size(kSteps) - 1];
            for (int st2 : kSteps) {
                // Example: a 400-second span with room for 8 labels: 30 would need 13.3 ticks, 60
                // needs 6.7, which fits, so the ticks come every minute.
                if ((x1 - x0) / st2 <= maxTicks) {
                    step = st2;
                    break;
                }
            }
            SelectObject(dc, inkPen);
            // Tick labels count from the first point, not the clock; the small epsilon lets a tick
            // land exactly on the end despite rounding.
            for (double t = 0; t <= x1 - x0 + 1e-9; t += step) {
                const int x = px(x0 + t);
                MoveToEx(dc, x, area.bottom, nullptr);
                LineTo(dc, x, area.bottom + 3);
                const std::wstring text = ElapsedText(t);
                const int w = textW(text);
                draw(text, RECT{x - w / 2 - 1, area.bottom + 4, x + w / 2 + 2, area.bottom + 4 + fh},
                     DT_CENTER | DT_TOP);
            }

            // The frame.
            HPEN framePen = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
            SelectObject(dc, framePen);
            // The null brush makes the rectangle draw only its border.
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, area.left, area.top, area.right, area.bottom);

            if (pts.empty()) {
                SetTextColor(dc, RGB(0x80, 0x80, 0x80));
                draw(L"no samples yet", area, DT_CENTER | DT_VCENTER);
            } else {
                // Levels are steps: a change is a vertical edge, not a slope. A level seen
                // once (a line needs two points) and the level now are dots.
                const COLORREF lineColor = RGB(0x1f, 0x5f, 0xb0);
                HPEN linePen = CreatePen(PS_SOLID, 2, lineColor);
                HBRUSH dotBrush = CreateSolidBrush(lineColor);
                SelectObject(dc, linePen);
                SelectObject(dc, dotBrush);
                std::vector<POINT> run, dots;
                auto flush = [&] {
                    // A run of a single point draws no line; lone points get their dot instead.
                    if (run.size() > 1) Polyline(dc, run.data(), int(run.size()));
                    run.clear();
                };
                // A gap point ends the current run and draws nothing itself.
                for (size_t i = 0; i < pts.size(); ++i) {
                    if (pts[i].gap) {
                        flush();
                        continue;
                    }
                    // Values are clamped into lo..hi, so an outlier sits on the frame instead of
                    // leaving the area.
                    const POINT at{px(pts[i].x), py(std::clamp(pts[i].y, double(lo), double(hi)))};
                    // Each point after the first adds a corner at its x and the previous y, then
                    // itself. Example: (0, 1) then (5, 3) give (0, 1), (5, 1), (5, 3). A point
                    // starting a run is a dot when it is the last point or precedes a gap; the
                    // last point of a longer run is one too.
                    if (run.empty()) {
                        if (i + 1 == pts.size() || pts[i + 1].gap) dots.push_back(at);
                    } else {
                        run.push_back(POINT{at.x, run.back().y});
                        if (i + 1 == pts.size()) dots.push_back(at);
                    }
                    run.push_back(at);
                }
                flush();
                HPEN dotPen = CreatePen(PS_SOLID, 1, lineColor);
                SelectObject(dc, dotPen);
                // Dots are 7 pixels across, centred on the point.
                for (const POINT& p : dots) Ellipse(dc, p.x - 3, p.y - 3, p.x + 4, p.y + 4);
                // inkPen is selected back before the plot's pens and brush are deleted, since GDI
                // objects still selected into a DC must not be deleted.
                SelectObject(dc, inkPen);
                DeleteObject(dotPen);
                DeleteObject(linePen);
                DeleteObject(dotBrush);
            }
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            DeleteObject(framePen);
            DeleteObject(grid);
            DeleteObject(inkPen);
        }
        // The finished picture goes to the screen in one copy.
        BitBlt(di.hDC, di.rcItem.left, di.rcItem.top, width, height, dc, 0, 0, SRCCOPY);
        // The original font and bitmap are selected back before the bitmap and DC are deleted.
        if (oldFont) SelectObject(dc, oldFont);
        SelectObject(dc, oldBmp);
        DeleteObject(bmp);
        DeleteDC(dc);
    }

    // GUI thread. The window of a modeless dialog went (taken down by us or with its owner):
    // nothing is posted to it or drawn for it any more.
    void Forget(Live& lv)
    {
        {
            // The entry is removed only if it still points at this Live, so a newer run of the
            // same dialog keeps its own; the broker is told under the same lock.
            std::lock_guard<std::mutex> lock(mu);
            auto it = live.find(lv.dlg);
            if (it != live.end() && it->second == &lv) live.erase(it);
            boxes.DropOrphans(false);
        }
        // backendData is reset only if it still points here.
        if (lv.dlg->backendData == &lv) lv.dlg->backendData = nullptr;
        lv.hwnd = nullptr;
        // Cleared handles make later applies do nothing, since Apply returns on a null handle.
        for (Ctl& c : lv.ctls) c.hwnd = nullptr;
    }

    // GUI thread. Takes down dlg's modeless window.
    void DropModeless(const Dialog* dlg)
    {
        auto it = modeless.find(dlg);
        if (it == modeless.end()) return;
        // Moved out of the map first; the Live stays alive in this function while DestroyWindow's
        // WM_DESTROY forgets it, and the Forget below then finds only the handles to clear.
        std::unique_ptr<Live> lv = std::move(it->second);
        modeless.erase(it);
        if (HWND h = lv->hwnd) {
            // The tick is stopped before the window goes, so no OnTimer follows.
            KillTimer(h, kModelessTimer);
            DestroyWindow(h); // WM_DESTROY forgets it
        }
        Forget(*lv);
    }

    // GUI thread. Modeless windows owned by `owner` go before it does.
    void DropModelessOwnedBy(HWND owner)
    {
        // Collected first, since DropModeless erases from the map being walked.
        std::vector<const Dialog*> owned;
        for (auto& [dlg, lv] : modeless)
            if (lv->hwnd && GetWindow(lv->hwnd, GW_OWNER) == owner) owned.push_back(dlg);
        for (const Dialog* dlg : owned) DropModeless(dlg);
    }

    // Keys for windows the running modal loop does not know: the shortcuts of a window's
    // system-menu entries, and the dialog keys (Tab, Enter, Escape) of modeless dialogs.
    bool FilterKey(MSG& m)
    {
        // Only key messages, and none while our own IsDialogMessageW runs, since that call can
        // pass the message through this hook again.
        if (m.message < WM_KEYFIRST || m.message > WM_KEYLAST || filtering) return false;
        HWND root = GetAncestor(m.hwnd, GA_ROOT);
        if (!root) return false;
        // Shortcuts fire on key-down in any window whose root is a listed dialog, with the
        // modifier state as of this message.
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            Dialog* dlg = nullptr;
            {
                std::lock_guard<std::mutex> lock(mu);
                for (auto& [model, lv] : live)
                    if (lv->hwnd == root) dlg = lv->dlg;
            }
            if (dlg) {
                const bool ctrl = GetKeyState(VK_CONTROL) & 0x8000;
                const bool shift = GetKeyState(VK_SHIFT) & 0x8000;
                const bool alt = GetKeyState(VK_MENU) & 0x8000;
                for (const SystemMenuItem& item : dlg->Template().systemMenuItems) {
                    const Shortcut k = ParseShortcut(item.shortcut);
                    // Modifiers must match exactly: Ctrl+D does not fire on Ctrl+Shift+D.
                    if (k.key && k.key == UINT(m.wParam) && k.ctrl == ctrl && k.shift == shift &&
                        k.alt == alt) {
                        dlg->SystemCommand(item.id);
                        return true;
                    }
                }
            }
        }
        // The modal loop underneath does not know modeless windows, so their Tab, Enter and Escape
        // go through IsDialogMessageW here; true tells the hook the message was used.
        for (auto& [model, lv] : modeless) {
            if (lv->hwnd != root) continue;
            filtering = true;
            const bool used = IsDialogMessageW(root, &m);
            filtering = false;
            return used;
        }
        return false;
    }

    static Impl*& HookOwner()
    {
        // The Impl the thread's filter hook serves: set by the constructor and cleared by the
        // destructor of that same Impl.
        static Impl* owner = nullptr;
        return owner;
    }

    static LRESULT CALLBACK FilterProc(int code, WPARAM wp, LPARAM lp)
    {
        Impl* d = HookOwner();
        // A negative code is passed on untouched; returning TRUE keeps the message from reaching
        // the window.
        if (code >= 0 && d && d->OnGuiThread() && d->FilterKey(*reinterpret_cast<MSG*>(lp)))
            return TRUE;
        return CallNextHookEx(nullptr, code, wp, lp);
    }

    // A system-menu entry of the template (the system keeps the low four bits of the id).
    static int SystemItem(const Dialog& dlg, WPARAM wp)
    {
        // Example: an entry with id 0x1230 matches 0x1230 and also 0x1233. A return of 0 means no
        // match, so an entry with id 0 is never reported.
        for (const SystemMenuItem& item : dlg.Template().systemMenuItems)
            if (UINT(item.id) == UINT(wp) || (UINT(item.id) & 0xFFF0) == (UINT(wp) & 0xFFF0))
                return item.id;
        return 0;
    }

    void ApplyControl(Live& lv, int id)
    {
        // Applies one id's model state as a difference; ids without a window here, ids the model
        // lacks and repeated ids are skipped.
        auto it = lv.byModelId.find(id);
        if (it == lv.byModelId.end() || !lv.dlg->HasControl(id)) return;
        Ctl& ctl = lv.ctls[it->second];
        if (ctl.repeated) return;
        // A copy, so the state applied and the one recorded below are the same even if the model
        // changes meanwhile.
        const ControlState s = lv.dlg->State(id);
        auto old = lv.applied.find(id);
        Apply(lv, ctl, s, old == lv.applied.end() ? nullptr : &old->second);
        // Recorded after Apply; paint and colour handlers that run later read this new state.
        lv.applied[id] = s;
    }

    void FlushNow(Live& lv)
    {
        std::set<int> ids;
        {
            std::lock_guard<std::mutex> lock(mu);
            // Swapping the set out and clearing flushQueued under the lock lets ControlChanged
            // post a new flush for changes made while these are applied; ids run in ascending
            // order.
            ids.swap(lv.pending);
            lv.flushQueued = false;
        }
        for (int id : ids) ApplyControl(lv, id);
    }

    void InitDialog(Live& lv, HWND hwnd)
    {
        // Runs inside WM_INITDIALOG, before the window shows. Each handle is looked up once; a
        // control the system did not create stays null and is skipped from then on.
        lv.hwnd = hwnd;
        for (Ctl& c : lv.ctls) c.hwnd = GetDlgItem(hwnd, c.winId);
        // Columns are set up before the first apply, since rows can only go into a list that has
        // its columns.
        for (const Ctl& c : lv.ctls)
            if (c.hwnd && c.tmpl.kind == ControlKind::ListBox && !c.tmpl.columns.empty())
                SetUpTable(hwnd, c);
        for (const Ctl& c : lv.ctls)
            if (c.hwnd && c.tmpl.kind == ControlKind::ComboList) AddCutTextTip(lv, c);
        const DialogTemplate& t = lv.dlg->Template();
        if (!t.systemMenuItems.empty()) {
            if (HMENU menu = GetSystemMenu(hwnd, FALSE)) {
                // A separator, then the template's entries after the system's own.
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                for (const SystemMenuItem& item : t.systemMenuItems)
                    AppendMenuW(menu, MF_STRING, UINT_PTR(item.id), ShortcutLabel(item).c_str());
            }
        }
        if (t.iconId) {
            HICON big = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(t.iconId),
                                                      IMAGE_ICON, 32, 32, 0));
            HICON small = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(t.iconId),
                                                        IMAGE_ICON, 16, 16, 0));
            if (big) SendMessageW(hwnd, WM_SETICON, ICON_BIG, LPARAM(big));
            if (small) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, LPARAM(small));
        }
        {
            std::lock_guard<std::mutex> lock(mu);
            // Listed in `live` only now: from here other threads post to this window, and changes
            // reported before this are covered by the full apply below.
            live[lv.dlg] = &lv;
            auto it = shownHooks.find(t.id);
            if (it != shownHooks.end() && !it->second.empty()) {
                // One hook per window, the oldest waiting for this template.
                lv.shownHook = std::move(it->second.front());
                it->second.pop_front();
            }
        }
        // Every model id of the window gets its state, as from nothing.
        for (auto& [id, index] : lv.byModelId) {
            (void)index;
            ApplyControl(lv, id);
        }
        // OnInitDialog runs after the first apply; the changes it makes wait as pending ids, and
        // FlushNow applies them before the window first shows.
        lv.dlg->OnInitDialog();
        FlushNow(lv);
        // A dialog ended during its own init closes at once; a modal run ends with the model's
        // result. The shown hook is posted, so it runs only once the window is up.
        if (lv.dlg->Ended()) {
            if (!lv.modeless) EndDialog(hwnd, lv.dlg->Result()); // ShowModeless drops its own
        } else if (lv.shownHook)
            PostMessageW(hwnd, kMsgShown, 0, 0);
    }



    void Command(Live& lv, int winId, int code, HWND from)
    {
        // Commands raised by Apply's own writes are not fed back to the model.
        if (lv.applying) return;
        Dialog& dlg = *lv.dlg;
        auto it = lv.byWinId.find(winId);
        // Reached for ids no control carries, or a command with no sending window: IDOK from Enter
        // and IDCANCEL from Escape become key presses on the model.
        if (it == lv.byWinId.end() || !from) {
            // Enter and Escape from the dialog manager.
            if (winId == IDOK) dlg.PressEnter();
            if (winId == IDCANCEL) dlg.PressEscape();
            return;
        }
        Ctl& ctl = lv.ctls[it->second];
        const int id = ctl.tmpl.id;
        // The seen state is updated with what the user did, so the next Apply finds no difference
        // and writes nothing back.
        ControlState& seen = lv.applied[id];
        switch (ctl.tmpl.kind) {
        case ControlKind::Button:
            if (code == BN_CLICKED) dlg.Dispatch(id, ControlEvent::Clicked);
            break;
        case ControlKind::CheckBox:
            if (code == BN_CLICKED) {
                // The toggle starts from the state last applied or read, not from the window.
                const bool checked = !seen.checked;
                seen.checked = checked;
                SendMessageW(from, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
                dlg.UserSetCheck(id, checked);
                dlg.Dispatch(id, ControlEvent::Clicked);
            }
            break;
        case ControlKind::Label:
        case ControlKind::Picture:
        case ControlKind::Icon:
            if (code == STN_CLICKED && (ctl.tmpl.styles & kNotify))
                dlg.Dispatch(id, ControlEvent::Clicked);
            break;
        case ControlKind::Edit:
            if (code == EN_CHANGE) {
                // Each keystroke's change goes to the model; seen.text is set first, so a later
                // Apply does not write the same text back.
                const std::string text = WindowText(from);
                seen.text = text;
                dlg.UserSetText(id, text);
                dlg.Dispatch(id, ControlEvent::EditChange);
            }
            break;
        case ControlKind::ComboList:
        case ControlKind::ComboEdit:
            if (code == CBN_SELCHANGE) {
                const int index = int(SendMessageW(from, CB_GETCURSEL, 0, 0));
                seen.curSel = index;
                dlg.UserSetCurSel(id, index);
                // For the editable combo the chosen entry's text is read from the list, since the
                // edit field still shows the old text when CBN_SELCHANGE arrives.
                if (ctl.tmpl.kind == ControlKind::ComboEdit && index >= 0) {
                    const int len = int(SendMessageW(from, CB_GETLBTEXTLEN, WPARAM(index), 0));
                    // One extra character for the terminator CB_GETLBTEXT writes; the string is
                    // cut back after.
                    std::wstring w(size_t(std::max(len, 0) + 1), L'\0');
                    SendMessageW(from, CB_GETLBTEXT, WPARAM(index), LPARAM(w.data()));
                    w.resize(size_t(std::max(len, 0)));
                    seen.text = Utf8(w);
                    dlg.UserSetText(id, seen.text);
                }
                dlg.Dispatch(id, ControlEvent::SelChange);
            } else if (code == CBN_EDITCHANGE) {
                const std::string text = WindowText(from);
                seen.text = text;
                dlg.UserSetText(id, text);
                // Typed text is no item of the list: nothing stays selected.
                seen.curSel = -1;
                dlg.UserSetCurSel(id, -1);
                dlg.Dispatch(id, ControlEvent::EditChange);
            }
            break;
        case ControlKind::ListBox:
            if (code == LBN_SELCHANGE) {
                const int index = int(SendMessageW(from, LB_GETCURSEL, 0, 0));
                seen.curSel = index;
                dlg.UserSetCurSel(id, index);
                dlg.Dispatch(id, ControlEvent::SelChange);
            }
            break;
        default:
            break;
        }
    }

    void DrawPicture(Live& lv, const DRAWITEMSTRUCT& di)
    {
        auto it = lv.byWinId.find(int(di.CtlID));
        // The background is painted white first, so an unknown id or a missing bitmap leaves a
        // blank control.
        FillRect(di.hDC, &di.rcItem, white);
        if (it == lv.byWinId.end()) return;
        HBITMAP bmp = Bitmap(lv.ctls[it->second].tmpl.resourceId);
        if (!bmp) return;
        BITMAP bm{};
        GetObjectW(bmp, sizeof bm, &bm);
        const int cw = di.rcItem.right - di.rcItem.left, ch = di.rcItem.bottom - di.rcItem.top;
        if (bm.bmWidth <= 0 || bm.bmHeight <= 0 || cw <= 0 || ch <= 0) return;
        // Fitted, keeping its proportions, centred in the control.
        int w = cw, h = MulDiv(cw, bm.bmHeight, bm.bmWidth);
        if (h > ch) {
            h = ch;
            w = MulDiv(ch, bm.bmWidth, bm.bmHeight);
        }
        const int x = di.rcItem.left + (cw - w) / 2, y = di.rcItem.top + (ch - h) / 2;
        HBITMAP scaled = Scaled(lv.ctls[it->second].tmpl.resourceId, bmp, w, h);
        HDC mem = CreateCompatibleDC(di.hDC);
        // The resampled copy is copied as is; without one the original is stretched with
        // halftoning.
        HGDIOBJ old = SelectObject(mem, scaled ? scaled : bmp);
        if (scaled) {
            BitBlt(di.hDC, x, y, w, h, mem, 0, 0, SRCCOPY);
        } else {
            SetStretchBltMode(di.hDC, HALFTONE);
            // Halftone stretching needs the brush origin reset after the mode is set.
            SetBrushOrgEx(di.hDC, 0, 0, nullptr);
            StretchBlt(di.hDC, x, y, w, h, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
        }
        SelectObject(mem, old);
        DeleteDC(mem);
    }

    // The artwork at a control's size, each pixel the average of the ones it covers: the
    // system's stretch picks pixels and leaves the edges jagged.
    HBITMAP Scaled(int resourceId, HBITMAP source, int w, int h)
    {
        // Results are cached per resource and size, a failed attempt as null.
        const auto key = std::make_tuple(resourceId, w, h);
        auto it = scaled.find(key);
        if (it != scaled.end()) return it->second;
        HBITMAP out = nullptr;
        DIBSECTION ds{};
        // Only 24-bit DIB sections with readable pixels are resampled; anything else gives null.
        if (GetObjectW(source, sizeof ds, &ds) == sizeof ds && ds.dsBm.bmBitsPixel == 24 &&
            ds.dsBm.bmBits && w > 0 && h > 0) {
            // A negative height marks a top-down bitmap; the row count is its absolute value.
            const int sw = ds.dsBm.bmWidth, sh = std::abs(ds.dsBm.bmHeight);
            const int sstride = ds.dsBm.bmWidthBytes;
            const auto* src = static_cast<const uint8_t*>(ds.dsBm.bmBits);
            BITMAPINFO bi{};
            bi.bmiHeader.biSize = sizeof bi.bmiHeader;
            bi.bmiHeader.biWidth = w;
            bi.bmiHeader.biHeight = ds.dsBm.bmHeight > 0 ? h : -h; // same row order as the source
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 24;
            void* bits = nullptr;
            out = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (out && bits) {
                // DIB rows are padded to 4 bytes: width 5 gives 15 bytes, a stride of 16.
                const int dstride = (w * 3 + 3) & ~3;
                auto* dst = static_cast<uint8_t*>(bits);
                for (int ty = 0; ty < h; ++ty) {
                    // Box filter: target row ty averages source rows y0 up to y1, at least one row
                    // when enlarging. Example: 100 rows down to 40, row 3 averages source rows 7
                    // to 9.
                    const int y0 = ty * sh / h, y1 = std::max(y0 + 1, (ty + 1) * sh / h);
                    for (int tx = 0; tx < w; ++tx) {
                        const int x0 = tx * sw / w, x1 = std::max(x0 + 1, (tx + 1) * sw / w);
                        unsigned sum[3] = {0, 0, 0}, n = 0;
                        for (int sy = y0; sy < y1 && sy < sh; ++sy)
                            for (int sx = x0; sx < x1 && sx < sw; ++sx, ++n)
                                for (int c = 0; c < 3; ++c) sum[c] += src[sy * sstride + sx * 3 + c];
                        for (int c = 0; c < 3; ++c)
                            dst[ty * dstride + tx * 3 + c] = uint8_t(n ? sum[c] / n : 255);
                    }
                }
                GdiFlush();
            }
        }
        scaled[key] = out;
        return out;
    }

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        // The Live arrives in WM_INITDIALOG's lParam and is kept in DWLP_USER; messages before it,
        // or after WM_DESTROY clears it for a modeless window, get the default handling.
        Live* lv = msg == WM_INITDIALOG
                       ? reinterpret_cast<Live*>(lp)
                       : reinterpret_cast<Live*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        if (!lv) return FALSE;
        Impl* d = lv->d;
        switch (msg) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(hwnd, DWLP_USER, LONG_PTR(lv));
            d->InitDialog(*lv, hwnd);
            return TRUE;
        case kMsgFlush:
            d->FlushNow(*lv);
            return TRUE;
        case kMsgEnd:
            if (lv->modeless) {
                // Closed: the window waits, hidden, for its owner to let it go.
                HWND owner = GetWindow(hwnd, GW_OWNER);
                ShowWindow(hwnd, SW_HIDE);
                if (owner && IsWindowEnabled(owner)) SetActiveWindow(owner);
                return TRUE;
            }
            // A modal window first drops the modeless windows it owns, then ends its run with the
            // result.
            d->DropModelessOwnedBy(hwnd);
            EndDialog(hwnd, INT_PTR(wp));
            return TRUE;
        case kMsgListSel:
            d->CheckTableSelection(*lv, int(wp));
            return TRUE;
        case WM_NOTIFY:
            d->Notify(*lv, *reinterpret_cast<NMHDR*>(lp));
            // FALSE: no result is returned to the sender of the notification.
            return FALSE;
        case WM_TIMER:
            if (wp == kModelessTimer && lv->modeless) {
                if (!lv->dlg->Ended()) { // closed: its window waits, hidden, for its owner
                    lv->dlg->OnTimer();
                    d->FlushNow(*lv);
                }
                return TRUE;
            }
            return FALSE;
        case WM_SYSCOMMAND:
            // System commands that are not template entries go on to the default handling, so
            // moving and closing still work.
            if (const int id = SystemItem(*lv->dlg, wp)) {
                lv->dlg->SystemCommand(id);
                SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY:
            // Only modeless windows are forgotten here; a modal run is unlisted by RunModal after
            // its loop returns.
            if (lv->modeless) {
                d->Forget(*lv);
                SetWindowLongPtrW(hwnd, DWLP_USER, 0);
            }
            return FALSE;
        case kMsgShown:
            if (lv->shownHook) {
                // Moved out and cleared before the call, so the hook runs once even if it enters a
                // message loop itself.
                auto hook = std::move(lv->shownHook);
                lv->shownHook = nullptr;
                hook(*lv->dlg);
            }
            return TRUE;
        case kMsgRepaint:
            RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            return TRUE;
        case WM_COMMAND:
            d->Command(*lv, LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
            return TRUE;
        case WM_CLOSE:
            // The window goes away only when the model ends the dialog.
            lv->dlg->PressEscape();
            return TRUE;
        case WM_DRAWITEM:
            d->DrawItem(*lv, *reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_SETCURSOR:
            // While the wait cursor is shown, every window of the dialog keeps it.
            if (d->cursor.Shown()) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, TRUE);
                return TRUE;
            }
            return FALSE;
        case WM_CTLCOLORDLG:
            return INT_PTR(d->white);
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            HDC dc = reinterpret_cast<HDC>(wp);
            SetBkColor(dc, RGB(255, 255, 255));
            // Text colour only for a non-repeated control with a colour in `applied`; the white
            // brush is the background either way.
            const int winId = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
            auto it = lv->byWinId.find(winId);
            if (it != lv->byWinId.end()) {
                auto st = lv->applied.find(lv->ctls[it->second].tmpl.id);
                if (st != lv->applied.end() && st->second.hasColor && !lv->ctls[it->second].repeated)
                    SetTextColor(dc, RGB(st->second.color.r, st->second.color.g, st->second.color.b));
            }
            return INT_PTR(d->white);
        }
        default:
            return FALSE;
        }
    }
};

Win32Backend::Win32Backend() : d_(std::make_unique<Impl>())
{
    // Registers the progress, standard and ListView classes before any template names them.
    INITCOMMONCONTROLSEX icc{sizeof icc,
                             ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    // The hook serves only this thread's message loops; its owner is set before installing it.
    Impl::HookOwner() = d_.get();
    d_->filter = SetWindowsHookExW(WH_MSGFILTER, Impl::FilterProc, nullptr, GetCurrentThreadId());
    WNDCLASSW wc{};
    wc.lpfnWndProc = Impl::TaskProc;
    wc.hInstance = d_->instance;
    wc.lpszClassName = L"TelvarionPCTasks";
    RegisterClassW(&wc);
    // A message-only window: never shown, it exists to receive the posted task messages and
    // After's timers.
    d_->taskWindow = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, d_->instance, nullptr);
    // Set after creation; messages during creation go to DefWindowProcW.
    SetWindowLongPtrW(d_->taskWindow, GWLP_USERDATA, LONG_PTR(d_.get()));
}

Win32Backend::~Win32Backend()
{
    {
        // The box broker is closed under mu before anything else is taken down.
        std::lock_guard<std::mutex> lock(d_->mu);
        d_->boxes.Close();
    }
    while (!d_->modeless.empty()) d_->DropModeless(d_->modeless.begin()->first);
    if (d_->filter) UnhookWindowsHookEx(d_->filter);
    if (Impl::HookOwner() == d_.get()) Impl::HookOwner() = nullptr;
    if (d_->taskWindow) DestroyWindow(d_->taskWindow);
    for (auto& [id, bmp] : d_->bitmaps)
        if (bmp) DeleteObject(bmp);
    for (auto& [key, bmp] : d_->scaled)
        if (bmp) DeleteObject(bmp);
    DeleteObject(d_->white);
}

int Win32Backend::RunModal(Dialog& dlg)
{
    // Modal runs are refused off the GUI thread, with IDCANCEL.
    if (!d_->OnGuiThread()) {
        std::fprintf(stderr, "dialog %d: modal runs belong to the GUI thread\n", dlg.Template().id);
        return IDCANCEL;
    }
    // A second run of a dialog already on screen is refused.
    if (d_->WindowOf(&dlg)) {
        std::fprintf(stderr, "dialog %d is already running\n", dlg.Template().id);
        return IDCANCEL;
    }
    // The Live lives on this stack frame for the whole run, and the template words until the call
    // returns.
    Impl::Live lv;
    lv.d = d_.get();
    lv.dlg = &dlg;
    const std::vector<WORD> words = d_->BuildTemplate(lv);
    HWND parent = d_->WindowOf(dlg.Parent());
    // The owner is the window of the model's parent when that is on screen, else the active
    // window.
    if (!parent) parent = GetActiveWindow();
    dlg.backendData = &lv;
    // Blocks in its own message loop until EndDialog; posted tasks and timers keep running through
    // it.
    DialogBoxIndirectParamW(d_->instance, reinterpret_cast<const DLGTEMPLATE*>(words.data()),
                            parent, Impl::DialogProc, LPARAM(&lv));
    {
        std::lock_guard<std::mutex> lock(d_->mu);
        // Unlisted under the lock, so no other thread posts to the window once it is gone.
        d_->live.erase(&dlg);
        d_->boxes.DropOrphans(false);
    }
    dlg.backendData = nullptr;
    // A dialog that never ended, as when its window could not be created, reads as IDCANCEL.
    return dlg.Ended() ? dlg.Result() : IDCANCEL;
}

void Win32Backend::ControlChanged(Dialog& dlg, int id)
{
    // Callable from any thread. Changes coalesce into one pending set and one posted flush per
    // window. Example: ten changes to id 3 before the flush give one apply of id 3's latest state.
    std::lock_guard<std::mutex> lock(d_->mu);
    auto it = d_->live.find(&dlg);
    if (it == d_->live.end()) return; // not on screen: its window starts from the model
    Impl::Live& lv = *it->second;
    lv.pending.insert(id);
    if (lv.flushQueued) return;
    lv.flushQueued = true;
    // Posted under the lock: the window cannot go in between.
    PostMessageW(lv.hwnd, kMsgFlush, 0, 0);
}

void Win32Backend::DialogEnded(Dialog& dlg, int result)
{
    std::lock_guard<std::mutex> lock(d_->mu);
    auto it = d_->live.find(&dlg);
    if (it == d_->live.end()) return;
    // Ending is posted, not done here: the window closes from its own message loop, after flushes
    // already in its queue.
    PostMessageW(it->second->hwnd, kMsgEnd, WPARAM(result), 0);
}

void Win32Backend::Repaint(Dialog& dlg)
{
    std::lock_guard<std::mutex> lock(d_->mu);
    auto it = d_->live.find(&dlg);
    if (it == d_->live.end()) return;
    // Posted like the flush, so the redraw happens on the GUI thread.
    PostMessageW(it->second->hwnd, kMsgRepaint, 0, 0);
}

int Win32Backend::MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                             int buttons)
{
    // On the GUI thread the box shows at once; from elsewhere the broker hands it over through the
    // task queue and ShowBox.
    if (d_->OnGuiThread()) return d_->ShowBox(owner, text, caption, buttons);
    Impl* d = d_.get();
    return d_->boxes.Ask(
        owner, text, caption, buttons, [d](std::function<void()> fn) { d->Post(std::move(fn)); },
        [d](Dialog* o, const std::string& t, const std::string& c, int b) {
            return d->ShowBox(o, t, c, b);
        });
}

void Win32Backend::DismissThreadBoxes(bool on)
{
    d_->boxes.Dismiss(on);
}

void Win32Backend::SetWaitCursor(bool on)
{
    Impl* d = d_.get();
    // Captures on by value, so the posted call applies the state asked for at this moment.
    auto apply = [d, on] { d->cursor.Ask(on); };
    if (d_->OnGuiThread())
        apply();
    else
        d_->Post(apply);
}

bool Win32Backend::IsShiftDown()
{
    // On the GUI thread the state as of the message being handled (the click), elsewhere now.
    if (d_->OnGuiThread()) return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
}

void Win32Backend::WhenShown(int templateId, std::function<void(Dialog&)> fn)
{
    std::lock_guard<std::mutex> lock(d_->mu);
    // The hook runs once, for the next window of that template, after that window is shown.
    d_->shownHooks[templateId].push_back(std::move(fn));
}

void Win32Backend::After(int delayMs, std::function<void()> fn)
{
    // Uses timers and nextTimer without the lock: both are GUI-thread state, so this belongs to
    // the GUI thread.
    const UINT_PTR id = d_->nextTimer++;
    d_->timers[id] = std::move(fn);
    // At least 1 ms; the timer fires from any message loop on the thread, modal ones included.
    SetTimer(d_->taskWindow, id, UINT(std::max(delayMs, 1)), nullptr);
}

void Win32Backend::ShowModeless(Dialog& dlg, int timerMs)
{
    if (!d_->OnGuiThread()) {
        std::fprintf(stderr, "dialog %d: windows belong to the GUI thread\n", dlg.Template().id);
        return;
    }
    // A window still listed is shown and raised again, even one hidden after its dialog ended.
    if (HWND shown = d_->WindowOf(&dlg)) {
        ShowWindow(shown, SW_SHOW);
        SetWindowPos(shown, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetActiveWindow(shown);
        return;
    }
    d_->DropModeless(&dlg); // one closed with its owner
    auto owned = std::make_unique<Impl::Live>();
    Impl::Live* lv = owned.get();
    lv->d = d_.get();
    lv->dlg = &dlg;
    lv->modeless = true;
    const std::vector<WORD> words = d_->BuildTemplate(*lv);
    HWND owner = d_->WindowOf(dlg.Parent());
    if (!owner) owner = GetActiveWindow();
    // Stored before creation, so the DropModeless below can take it down if creation fails.
    d_->modeless[&dlg] = std::move(owned);
    dlg.backendData = lv;
    HWND h = CreateDialogIndirectParamW(d_->instance, reinterpret_cast<const DLGTEMPLATE*>(words.data()),
                                        owner, Impl::DialogProc, LPARAM(lv));
    // A failed creation, or a dialog ended during its own init, is dropped at once.
    if (!h || dlg.Ended()) {
        d_->DropModeless(&dlg);
        return;
    }
    // No timer for a timerMs of zero or less.
    if (timerMs > 0) SetTimer(h, kModelessTimer, UINT(timerMs), nullptr);
    ShowWindow(h, SW_SHOW);
}

void Win32Backend::CloseModeless(Dialog& dlg)
{
    // Called off the GUI thread, nothing happens.
    if (d_->OnGuiThread()) d_->DropModeless(&dlg);
}

std::string Win32Backend::AskSaveFileName(Dialog* owner, const std::string& title,
                                          const std::string& suggested)
{
    // Off the GUI thread no prompt is shown: empty string.
    if (!d_->OnGuiThread()) return {};
    // Loaded when first asked for: the build links no common-dialog library.
    using SaveFn = BOOL(WINAPI*)(LPOPENFILENAMEW);
    // Loaded once per process and kept for later prompts.
    static HMODULE lib = LoadLibraryW(L"comdlg32.dll");
    auto save = lib ? reinterpret_cast<SaveFn>(reinterpret_cast<void*>(
                          GetProcAddress(lib, "GetSaveFileNameW")))
                    : nullptr;
    if (!save) return {};
    // The suggested name is copied in, cut to leave room for the terminator.
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring start = Wide(suggested);
    std::copy_n(start.begin(), std::min(start.size(), file.size() - 1), file.begin());
    const std::wstring caption = Wide(title);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = d_->WindowOf(owner);
    if (!ofn.hwndOwner) ofn.hwndOwner = GetActiveWindow();
    // Filter pairs of description and pattern, each null-terminated, the list ended by a second
    // null.
    ofn.lpstrFilter = L"Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = DWORD(file.size());
    ofn.lpstrTitle = caption.empty() ? nullptr : caption.c_str();
    ofn.lpstrDefExt = L"txt";
    // OFN_NOCHANGEDIR keeps the process's working directory unchanged by the prompt.
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                OFN_NOCHANGEDIR;
    d_->cursor.BoxOpen(true);
    const BOOL ok = save(&ofn);
    d_->cursor.BoxOpen(false);
    // A cancelled or failed prompt gives an empty string.
    return ok ? Utf8(file.data()) : std::string();
}

void Win32Backend::Post(std::function<void()> fn)
{
    // Runs fn later on the GUI thread through the task window.
    d_->Post(std::move(fn));
}
