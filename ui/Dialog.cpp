/*
 * Keeps each control's text, visibility, items, selection, progress and plot state behind one
 * mutex and tells the current backend of every change so it can redraw. Setters change state under
 * the lock and notify only after releasing it. Click, SelectItem, ClickHeader and TypeText act as
 * a user would: they ignore hidden or disabled controls, update the state, then dispatch the event
 * to a handler registered with On or to the OnOK/OnCancel defaults.
 */
#include "ui/Dialog.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/Text.h"
#include "ui/Backend.h"

namespace {
// Aborts with a message on stderr when the id has no template, so the delegating constructor never
// receives a null reference.
const DialogTemplate& TemplateOrDie(int id)
{
    const DialogTemplate* t = FindDialogTemplate(id);
    if (!t) {
        std::fprintf(stderr, "dialog template %d is missing\n", id);
        std::abort();
    }
    return *t;
}
} // namespace

Dialog::Dialog(int templateId, Dialog* parent) : Dialog(TemplateOrDie(templateId), parent) {}

// Visible and enabled start from the kHidden and kDisabled style bits. A later control whose id
// was already seen replaces the earlier one.
Dialog::Dialog(const DialogTemplate& tmpl, Dialog* parent) : tmpl_(tmpl), parent_(parent)
{
    for (const ControlTemplate& c : tmpl_.controls) {
        ControlState s;
        s.tmpl = c;
        s.text = c.text;
        s.visible = !(c.styles & kHidden);
        s.enabled = !(c.styles & kDisabled);
        controls_[c.id] = s;
    }
}

Dialog::~Dialog() = default;

// A reversed range is swapped first: lo 100, hi 0 and pos 150 give 100, and pos -5 gives 0.
int ProgressClamp(int lo, int hi, int pos)
{
    if (hi < lo) std::swap(lo, hi);
    return pos < lo ? lo : pos > hi ? hi : pos;
}

// The sum is taken in long long, so pos plus step cannot overflow int. With 0..100, pos 95 and
// step 10 give 105, which wraps to 0 + 105 % 100 = 5. Pos 3 and step -10 give -7, which wraps to
// 100 - 7 = 93. An empty span returns lo.
int ProgressStepped(int lo, int hi, int pos, int step)
{
    if (hi < lo) std::swap(lo, hi);
    const long long span = (long long)hi - lo;
    if (span == 0) return lo;
    long long p = (long long)pos + step;
    // Past either end the bar starts over from the other one, as the platform's bar does.
    if (p > hi) p = lo + (p - lo) % span;
    else if (p < lo) p = hi - (lo - p) % span;
    return int(p);
}

// Clears the previous ending first, so Ended() on a reused dialog does not report the last run.
// The result is whatever RunModal returns.
int Dialog::DoModal()
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        ended_ = false;
        result_ = 0;
    }
    return CurrentBackend().RunModal(*this);
}

void Dialog::ShowModeless(int timerMs)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        ended_ = false;
        result_ = 0;
    }
    CurrentBackend().ShowModeless(*this, timerMs);
}

void Dialog::CloseModeless()
{
    CurrentBackend().CloseModeless(*this);
}

// Callable from any thread. The result is stored under the lock and the backend is told outside
// it, so DialogEnded may call Ended or Result.
void Dialog::EndDialog(int result)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        ended_ = true;
        result_ = result;
    }
    CurrentBackend().DialogEnded(*this, result);
}

bool Dialog::Ended() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return ended_;
}

int Dialog::Result() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return result_;
}

ControlState* Dialog::Find(int id)
{
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

const ControlState* Dialog::Find(int id) const
{
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

void Dialog::Notify(int id) { CurrentBackend().ControlChanged(*this, id); }

bool Dialog::HasControl(int id) const
{
    std::lock_guard<std::mutex> lock(mu_);
    return Find(id) != nullptr;
}

// Runs `change` on control `id` under the lock and tells the backend when it did something.
#define TELV_CHANGE(id, body)                                                                      \
    do {                                                                                           \
        bool changed_ = false;                                                                     \
        {                                                                                          \
            std::lock_guard<std::mutex> lock(mu_);                                                 \
            if (ControlState* c = Find(id)) {                                                      \
                body;                                                                              \
                changed_ = true;                                                                   \
            }                                                                                      \
        }                                                                                          \
        if (changed_) Notify(id);                                                                  \
    } while (0)

// Notify runs only after the lock is released and only when the id exists. An unknown id changes
// and sends nothing, and ControlChanged may read the dialog back.
void Dialog::ShowControl(int id, bool show) { TELV_CHANGE(id, c->visible = show); }

bool Dialog::IsVisible(int id) const
{
    std::lock_guard<std::mutex> lock(mu_);
    const ControlState* c = Find(id);
    return c && c->visible;
}

void Dialog::EnableControl(int id, bool enable) { TELV_CHANGE(id, c->enabled = enable); }

bool Dialog::IsEnabled(int id) const
{
    std::lock_guard<std::mutex> lock(mu_);
    const ControlState* c = Find(id);
    return c && c->enabled;
}

void Dialog::SetText(int id, const std::string& text) { TELV_CHANGE(id, c->text = text); }

// SIZE_MAX returns the whole text; any other limit goes through Text::LimitChars. An unknown id
// gives an empty string.
std::string Dialog::GetText(int id, size_t maxChars) const
{
    std::lock_guard<std::mutex> lock(mu_);
    const ControlState* c = Find(id);
    if (!c) return {};
    return maxChars == SIZE_MAX ? c->text : Text::LimitChars(c->text, maxChars);
}

void Dialog::SetCheck(int id, bool checked) { TELV_CHANGE(id, c->checked = checked); }

bool Dialog::GetCheck(int id) const
{
    std::lock_guard<std::mutex> lock(mu_);
    const ControlState* c = Find(id);
    return c && c->checked;
}

void Dialog::ResetContent(int id)
{
    TELV_CHANGE(id, {
        c->items.clear();
        c->curSel = -1;
    });
}

// Returns the new item's index, or -1 when the id is unknown.
int Dialog::AddItem(int id, const std::string& text)
{
    int index = -1;
    TELV_CHANGE(id, {
        c->items.push_back(text);
        index = int(c->items.size()) - 1;
    });
    return index;
}

// A selection outside the new items clears it: with three items, curSel 3 leaves curSel at -1.
void Dialog::SetItems(int id, std::vector<std::string> items, int curSel)
{
    TELV_CHANGE(id, {
        c->items = std::move(items);
        c->curSel = (curSel >= 0 && curSel < int(c->items.size())) ? curSel : -1;
    });
}

void Dialog::SetSortIndicator(int id, int column, bool ascending)
{
    TELV_CHANGE(id, {
        c->sortColumn = column < 0 ? -1 : column;
        c->sortAscending = ascending;
    });
}

int Dialog::GetClickedColumn(int id) const
{
    std::lock_guard<std::mutex> lock(mu_);
    const ControlState* c = Find(id);
    return c ? c->clickedColumn : -1;
}

int Dialog::GetCount(int id) const
{
    std::lock_guard<std::mutex> lock(mu_);
    const ControlState* c = Find(id);
    return c ? int(c->items.size()) : 0;
}

std::string Dialog::GetItemText(int id, int index) const
{
    std::lock_guard<std::mutex> lock(mu_);
    const ControlState* c = Find(id);
    if (!c || index < 0 || index >= int(c->items.size())) return {};
    return c->items[index];
}

void Dialog::SetCurSel(int id, int index)
{
    TELV_CHANGE(id, c->curSel = (index >= 0 && index < int(c->items.size())) ? index : -1);
}

int Dialog::GetCurSel(int id) const
{
    std::lock_guard<std::mutex> lock(mu_);
    const ControlState* c = Find(id);
    return c ? c->curSel : -1;
}

// The current position is clamped into the new range: pos 80 with 0..50 becomes 50.
void Dialog::SetRange(int id, int lo, int hi)
{
    TELV_CHANGE(id, {
        c->rangeLo = lo;
        c->rangeHi = hi;
        c->pos = ProgressClamp(lo, hi, c->pos);
    });
}

void Dialog::SetPos(int id, int pos) { TELV_CHANGE(id, c->pos = ProgressClamp(c->rangeLo, c->rangeHi, pos)); }

int Dialog::GetPos(int id) const
{
    std::lock_guard<std::mutex> lock(mu_);
    const ControlState* c = Find(id);
    return c ? c->pos : 0;
}

void Dialog::SetStep(int id, int step) { TELV_CHANGE(id, c->step = step); }

void Dialog::StepIt(int id)
{
    TELV_CHANGE(id, c->pos = ProgressStepped(c->rangeLo, c->rangeHi, c->pos, c->step));
}

void Dialog::SetTextColor(int id, Rgb color)
{
    TELV_CHANGE(id, {
        c->hasColor = true;
        c->color = color;
    });
}

Rgb Dialog::GetTextColor(int id) const
{
    std::lock_guard<std::mutex> lock(mu_);
    const ControlState* c = Find(id);
    return c ? c->color : Rgb{};
}

void Dialog::Repaint() { CurrentBackend().Repaint(*this); }

// Returns a copy taken under the lock, or a default ControlState for an unknown id, so the caller
// reads it without holding mu_.
ControlState Dialog::State(int id) const
{
    std::lock_guard<std::mutex> lock(mu_);
    const ControlState* c = Find(id);
    return c ? *c : ControlState{};
}

std::vector<int> Dialog::ControlIds() const
{
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<int> ids;
    for (const auto& [id, c] : controls_) ids.push_back(id);
    return ids;
}

// A second registration for the same control and event replaces the first.
void Dialog::On(int id, ControlEvent ev, std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(mu_);
    handlers_[{id, ev}] = std::move(handler);
}

// The handler is copied out under the lock and called unlocked, so it may call this dialog's own
// methods. A registered handler for IDOK or IDCANCEL takes the place of OnOK or OnCancel; other
// events without a handler do nothing.
void Dialog::Dispatch(int id, ControlEvent ev)
{
    std::function<void()> h;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = handlers_.find({id, ev});
        if (it != handlers_.end()) h = it->second;
    }
    if (h) {
        h();
        return;
    }
    if (ev == ControlEvent::Clicked && id == IDOK) OnOK();
    if (ev == ControlEvent::Clicked && id == IDCANCEL) OnCancel();
}

// Only ids listed among the template's system menu items are dispatched, as clicks; any other id
// is ignored.
void Dialog::SystemCommand(int id)
{
    for (const SystemMenuItem& item : tmpl_.systemMenuItems) {
        if (item.id == id) {
            Dispatch(id, ControlEvent::Clicked);
            return;
        }
    }
}

void Dialog::SetPlot(int id, std::vector<PlotPoint> points)
{
    TELV_CHANGE(id, c->points = std::move(points));
}

std::vector<PlotPoint> Dialog::GetPlot(int id) const
{
    std::lock_guard<std::mutex> lock(mu_);
    const ControlState* c = Find(id);
    return c ? c->points : std::vector<PlotPoint>{};
}

// A check box is toggled, and its change reported, before the click handler runs, so the handler
// reads the new state.
void Dialog::Click(int id)
{
    bool toggled = false;
    {
        std::lock_guard<std::mutex> lock(mu_);
        ControlState* c = Find(id);
        if (!c || !c->visible || !c->enabled) return;
        if (c->tmpl.kind == ControlKind::CheckBox) {
            c->checked = !c->checked;
            toggled = true;
        }
    }
    if (toggled) Notify(id);
    Dispatch(id, ControlEvent::Clicked);
}

// The backend is notified and SelChange dispatched even when the index equals the current
// selection. An out-of-range index clears the selection to -1.
void Dialog::SelectItem(int id, int index)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        ControlState* c = Find(id);
        if (!c || !c->visible || !c->enabled) return;
        c->curSel = (index >= 0 && index < int(c->items.size())) ? index : -1;
    }
    Notify(id);
    Dispatch(id, ControlEvent::SelChange);
}

// Only records the column for GetClickedColumn, with no Notify. Columns outside the template's
// column list are ignored.
void Dialog::ClickHeader(int id, int column)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        ControlState* c = Find(id);
        if (!c || !c->visible || !c->enabled) return;
        if (column < 0 || column >= int(c->tmpl.columns.size())) return;
        c->clickedColumn = column;
    }
    Dispatch(id, ControlEvent::HeaderClick);
}

void Dialog::TypeText(int id, const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        ControlState* c = Find(id);
        if (!c || !c->visible || !c->enabled) return;
        c->text = text;
    }
    Notify(id);
    Dispatch(id, ControlEvent::EditChange);
}

// When several buttons carry kDefault, the last one met while walking controls_ is taken.
void Dialog::PressEnter()
{
    int def = -1;
    {
        std::lock_guard<std::mutex> lock(mu_);
        for (const auto& [id, c] : controls_)
            if (c.tmpl.kind == ControlKind::Button && (c.tmpl.styles & kDefault)) def = id;
    }
    if (def >= 0) {
        // A hidden or disabled default button cannot be pressed with Enter; IDOK still ends.
        if (IsVisible(def) && IsEnabled(def)) {
            Dispatch(def, ControlEvent::Clicked);
            return;
        }
    }
    Dispatch(IDOK, ControlEvent::Clicked);
}

// Dispatches even if the dialog has no IDCANCEL control, so a registered handler or OnCancel still
// runs.
void Dialog::PressEscape() { Dispatch(IDCANCEL, ControlEvent::Clicked); }

// Stores the text without notifying the backend or dispatching any event, unlike TypeText.
void Dialog::UserSetText(int id, const std::string& text)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (ControlState* c = Find(id)) c->text = text;
}

void Dialog::UserSetCheck(int id, bool checked)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (ControlState* c = Find(id)) c->checked = checked;
}

void Dialog::UserSetCurSel(int id, int index)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (ControlState* c = Find(id)) c->curSel = (index >= 0 && index < int(c->items.size())) ? index : -1;
}
