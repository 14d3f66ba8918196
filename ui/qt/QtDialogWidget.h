#pragma once
#include <QDialog>
#include <map>
#include <set>

#include "ui/Dialog.h"
#include "ui/qt/DialogMetrics.h"

class QTreeWidget;

// The window of one modal run: a widget per template control, kept in step with the
// control model. Lives on the GUI thread only; the backend feeds it model changes.
class DialogWidget : public QDialog
{
    Q_OBJECT
  public:
    DialogWidget(Dialog& dlg, QWidget* parent);

    Dialog& Model() { return dlg_; }
    BaseUnits Units() const { return units_; }
    // The widget of control id (the first one when a template repeats an id), or nullptr.
    QWidget* Control(int id) const;

    // Brings the widget of control id to the model's state.
    void ApplyControl(int id);
    void ApplyAll();
    // The model ended the dialog: closes the window and leaves exec().
    void EndFromModel(int result);

    // Escape and the close box are the model's decision, not the window's.
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    QWidget* CreateControl(const ControlTemplate& c);
    QWidget* CreateTable(const ControlTemplate& c);
    void ApplyTable(QTreeWidget* tree, const ControlState& s, bool itemsChanged,
                    bool selChanged);
    void Apply(int id, QWidget* w, const ControlState& s, const ControlState* old);
    void SetTextColor(QWidget* w, const ControlState& s);

    Dialog& dlg_;
    QFont font_;
    BaseUnits units_;
    QPalette palette_;
    std::map<int, QWidget*> controls_;
    std::set<int> repeatedIds_;
    // What each widget shows, so a change is applied only where it differs.
    std::map<int, ControlState> applied_;
};
