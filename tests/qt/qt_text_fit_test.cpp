// The dialog font and the dialog-unit conversion: every text a template carries must fit its
// control, as it does on Windows with the original font.
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>

#include "tests/qt/SampleDialogs.h"

namespace
{

class QtTextFit : public QtTest
{
};

TEST_F(QtTextFit, DialogUnitsRoundAsTheClassicDialogManager)
{
    // Base units of MS Shell Dlg 8 pt at 96 dpi (6 x 13): the numbers Windows produces.
    const BaseUnits tahoma{6, 13};
    struct Row {
        int du, px, py;
    };
    const Row rows[] = {{0, 0, 0},    {1, 2, 2},       {2, 3, 3},       {4, 6, 7},      {7, 11, 11},
                        {25, 38, 41}, {143, 215, 232}, {165, 248, 268}, {209, 314, 340}};
    for (const Row& r : rows) {
        EXPECT_EQ(DuToPxX(r.du, tahoma), r.px) << r.du;
        EXPECT_EQ(DuToPxY(r.du, tahoma), r.py) << r.du;
    }
    // Sizes are converted on their own: equal controls stay equal wherever they sit.
    const QRect a = DialogUnitsToPixels(QRect(7, 143, 25, 15), tahoma);
    const QRect b = DialogUnitsToPixels(QRect(48, 143, 25, 15), tahoma);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(a, QRect(11, 232, 38, 24));
}

TEST_F(QtTextFit, BaseUnitsComeFromTheDialogFont)
{
    QtTestBackend();
    const DialogTemplate tmpl = SampleTemplate(9301);
    const QFont font = DialogFont(tmpl);
    EXPECT_NEAR(font.pointSizeF(), 8.0, 0.01);
    const BaseUnits bu = BaseUnitsOf(font);
    const QFontMetrics fm(font);
    // x is half the average letter width rounded up, y the line height of the font.
    const double average = fm.horizontalAdvance(QStringLiteral(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           52.0;
    EXPECT_NEAR(bu.x, average, 1.0);
    EXPECT_EQ(bu.y, fm.height());
    // A size-8 sans font: the window keeps roughly the proportions it has on Windows.
    EXPECT_GE(bu.x, 5);
    EXPECT_LE(bu.x, 9);
    EXPECT_GE(bu.y, 11);
    EXPECT_LE(bu.y, 17);
}

// Why a control's text does not fit, or "" when it does.
std::string Clipped(QWidget* w)
{
    const QFontMetrics fm(w->font());
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        QString text = b->text();
        text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        // Classic buttons keep a few pixels of face on either side of their caption.
        if (fm.horizontalAdvance(text) + 8 > b->width()) return "button caption too wide";
        if (fm.height() + 4 > b->height()) return "button too low";
        return {};
    }
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
        if (c->text().isEmpty()) return {};
        if (c->sizeHint().width() > c->width()) return "check box text too wide";
        if (fm.height() > c->height()) return "check box too low";
        return {};
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (g->title().isEmpty()) return {};
        if (fm.averageCharWidth() * 2 + fm.horizontalAdvance(g->title()) > g->width())
            return "group title too wide";
        return {};
    }
    if (auto* t = qobject_cast<QTreeWidget*>(w)) {
        // Column headers: the title and the sort mark beside it fit the column.
        const QFontMetrics hm(t->header()->font());
        const int mark = t->header()->style()->pixelMetric(QStyle::PM_HeaderMarkSize) + 12;
        for (int c = 0; c < t->columnCount(); ++c)
            if (hm.horizontalAdvance(t->headerItem()->text(c)) + mark > t->columnWidth(c))
                return "column header too wide: " + t->headerItem()->text(c).toStdString();
        return {};
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text().isEmpty()) return {};
        const int width = l->contentsRect().width();
        for (const QString& word :
             l->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            if (fm.horizontalAdvance(word) > width) return "word too wide: " + word.toStdString();
        if (l->heightForWidth(l->width()) > l->height()) return "text needs more lines";
        return {};
    }
    return {};
}

TEST_F(QtTextFit, EveryTemplateTextFitsItsControl)
{
    QtTestBackend();
    int templates = 0;
    for (int id = 1; id < 1000; ++id) {
        const DialogTemplate* tmpl = FindDialogTemplate(id);
        if (!tmpl) continue;
        ++templates;
        Dialog dlg(*tmpl);
        DialogWidget window(dlg, nullptr);
        window.ApplyAll();
        for (const ControlTemplate& c : tmpl->controls) {
            QWidget* w = window.Control(c.id);
            if (!w) continue;
            const std::string why = Clipped(w);
            EXPECT_EQ(why, "") << "dialog " << id << " control " << c.id << " \"" << c.text << "\"";
        }
    }
    EXPECT_GT(templates, 0) << "no templates registered";
}

TEST_F(QtTextFit, TheCheckFindsClippedTexts)
{
    // The same check on controls made too small for their text must object.
    DialogTemplate tmpl;
    tmpl.id = 9302;
    tmpl.controls = {
        {1, ControlKind::Button, 10, 10, 12, 14, "Disconnect"},
        {2, ControlKind::CheckBox, 10, 30, 30, 10, "Automatic Connection"},
        {3, ControlKind::Label, 10, 50, 20, 8, "Com Port :"},
        {4, ControlKind::GroupBox, 10, 70, 30, 40, "Current Configuration :"},
        {5, ControlKind::Label, 10, 120, 200, 8, "Com Port :"},
        {6, ControlKind::ListBox, 10, 130, 60, 30, "", 0, 0, {{"Mountpoint", 12}, {"km", 20}}},
    };
    Dialog dlg(tmpl);
    DialogWidget window(dlg, nullptr);
    window.ApplyAll();
    for (int id : {1, 2, 3, 4, 6})
        EXPECT_NE(Clipped(window.Control(id)), "") << id;
    EXPECT_EQ(Clipped(window.Control(5)), "");
}

} // namespace
