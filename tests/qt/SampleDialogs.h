/*
 * Builds a sample dialog template holding one control of every kind, plus helpers that drive the
 * Qt backend in tests. A test runs a Dialog with RunWith, whose body runs on the GUI thread once
 * the window is shown. Inside the body, ControlOf finds a control's widget by id. SendKey,
 * TypeInto and Click then deliver synthetic key and mouse events through QApplication::sendEvent,
 * so each event is handled before the helper returns.
 */
#pragma once
// Small templates for the backend's own tests: one control of every kind.
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>

#include "tests/qt/QtTestEnv.h"
#include "ui/Template.h"
#include "ui/qt/QtDialogWidget.h"

// sGroup is 10 and each later id is one more, so the sample ids run from 10 to 25.
enum SampleId {
    sGroup = 10,
    sComLabel,
    sComboList,
    sConnect,
    sAutoCheck,
    sFirmware, // label that reports clicks
    sEdit,
    sPassword,
    sReadOnly,
    sComboEdit,
    sList,
    sProgress,
    sLogo,       // picture
    sCasterIcon, // icon that reports clicks
    sHiddenLabel,
    sLater, // disabled button
};

inline DialogTemplate SampleTemplate(int templateId)
{
    using K = ControlKind;
    DialogTemplate t;
    t.id = templateId;
    t.title = "Sample";
    t.iconId = 128;
    // Each entry gives id, kind, x, y, width, height and text, and for some, flags and a further
    // number. IDOK and IDCANCEL are present but hidden.
    t.controls = {
        {sGroup, K::GroupBox, 4, 4, 201, 56, "Current Configuration :"},
        {sComLabel, K::Label, 10, 16, 40, 8, "Com Port :"},
        {sComboList, K::ComboList, 52, 14, 60, 60, ""},
        {sConnect, K::Button, 140, 14, 50, 14, "Connect", kDefault},
        {sAutoCheck, K::CheckBox, 10, 32, 100, 10, "Automatic Connection"},
        {sFirmware, K::Label, 120, 32, 70, 8, "FW v1.0", kNotify | kCenter},
        {sEdit, K::Edit, 10, 66, 90, 12, ""},
        {sPassword, K::Edit, 10, 80, 90, 12, "", kPassword},
        {sReadOnly, K::Edit, 10, 94, 90, 12, "read only", kReadOnly},
        {sComboEdit, K::ComboEdit, 110, 66, 90, 60, ""},
        {sList, K::ListBox, 110, 82, 90, 40, ""},
        {sProgress, K::Progress, 10, 110, 90, 8, ""},
        {sLogo, K::Picture, 10, 122, 40, 30, "", 0, 143},
        {sCasterIcon, K::Icon, 60, 143, 25, 15, "", kNotify, 145},
        {sHiddenLabel, K::Label, 100, 130, 40, 8, "Hidden", kHidden},
        {sLater, K::Button, 150, 126, 50, 14, "Later", kDisabled},
        {IDOK, K::Button, 0, 0, 10, 10, "Aceptar", kHidden},
        {IDCANCEL, K::Button, 12, 0, 10, 10, "Cancelar", kHidden},
    };
    return t;
}

// Runs dlg modally; body runs on the GUI thread once the window is up. The run is ended
// with IDOK afterwards unless body ended it; a stuck run is ended by a watchdog.
inline int RunWith(QtBackend& qt, Dialog& dlg, std::function<void(QDialog&)> body)
{
    // The callback is registered for the template's id before DoModal starts, so it fires when
    // this run's window is shown.
    qt.WhenShown(dlg.Template().id, [&qt, body](Dialog& d) {
        QDialog* w = qt.WindowOf(d);
        if (!w) {
            ADD_FAILURE() << "no window during the modal run";
        } else {
            body(*w);
        }
        // The dialog is ended with IDOK only when body did not end it, so a body that called
        // EndDialog keeps its own result as DoModal's return value.
        if (!d.Ended()) d.EndDialog(IDOK);
    });
    // The watchdog lives only until DoModal returns, so it guards this run alone, with its default
    // timeout.
    ModalWatchdog dog(dlg);
    return dlg.DoModal();
}

template <class W = QWidget> W* ControlOf(QDialog& window, int id)
{
    // The result is null when the window is not a DialogWidget or when the control is not a W.
    auto* dw = dynamic_cast<DialogWidget*>(&window);
    return dw ? dynamic_cast<W*>(dw->Control(id)) : nullptr;
}

inline void SendKey(QWidget* to, int key, const QString& text = {},
                    Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Press, then release; sendEvent is synchronous, so the widget has handled both before SendKey
    // returns.
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(to, &release);
}

inline void TypeInto(QWidget* to, const QString& text)
{
    // The key code is the upper-cased character while the event text keeps the typed case: 'a'
    // sends key 'A' with text "a".
    for (QChar ch : text)
        SendKey(to, ch.toUpper().unicode(), QString(ch));
}

// A left click: press at `press`, release at `release` (widget coordinates).
inline void Click(QWidget* w, QPoint press, QPoint release,
                  Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The press carries LeftButton as the held buttons, but the release carries NoButton, because
    // no button is held once it is let go.
    QMouseEvent down(QEvent::MouseButtonPress, press, w->mapToGlobal(press), Qt::LeftButton,
                     Qt::LeftButton, mods);
    QApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, release, w->mapToGlobal(release), Qt::LeftButton,
                   Qt::NoButton, mods);
    QApplication::sendEvent(w, &up);
}

inline void Click(QWidget* w)
{
    Click(w, w->rect().center(), w->rect().center());
}
