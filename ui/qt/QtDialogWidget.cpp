#include "ui/qt/QtDialogWidget.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QTreeWidget>
#include <algorithm>

#include "ui/qt/ControlWidgets.h"
#include "ui/qt/PlotView.h"

namespace
{
Qt::Alignment LabelAlignment(unsigned styles)
{
    // Static text starts at the top, as on Windows; only the horizontal placement varies.
    if (styles & kCenter) return Qt::AlignHCenter | Qt::AlignTop;
    if (styles & kRight) return Qt::AlignRight | Qt::AlignTop;
    return Qt::AlignLeft | Qt::AlignTop;
}

// A template with absurd sizes still makes a window Qt accepts.
int ClampSize(int px, int least = 1)
{
    return std::clamp(px, least, 16000);
}

// Multi-line edits hand out CR LF line ends, as their Windows counterparts do.
// The cells of a row of a list with columns.
QStringList Cells(const std::string& item)
{
    return ToDisplayText(item).split(QLatin1Char('\t'));
}

Qt::Alignment CellAlignment(const ListColumn& c)
{
    return (c.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

// A list shows whole rows: its height is cut down to the frame, the header and a whole number
// of rows (a classic list box does the same unless told not to).
void FitWholeRows(QAbstractItemView* view)
{
    int row = 0;
    if (auto* list = qobject_cast<QListWidget*>(view)) {
        list->addItem(QStringLiteral("Ag"));
        row = list->visualItemRect(list->item(0)).height();
        list->clear();
    } else if (auto* tree = qobject_cast<QTreeWidget*>(view)) {
        auto* probe = new QTreeWidgetItem(QStringList{QStringLiteral("Ag")});
        tree->addTopLevelItem(probe);
        row = tree->visualItemRect(probe).height();
        delete probe;
    }
    if (row <= 0) row = view->fontMetrics().height() + 2;
    int chrome = 2 * view->frameWidth();
    if (auto* tree = qobject_cast<QTreeWidget*>(view))
        if (!tree->isHeaderHidden()) chrome += tree->header()->sizeHint().height();
    const int rows = std::max(1, (view->height() - chrome) / row);
    view->resize(view->width(), chrome + rows * row);
}

std::string FromMultiLine(const QString& text)
{
    std::string out;
    const std::string s = FromDisplayText(text);
    out.reserve(s.size());
    for (char ch : s) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

// A chosen entry the closed field cuts (a described COM port) shows whole on hover.
void TipWhenCut(QComboBox* w)
{
    QStyleOptionComboBox opt;
    opt.initFrom(w);
    opt.editable = w->isEditable();
    const int room =
        w->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, w).width();
    const QString text = w->currentText();
    w->setToolTip(w->fontMetrics().horizontalAdvance(text) > room ? text : QString());
}

} // namespace

DialogWidget::DialogWidget(Dialog& dlg, QWidget* parent) : QDialog(parent), dlg_(dlg)
{
    const DialogTemplate& t = dlg.Template();
    font_ = DialogFont(t);
    units_ = BaseUnitsOf(font_);
    setFont(font_);

    palette_ = palette();
    palette_.setColor(QPalette::Window, Qt::white);
    palette_.setColor(QPalette::Base, Qt::white);
    setPalette(palette_);
    setAutoFillBackground(true);

    Qt::WindowFlags flags =
        (t.minimizeBox ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t.systemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    setWindowTitle(ToDisplayText(t.title));
    if (t.iconId != 0) setWindowIcon(ArtIcon(t.iconId));
    setFixedSize(ClampSize(DuToPxX(t.width, units_)), ClampSize(DuToPxY(t.height, units_)));
    setSizeGripEnabled(false);

    std::map<int, int> seen;
    for (const ControlTemplate& c : t.controls)
        ++seen[c.id];
    std::vector<QWidget*> groups;
    for (const ControlTemplate& c : t.controls) {
        QWidget* w = CreateControl(c);
        if (!w) continue;
        const QRect r = DialogUnitsToPixels(QRect(c.x, c.y, c.w, c.h), units_);
        w->setGeometry(r.x(), r.y(), ClampSize(r.width(), 0), ClampSize(r.height(), 0));
        if (c.kind == ControlKind::ComboList || c.kind == ControlKind::ComboEdit) {
            // The template's height includes the drop-down list; the field is as tall as the
            // style makes it.
            auto* combo = static_cast<QComboBox*>(w);
            const int field = std::min(w->height(), combo->sizeHint().height());
            const int itemHeight = std::max(1, combo->fontMetrics().height() + 2);
            combo->setMaxVisibleItems(std::max(1, (w->height() - field) / itemHeight));
            w->resize(w->width(), field);
        }
        if (c.kind == ControlKind::ListBox) FitWholeRows(static_cast<QAbstractItemView*>(w));
        if (c.kind == ControlKind::GroupBox) groups.push_back(w);
        if (seen[c.id] > 1) {
            // A repeated id (unnamed statics) has one model state for several widgets: each
            // keeps its template look.
            repeatedIds_.insert(c.id);
            ControlState s;
            s.tmpl = c;
            s.text = c.text;
            s.visible = !(c.styles & kHidden);
            s.enabled = !(c.styles & kDisabled);
            Apply(c.id, w, s, nullptr);
        }
        controls_.emplace(c.id, w); // the first widget of an id stays its widget
    }
    // Frames lie under the controls they surround.
    for (QWidget* g : groups)
        g->lower();

    // The desktop draws no system menu of ours: its extra entries are the window's context
    // menu, and their shortcuts work anywhere in the window.
    for (const SystemMenuItem& item : t.systemMenuItems) {
        auto* action = new QAction(ToDisplayText(item.text), this);
        if (!item.shortcut.empty())
            action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { dlg_.SystemCommand(id); });
        addAction(action);
    }
    if (!t.systemMenuItems.empty()) setContextMenuPolicy(Qt::ActionsContextMenu);
}

QWidget* DialogWidget::Control(int id) const
{
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

QWidget* DialogWidget::CreateControl(const ControlTemplate& c)
{
    const int id = c.id;
    Dialog& dlg = dlg_;
    switch (c.kind) {
    case ControlKind::Label: {
        std::function<void()> onClick;
        if (c.styles & kNotify) onClick = [&dlg, id] { dlg.Dispatch(id, ControlEvent::Clicked); };
        auto* w = new StaticText(std::move(onClick), this);
        w->setAlignment(LabelAlignment(c.styles));
        if (c.styles & kBorder) w->setFrameStyle(QFrame::Box | QFrame::Plain);
        return w;
    }
    case ControlKind::Picture:
    case ControlKind::Icon: {
        std::function<void()> onClick;
        if (c.styles & kNotify) onClick = [&dlg, id] { dlg.Dispatch(id, ControlEvent::Clicked); };
        return new ArtPicture(c.resourceId, std::move(onClick), this);
    }
    case ControlKind::Button: {
        auto* w = new QPushButton(this);
        // Enter is routed by the dialog (PressEnter); only the template's default button
        // looks like one.
        w->setAutoDefault(false);
        w->setDefault((c.styles & kDefault) != 0);
        connect(w, &QPushButton::clicked, this,
                [&dlg, id] { dlg.Dispatch(id, ControlEvent::Clicked); });
        return w;
    }
    case ControlKind::CheckBox: {
        auto* w = new QCheckBox(this);
        connect(w, &QCheckBox::clicked, this, [this, id](bool checked) {
            applied_[id].checked = checked;
            dlg_.UserSetCheck(id, checked);
            dlg_.Dispatch(id, ControlEvent::Clicked);
        });
        return w;
    }
    case ControlKind::Edit: {
        if (c.styles & kMultiLine) {
            auto* w = new QPlainTextEdit(this);
            w->setReadOnly((c.styles & kReadOnly) != 0);
            w->setVerticalScrollBarPolicy((c.styles & kVScroll) ? Qt::ScrollBarAlwaysOn
                                                                : Qt::ScrollBarAlwaysOff);
            if (c.styles & kNoFrame) {
                w->setFrameStyle(QFrame::NoFrame);
                w->document()->setDocumentMargin(2);
            }
            connect(w, &QPlainTextEdit::textChanged, this, [this, w, id] {
                const std::string text = FromMultiLine(w->toPlainText());
                applied_[id].text = text;
                dlg_.UserSetText(id, text);
                dlg_.Dispatch(id, ControlEvent::EditChange);
            });
            return w;
        }
        auto* w = new QLineEdit(this);
        w->setReadOnly((c.styles & kReadOnly) != 0);
        if (c.styles & kPassword) w->setEchoMode(QLineEdit::Password);
        if (c.styles & kNoFrame) w->setFrame(false);
        connect(w, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            const std::string bytes = FromDisplayText(text);
            applied_[id].text = bytes;
            dlg_.UserSetText(id, bytes);
            dlg_.Dispatch(id, ControlEvent::EditChange);
        });
        return w;
    }
    case ControlKind::ComboList:
    case ControlKind::ComboEdit: {
        auto* w = new QComboBox(this);
        const bool editable = c.kind == ControlKind::ComboEdit;
        w->setEditable(editable);
        if (editable) {
            w->setInsertPolicy(QComboBox::NoInsert);
            connect(w->lineEdit(), &QLineEdit::textEdited, this, [this, w, id](const QString& text) {
                const std::string bytes = FromDisplayText(text);
                applied_[id].text = bytes;
                dlg_.UserSetText(id, bytes);
                // Typed text is no item of the list: nothing stays selected, as on Windows.
                if (w->currentIndex() >= 0) {
                    QSignalBlocker block(w);
                    const int cursor = w->lineEdit()->cursorPosition();
                    w->setCurrentIndex(-1); // empties the field
                    w->setEditText(text);
                    w->lineEdit()->setCursorPosition(cursor);
                }
                applied_[id].curSel = -1;
                dlg_.UserSetCurSel(id, -1);
                dlg_.Dispatch(id, ControlEvent::EditChange);
            });
        }
        connect(w, &QComboBox::currentIndexChanged, w, [w] { TipWhenCut(w); });
        connect(w, &QComboBox::activated, this, [this, w, id, editable](int index) {
            applied_[id].curSel = index;
            dlg_.UserSetCurSel(id, index);
            if (editable) {
                // The edit field now shows the chosen item; the model says the same.
                const std::string bytes = FromDisplayText(w->itemText(index));
                applied_[id].text = bytes;
                dlg_.UserSetText(id, bytes);
            }
            dlg_.Dispatch(id, ControlEvent::SelChange);
        });
        return w;
    }
    case ControlKind::ListBox: {
        if (!c.columns.empty()) return CreateTable(c);
        auto* w = new QListWidget(this);
        w->setSelectionMode(QAbstractItemView::SingleSelection);
        w->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The highlighted row, not the current one: activation makes a row current without
        // highlighting it, and a Ctrl-click takes the highlight off a row that stays current.
        connect(w, &QListWidget::itemSelectionChanged, this, [this, w, id] {
            const QList<QListWidgetItem*> picked = w->selectedItems();
            const int row = picked.isEmpty() ? -1 : w->row(picked.front());
            applied_[id].curSel = row;
            dlg_.UserSetCurSel(id, row);
            dlg_.Dispatch(id, ControlEvent::SelChange);
        });
        return w;
    }
    case ControlKind::GroupBox:
        return new GroupFrame(this);
    case ControlKind::Progress: {
        auto* w = new QProgressBar(this);
        w->setTextVisible(false);
        return w;
    }
    case ControlKind::Plot:
        return new PlotView(this);
    }
    return nullptr;
}

// A list box with columns: a flat tree with a header that reports clicks; sorting is the
// dialog's business, the header only shows the mark the model gives it.
QWidget* DialogWidget::CreateTable(const ControlTemplate& c)
{
    const int id = c.id;
    auto* w = new QTreeWidget(this);
    w->setRootIsDecorated(false);
    w->setItemsExpandable(false);
    w->setUniformRowHeights(true);
    w->setAllColumnsShowFocus(true);
    w->setSelectionMode(QAbstractItemView::SingleSelection);
    w->setSelectionBehavior(QAbstractItemView::SelectRows);
    w->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w->setTextElideMode(Qt::ElideRight);
    w->setColumnCount(int(c.columns.size()));
    auto* header = new QTreeWidgetItem;
    for (int k = 0; k < int(c.columns.size()); ++k) {
        header->setText(k, ToDisplayText(c.columns[k].header));
        header->setTextAlignment(k, CellAlignment(c.columns[k]));
    }
    w->setHeaderItem(header);
    QHeaderView* h = w->header();
    h->setSectionsClickable(true);
    h->setSectionsMovable(false);
    h->setSortIndicatorShown(true);
    h->setSortIndicator(-1, Qt::AscendingOrder);
    h->setStretchLastSection(true);
    for (int k = 0; k < int(c.columns.size()); ++k)
        w->setColumnWidth(k, DuToPxX(c.columns[k].width, units_));
    connect(h, &QHeaderView::sectionClicked, this, [this, w, id](int column) {
        dlg_.ClickHeader(id, column);
        // The header flips its own mark on a click; the model's mark is the one that counts.
        const ControlState s = dlg_.State(id);
        QSignalBlocker block(w->header());
        w->header()->setSortIndicator(s.sortColumn,
                                      s.sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
    connect(w, &QTreeWidget::itemSelectionChanged, this, [this, w, id] {
        const QList<QTreeWidgetItem*> picked = w->selectedItems();
        const int row = picked.isEmpty() ? -1 : w->indexOfTopLevelItem(picked.front());
        applied_[id].curSel = row;
        dlg_.UserSetCurSel(id, row);
        dlg_.Dispatch(id, ControlEvent::SelChange);
    });
    return w;
}

void DialogWidget::ApplyAll()
{
    for (const auto& [id, w] : controls_) {
        (void)w;
        ApplyControl(id);
    }
}

void DialogWidget::ApplyControl(int id)
{
    if (repeatedIds_.count(id)) return;
    QWidget* w = Control(id);
    if (!w || !dlg_.HasControl(id)) return;
    const ControlState s = dlg_.State(id);
    auto it = applied_.find(id);
    Apply(id, w, s, it == applied_.end() ? nullptr : &it->second);
    applied_[id] = s;
}

void DialogWidget::SetTextColor(QWidget* w, const ControlState& s)
{
    QPalette p = w->palette();
    const QColor color =
        s.hasColor ? QColor(s.color.r, s.color.g, s.color.b) : palette_.color(QPalette::WindowText);
    // Disabled text stays grey whatever colour the control has.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        p.setColor(g, QPalette::WindowText, color);
    w->setPalette(p);
}

// old == nullptr: first showing, everything is applied.
void DialogWidget::Apply(int id, QWidget* w, const ControlState& s, const ControlState* old)
{
    // The model already holds these values: the widgets must not report them back.
    QSignalBlocker block(w);
    const ControlKind kind = s.tmpl.kind;
    const bool textChanged = !old || old->text != s.text;
    const bool itemsChanged = !old || old->items != s.items;
    const bool selChanged = itemsChanged || old->curSel != s.curSel;
    const bool colorChanged = !old || old->hasColor != s.hasColor || !(old->color == s.color);

    switch (kind) {
    case ControlKind::Label:
        if (textChanged) static_cast<QLabel*>(w)->setText(ToDisplayText(s.text));
        if (colorChanged) SetTextColor(w, s);
        break;
    case ControlKind::Picture:
    case ControlKind::Icon:
        break;
    case ControlKind::Button:
        if (textChanged) static_cast<QPushButton*>(w)->setText(ToDisplayText(s.text));
        break;
    case ControlKind::CheckBox: {
        auto* cb = static_cast<QCheckBox*>(w);
        if (textChanged) cb->setText(ToDisplayText(s.text));
        if (!old || old->checked != s.checked || cb->isChecked() != s.checked)
            cb->setChecked(s.checked);
        if (colorChanged) SetTextColor(w, s);
        break;
    }
    case ControlKind::Edit:
        if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
            if (textChanged && FromMultiLine(pe->toPlainText()) != s.text) {
                // A growing log keeps following its end.
                QScrollBar* bar = pe->verticalScrollBar();
                const bool atEnd = bar->value() >= bar->maximum();
                const int kept = bar->value(); // read further up, it keeps its place
                pe->setPlainText(ToDisplayText(s.text));
                bar->setValue(atEnd ? bar->maximum() : kept);
            }
        } else if (auto* le = qobject_cast<QLineEdit*>(w)) {
            if (textChanged && FromDisplayText(le->text()) != s.text)
                le->setText(ToDisplayText(s.text));
        }
        break;
    case ControlKind::ComboList:
    case ControlKind::ComboEdit: {
        auto* combo = static_cast<QComboBox*>(w);
        QSignalBlocker blockEdit(combo->lineEdit());
        if (itemsChanged) {
            combo->clear();
            for (const std::string& item : s.items)
                combo->addItem(ToDisplayText(item));
            // An entry wider than the field (a described COM port) opens at full width.
            QAbstractItemView* view = combo->view();
            view->setMinimumWidth(view->sizeHintForColumn(0) + 2 * view->frameWidth() + 8);
        }
        if (selChanged) combo->setCurrentIndex(s.curSel);
        if (itemsChanged || selChanged) TipWhenCut(combo);
        // A text set by the program shows in the edit field; an empty one leaves the chosen
        // item there.
        if (kind == ControlKind::ComboEdit && textChanged && (!s.text.empty() || s.curSel < 0) &&
            FromDisplayText(combo->currentText()) != s.text)
            combo->setEditText(ToDisplayText(s.text));
        break;
    }
    case ControlKind::ListBox: {
        if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            ApplyTable(tree, s, itemsChanged, selChanged);
            break;
        }
        auto* list = static_cast<QListWidget*>(w);
        if (itemsChanged) {
            list->clear();
            for (const std::string& item : s.items)
                list->addItem(ToDisplayText(item));
        }
        if (selChanged) {
            if (s.curSel < 0) {
                list->clearSelection();
                list->setCurrentRow(-1);
            } else {
                // Current and highlighted, also when the row was current already.
                list->setCurrentRow(s.curSel, QItemSelectionModel::ClearAndSelect);
                list->scrollToItem(list->item(s.curSel));
            }
        }
        break;
    }
    case ControlKind::GroupBox:
        if (textChanged) static_cast<QGroupBox*>(w)->setTitle(ToDisplayText(s.text));
        if (colorChanged) SetTextColor(w, s);
        break;
    case ControlKind::Progress: {
        auto* bar = static_cast<QProgressBar*>(w);
        const int lo = std::min(s.rangeLo, s.rangeHi);
        const int hi = std::max(s.rangeLo, s.rangeHi);
        // Qt treats an empty range as "busy"; a Windows bar just stays empty.
        bar->setRange(lo, hi > lo ? hi : lo + 1);
        bar->setValue(std::clamp(s.pos, lo, hi > lo ? hi : lo));
        break;
    }
    case ControlKind::Plot:
        if (!old || old->points != s.points || old->rangeLo != s.rangeLo ||
            old->rangeHi != s.rangeHi || textChanged)
            static_cast<PlotView*>(w)->SetData(s.points, s.rangeLo, s.rangeHi,
                                               ToDisplayText(s.text));
        break;
    }
    if (!old || old->enabled != s.enabled) w->setEnabled(s.enabled);
    if (!old || old->visible != s.visible) w->setVisible(s.visible);
}

void DialogWidget::ApplyTable(QTreeWidget* tree, const ControlState& s, bool itemsChanged,
                              bool selChanged)
{
    const std::vector<ListColumn>& columns = s.tmpl.columns;
    if (itemsChanged) {
        // Thousands of rows are replaced at once: one layout and one paint, not one a row.
        tree->setUpdatesEnabled(false);
        tree->clear();
        QList<QTreeWidgetItem*> rows;
        rows.reserve(qsizetype(s.items.size()));
        for (const std::string& item : s.items) {
            auto* row = new QTreeWidgetItem(Cells(item));
            for (int k = 0; k < int(columns.size()); ++k)
                if (columns[k].right) row->setTextAlignment(k, CellAlignment(columns[k]));
            rows.append(row);
        }
        tree->addTopLevelItems(rows);
        tree->setUpdatesEnabled(true);
    }
    if (selChanged) {
        if (s.curSel < 0 || s.curSel >= tree->topLevelItemCount()) {
            tree->clearSelection();
            tree->setCurrentItem(nullptr);
        } else {
            QTreeWidgetItem* row = tree->topLevelItem(s.curSel);
            tree->setCurrentItem(row, 0, QItemSelectionModel::ClearAndSelect |
                                             QItemSelectionModel::Rows);
            tree->scrollToItem(row);
        }
    }
    QSignalBlocker blockHeader(tree->header());
    tree->header()->setSortIndicator(s.sortColumn,
                                     s.sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void DialogWidget::EndFromModel(int result)
{
    QDialog::done(result);
}

void DialogWidget::reject()
{
    dlg_.PressEscape();
}

void DialogWidget::keyPressEvent(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier) {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // A push button with the focus takes Enter itself, as on Windows.
            auto* button = qobject_cast<QPushButton*>(focusWidget());
            if (button && button->isVisible() && button->isEnabled())
                button->click();
            else
                dlg_.PressEnter();
            e->accept();
            return;
        }
        case Qt::Key_Escape:
            dlg_.PressEscape();
            e->accept();
            return;
        default:
            break;
        }
    }
    QDialog::keyPressEvent(e);
}

void DialogWidget::closeEvent(QCloseEvent* e)
{
    // The window goes away only when the model ends the dialog.
    e->ignore();
    dlg_.PressEscape();
}
