#include "ui/win32/WinApi.h"

#include "ui/win32/Win32Backend.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "ui/Dialog.h"

namespace
{

constexpr UINT kMsgFlush = WM_APP + 1;   // apply the model changes queued for the dialog
constexpr UINT kMsgEnd = WM_APP + 2;     // the model ended the dialog (wParam: result)
constexpr UINT kMsgShown = WM_APP + 3;   // run the dialog's shown hook
constexpr UINT kMsgRepaint = WM_APP + 4; // redraw everything now
constexpr UINT kMsgTask = WM_APP + 5;    // task window: run the queued calls
constexpr int kFirstSyntheticId = 0x7000;

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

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
    std::wstring w(size_t(n + 1), L'\0');
    const int got = GetWindowTextW(h, w.data(), n + 1);
    w.resize(size_t(std::max(got, 0)));
    return Utf8(w);
}

int Dismissed(int buttons) { return buttons == MB_YESNO ? IDNO : IDOK; }

// The words of an in-memory dialog template.
class TemplateWriter
{
  public:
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
    void AlignDword()
    {
        if (words_.size() % 2) Word(0);
    }
    std::vector<WORD> Take() { return std::move(words_); }

  private:
    std::vector<WORD> words_;
};

short Du(int v) { return short(std::clamp(v, -32000, 32000)); }

struct ControlClass {
    WORD atom = 0;          // predefined class, or 0 for a named one
    const wchar_t* name = nullptr;
    DWORD style = 0;
};

ControlClass ClassOf(const ControlTemplate& c)
{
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
        return {0x0080, nullptr, DWORD(BS_CHECKBOX | WS_TABSTOP)};
    case ControlKind::Edit: {
        DWORD s = WS_TABSTOP;
        if (!(st & kNoFrame)) s |= WS_BORDER;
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
        return {0x0083, nullptr,
                DWORD(LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP)};
    case ControlKind::GroupBox:
        return {0x0080, nullptr, DWORD(BS_GROUPBOX)};
    case ControlKind::Progress:
        return {0, PROGRESS_CLASSW, DWORD(WS_BORDER)};
    }
    return {0x0082, nullptr, SS_LEFT};
}

} // namespace

struct Win32Backend::Impl {
    struct Ctl {
        ControlTemplate tmpl;
        int winId = 0;
        HWND hwnd = nullptr;
        bool repeated = false;
    };
    struct Live {
        Impl* d = nullptr;
        Dialog* dlg = nullptr;
        HWND hwnd = nullptr;
        std::vector<Ctl> ctls;            // template order
        std::map<int, size_t> byModelId;  // first control of a model id
        std::map<int, size_t> byWinId;
        std::map<int, ControlState> applied; // GUI thread
        std::set<int> pending;               // under mu
        bool flushQueued = false;            // under mu
        bool applying = false;               // GUI thread: our own writes raise no events
        std::function<void(Dialog&)> shownHook;
    };
    struct BoxRequest {
        Dialog* owner = nullptr;
        std::string text, caption;
        int buttons = MB_OK;
        int answer = IDOK;
        bool started = false;
        bool done = false;
    };

    DWORD guiThread = GetCurrentThreadId();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND taskWindow = nullptr;
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    std::map<int, HBITMAP> bitmaps; // GUI thread
    std::map<std::tuple<int, int, int>, HBITMAP> scaled; // GUI thread: (id, width, height)

    std::mutex mu;
    std::condition_variable boxDone;
    std::map<const Dialog*, Live*> live;
    std::vector<std::shared_ptr<BoxRequest>> boxes;
    std::map<int, std::deque<std::function<void(Dialog&)>>> shownHooks;
    std::deque<std::function<void()>> tasks;
    std::map<UINT_PTR, std::function<void()>> timers; // GUI thread
    UINT_PTR nextTimer = 1;
    bool closing = false;
    int dismissDepth = 0;

    // GUI thread only.
    int waitDepth = 0;
    int boxesOpen = 0;
    bool waitShown = false;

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
        auto* d = reinterpret_cast<Impl*>(GetWindowLongPtrW(h, GWLP_USERDATA));
        if (d && msg == kMsgTask) {
            d->RunTasks();
            return 0;
        }
        if (d && msg == WM_TIMER) {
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

    void ShowCursor()
    {
        const bool want = waitDepth > 0 && boxesOpen == 0;
        if (want == waitShown) return;
        waitShown = want;
        SetCursor(LoadCursorW(nullptr, want ? IDC_WAIT : IDC_ARROW));
    }

    // Under mu: boxes nobody will show any more are answered as dismissed.
    void DismissOrphanBoxes(bool all)
    {
        bool any = false;
        for (auto& b : boxes) {
            if (b->started || b->done) continue;
            if (all || live.empty() || (b->owner && !live.count(b->owner))) {
                b->answer = Dismissed(b->buttons);
                b->done = true;
                any = true;
            }
        }
        if (any) boxDone.notify_all();
    }

    HWND WindowOf(const Dialog* dlg)
    {
        if (!dlg) return nullptr;
        std::lock_guard<std::mutex> lock(mu);
        auto it = live.find(dlg);
        return it == live.end() ? nullptr : it->second->hwnd;
    }

    int ShowBox(Dialog* owner, const std::string& text, const std::string& caption, int buttons)
    {
        HWND parent = WindowOf(owner);
        if (!parent) parent = GetActiveWindow();
        ++boxesOpen;
        ShowCursor();
        const int answer = MessageBoxW(parent, Wide(text).c_str(),
                                       Wide(caption.empty() ? std::string(kAppName) : caption).c_str(),
                                       UINT(buttons == MB_YESNO ? MB_YESNO : MB_OK) | MB_TASKMODAL);
        --boxesOpen;
        ShowCursor();
        if (buttons == MB_YESNO) return answer == IDYES ? IDYES : IDNO;
        return IDOK;
    }

    void RunBoxRequest(const std::shared_ptr<BoxRequest>& req)
    {
        {
            std::lock_guard<std::mutex> lock(mu);
            if (req->done) return;
            req->started = true;
        }
        const int answer = ShowBox(req->owner, req->text, req->caption, req->buttons);
        {
            std::lock_guard<std::mutex> lock(mu);
            req->answer = answer;
            req->done = true;
        }
        boxDone.notify_all();
    }

    HBITMAP Bitmap(int resourceId)
    {
        auto it = bitmaps.find(resourceId);
        if (it != bitmaps.end()) return it->second;
        auto* bmp = static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(resourceId),
                                                    IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        bitmaps[resourceId] = bmp;
        return bmp;
    }

    // The template in memory; group boxes last, so they lie under what they frame.
    std::vector<WORD> BuildTemplate(Live& lv)
    {
        const DialogTemplate& t = lv.dlg->Template();
        std::map<int, int> seen;
        for (const ControlTemplate& c : t.controls) ++seen[c.id];
        std::vector<const ControlTemplate*> order;
        for (const ControlTemplate& c : t.controls)
            if (c.kind != ControlKind::GroupBox) order.push_back(&c);
        for (const ControlTemplate& c : t.controls)
            if (c.kind == ControlKind::GroupBox) order.push_back(&c);

        TemplateWriter w;
        DWORD style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT | DS_MODALFRAME | DS_CENTER;
        if (t.systemMenu) style |= WS_SYSMENU;
        if (t.minimizeBox) style |= WS_MINIMIZEBOX;
        w.Dword(style);
        w.Dword(0);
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
        for (const ControlTemplate* c : order) {
            Ctl ctl;
            ctl.tmpl = *c;
            ctl.repeated = seen[c->id] > 1;
            ctl.winId = (!ctl.repeated && c->id > 0 && c->id < kFirstSyntheticId) ? c->id
                                                                                   : synthetic++;
            const size_t index = lv.ctls.size();
            lv.byWinId[ctl.winId] = index;
            if (!lv.byModelId.count(c->id)) lv.byModelId[c->id] = index;
            lv.ctls.push_back(ctl);

            const ControlClass cls = ClassOf(*c);
            DWORD s = WS_CHILD | cls.style;
            if (!(c->styles & kHidden)) s |= WS_VISIBLE;
            if (c->styles & kDisabled) s |= WS_DISABLED;
            w.AlignDword();
            w.Dword(s);
            w.Dword(0);
            w.Word(WORD(Du(c->x)));
            w.Word(WORD(Du(c->y)));
            w.Word(WORD(Du(c->w)));
            w.Word(WORD(Du(c->h)));
            w.Word(WORD(ctl.winId));
            if (cls.atom) {
                w.Word(0xFFFF);
                w.Word(cls.atom);
            } else {
                w.Text(cls.name);
            }
            const bool picture = c->kind == ControlKind::Picture || c->kind == ControlKind::Icon;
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
        const bool selChanged = itemsChanged || old->curSel != s.curSel;
        const bool colorChanged = !old || old->hasColor != s.hasColor || !(old->color == s.color);
        switch (kind) {
        case ControlKind::Label:
        case ControlKind::Button:
        case ControlKind::GroupBox:
            if (textChanged) SetWindowTextW(h, Wide(s.text).c_str());
            if (colorChanged) InvalidateRect(h, nullptr, TRUE);
            break;
        case ControlKind::CheckBox:
            if (textChanged) SetWindowTextW(h, Wide(s.text).c_str());
            SendMessageW(h, BM_SETCHECK, s.checked ? BST_CHECKED : BST_UNCHECKED, 0);
            if (colorChanged) InvalidateRect(h, nullptr, TRUE);
            break;
        case ControlKind::Picture:
        case ControlKind::Icon:
            break;
        case ControlKind::Edit:
            if (textChanged && WindowText(h) != s.text) {
                const bool multi = (s.tmpl.styles & kMultiLine) != 0;
                SCROLLINFO si{sizeof si, SIF_ALL};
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
                for (const std::string& item : s.items)
                    SendMessageW(h, CB_ADDSTRING, 0, LPARAM(Wide(item).c_str()));
            }
            if (selChanged) SendMessageW(h, CB_SETCURSEL, WPARAM(s.curSel), 0);
            // A text set by the program shows in the edit field; an empty one leaves the
            // chosen item there.
            if (kind == ControlKind::ComboEdit && textChanged && (!s.text.empty() || s.curSel < 0) &&
                WindowText(h) != s.text)
                SetWindowTextW(h, Wide(s.text).c_str());
            break;
        case ControlKind::ListBox:
            if (itemsChanged) {
                SendMessageW(h, LB_RESETCONTENT, 0, 0);
                for (const std::string& item : s.items)
                    SendMessageW(h, LB_ADDSTRING, 0, LPARAM(Wide(item).c_str()));
            }
            if (selChanged) SendMessageW(h, LB_SETCURSEL, WPARAM(s.curSel), 0);
            break;
        case ControlKind::Progress: {
            const int lo = std::min(s.rangeLo, s.rangeHi);
            const int hi = std::max(s.rangeLo, s.rangeHi);
            SendMessageW(h, PBM_SETRANGE32, WPARAM(lo), LPARAM(hi > lo ? hi : lo + 1));
            SendMessageW(h, PBM_SETPOS, WPARAM(std::clamp(s.pos, lo, hi > lo ? hi : lo)), 0);
            break;
        }
        }
        if (!old || old->enabled != s.enabled) EnableWindow(h, s.enabled);
        if (!old || old->visible != s.visible) ShowWindow(h, s.visible ? SW_SHOWNA : SW_HIDE);
        lv.applying = false;
    }

    void ApplyControl(Live& lv, int id)
    {
        auto it = lv.byModelId.find(id);
        if (it == lv.byModelId.end() || !lv.dlg->HasControl(id)) return;
        Ctl& ctl = lv.ctls[it->second];
        if (ctl.repeated) return;
        const ControlState s = lv.dlg->State(id);
        auto old = lv.applied.find(id);
        Apply(lv, ctl, s, old == lv.applied.end() ? nullptr : &old->second);
        lv.applied[id] = s;
    }

    void FlushNow(Live& lv)
    {
        std::set<int> ids;
        {
            std::lock_guard<std::mutex> lock(mu);
            ids.swap(lv.pending);
            lv.flushQueued = false;
        }
        for (int id : ids) ApplyControl(lv, id);
    }

    void InitDialog(Live& lv, HWND hwnd)
    {
        lv.hwnd = hwnd;
        for (Ctl& c : lv.ctls) c.hwnd = GetDlgItem(hwnd, c.winId);
        const DialogTemplate& t = lv.dlg->Template();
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
            live[lv.dlg] = &lv;
            auto it = shownHooks.find(t.id);
            if (it != shownHooks.end() && !it->second.empty()) {
                lv.shownHook = std::move(it->second.front());
                it->second.pop_front();
            }
        }
        for (auto& [id, index] : lv.byModelId) {
            (void)index;
            ApplyControl(lv, id);
        }
        lv.dlg->OnInitDialog();
        FlushNow(lv);
        if (lv.dlg->Ended())
            EndDialog(hwnd, lv.dlg->Result());
        else if (lv.shownHook)
            PostMessageW(hwnd, kMsgShown, 0, 0);
    }

    void Command(Live& lv, int winId, int code, HWND from)
    {
        if (lv.applying) return;
        Dialog& dlg = *lv.dlg;
        auto it = lv.byWinId.find(winId);
        if (it == lv.byWinId.end() || !from) {
            // Enter and Escape from the dialog manager.
            if (winId == IDOK) dlg.PressEnter();
            if (winId == IDCANCEL) dlg.PressEscape();
            return;
        }
        Ctl& ctl = lv.ctls[it->second];
        const int id = ctl.tmpl.id;
        ControlState& seen = lv.applied[id];
        switch (ctl.tmpl.kind) {
        case ControlKind::Button:
            if (code == BN_CLICKED) dlg.Dispatch(id, ControlEvent::Clicked);
            break;
        case ControlKind::CheckBox:
            if (code == BN_CLICKED) {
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
                if (ctl.tmpl.kind == ControlKind::ComboEdit && index >= 0) {
                    const int len = int(SendMessageW(from, CB_GETLBTEXTLEN, WPARAM(index), 0));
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
        HGDIOBJ old = SelectObject(mem, scaled ? scaled : bmp);
        if (scaled) {
            BitBlt(di.hDC, x, y, w, h, mem, 0, 0, SRCCOPY);
        } else {
            SetStretchBltMode(di.hDC, HALFTONE);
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
        const auto key = std::make_tuple(resourceId, w, h);
        auto it = scaled.find(key);
        if (it != scaled.end()) return it->second;
        HBITMAP out = nullptr;
        DIBSECTION ds{};
        if (GetObjectW(source, sizeof ds, &ds) == sizeof ds && ds.dsBm.bmBitsPixel == 24 &&
            ds.dsBm.bmBits && w > 0 && h > 0) {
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
                const int dstride = (w * 3 + 3) & ~3;
                auto* dst = static_cast<uint8_t*>(bits);
                for (int ty = 0; ty < h; ++ty) {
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
            EndDialog(hwnd, INT_PTR(wp));
            return TRUE;
        case kMsgShown:
            if (lv->shownHook) {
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
            d->DrawPicture(*lv, *reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_SETCURSOR:
            if (d->waitShown) {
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
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Impl::TaskProc;
    wc.hInstance = d_->instance;
    wc.lpszClassName = L"TelvarionPCTasks";
    RegisterClassW(&wc);
    d_->taskWindow = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                     nullptr, d_->instance, nullptr);
    SetWindowLongPtrW(d_->taskWindow, GWLP_USERDATA, LONG_PTR(d_.get()));
}

Win32Backend::~Win32Backend()
{
    {
        std::lock_guard<std::mutex> lock(d_->mu);
        d_->closing = true;
        d_->DismissOrphanBoxes(true);
    }
    if (d_->taskWindow) DestroyWindow(d_->taskWindow);
    for (auto& [id, bmp] : d_->bitmaps)
        if (bmp) DeleteObject(bmp);
    for (auto& [key, bmp] : d_->scaled)
        if (bmp) DeleteObject(bmp);
    DeleteObject(d_->white);
}

int Win32Backend::RunModal(Dialog& dlg)
{
    if (!d_->OnGuiThread()) {
        std::fprintf(stderr, "dialog %d: modal runs belong to the GUI thread\n", dlg.Template().id);
        return IDCANCEL;
    }
    if (d_->WindowOf(&dlg)) {
        std::fprintf(stderr, "dialog %d is already running\n", dlg.Template().id);
        return IDCANCEL;
    }
    Impl::Live lv;
    lv.d = d_.get();
    lv.dlg = &dlg;
    const std::vector<WORD> words = d_->BuildTemplate(lv);
    HWND parent = d_->WindowOf(dlg.Parent());
    if (!parent) parent = GetActiveWindow();
    dlg.backendData = &lv;
    DialogBoxIndirectParamW(d_->instance, reinterpret_cast<const DLGTEMPLATE*>(words.data()),
                            parent, Impl::DialogProc, LPARAM(&lv));
    {
        std::lock_guard<std::mutex> lock(d_->mu);
        d_->live.erase(&dlg);
        d_->DismissOrphanBoxes(false);
    }
    dlg.backendData = nullptr;
    return dlg.Ended() ? dlg.Result() : IDCANCEL;
}

void Win32Backend::ControlChanged(Dialog& dlg, int id)
{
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
    PostMessageW(it->second->hwnd, kMsgEnd, WPARAM(result), 0);
}

void Win32Backend::Repaint(Dialog& dlg)
{
    std::lock_guard<std::mutex> lock(d_->mu);
    auto it = d_->live.find(&dlg);
    if (it == d_->live.end()) return;
    PostMessageW(it->second->hwnd, kMsgRepaint, 0, 0);
}

int Win32Backend::MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                             int buttons)
{
    if (d_->OnGuiThread()) return d_->ShowBox(owner, text, caption, buttons);
    auto req = std::make_shared<Impl::BoxRequest>();
    req->owner = owner;
    req->text = text;
    req->caption = caption;
    req->buttons = buttons;
    std::unique_lock<std::mutex> lock(d_->mu);
    if (d_->closing || d_->dismissDepth > 0 || d_->live.empty() ||
        (owner && !d_->live.count(owner)))
        return Dismissed(buttons);
    d_->boxes.push_back(req);
    Impl* d = d_.get();
    d_->tasks.push_back([d, req] { d->RunBoxRequest(req); });
    PostMessageW(d_->taskWindow, kMsgTask, 0, 0);
    d_->boxDone.wait(lock, [&] { return req->done; });
    auto& v = d_->boxes;
    v.erase(std::remove(v.begin(), v.end(), req), v.end());
    return req->answer;
}

void Win32Backend::DismissThreadBoxes(bool on)
{
    std::lock_guard<std::mutex> lock(d_->mu);
    if (on) {
        ++d_->dismissDepth;
        d_->DismissOrphanBoxes(true);
    } else if (d_->dismissDepth > 0) {
        --d_->dismissDepth;
    }
}

void Win32Backend::SetWaitCursor(bool on)
{
    Impl* d = d_.get();
    auto apply = [d, on] {
        if (on)
            ++d->waitDepth;
        else if (d->waitDepth > 0)
            --d->waitDepth;
        d->ShowCursor();
    };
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
    d_->shownHooks[templateId].push_back(std::move(fn));
}

void Win32Backend::After(int delayMs, std::function<void()> fn)
{
    const UINT_PTR id = d_->nextTimer++;
    d_->timers[id] = std::move(fn);
    SetTimer(d_->taskWindow, id, UINT(std::max(delayMs, 1)), nullptr);
}
