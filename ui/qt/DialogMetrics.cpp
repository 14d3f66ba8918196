#include "ui/qt/DialogMetrics.h"

#include <QApplication>
#include <QFontMetrics>
#include <cstdlib>

namespace
{
// a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c)
{
    if (c == 0) return 0;
    const long long p = static_cast<long long>(a) * b;
    const long long q = (std::llabs(p) + c / 2) / c;
    return static_cast<int>(p < 0 ? -q : q);
}
} // namespace

QFont DialogFont(const DialogTemplate& tmpl)
{
    // "MS Shell Dlg" is a Windows alias; the desktop's own sans face stands in for it. The
    // template's point size is kept: dialog units follow the font, so the layout scales with it.
    QFont font = QApplication::font();
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(tmpl.pointSize > 0 ? tmpl.pointSize : 8);
    return font;
}

BaseUnits BaseUnitsOf(const QFont& font)
{
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    BaseUnits b;
    b.x = (width / 26 + 1) / 2;
    b.y = fm.height();
    if (b.x < 1) b.x = 1;
    if (b.y < 1) b.y = 1;
    return b;
}

int DuToPxX(int du, BaseUnits base)
{
    return MulDiv(du, base.x, 4);
}
int DuToPxY(int du, BaseUnits base)
{
    return MulDiv(du, base.y, 8);
}

QRect DialogUnitsToPixels(const QRect& du, BaseUnits base)
{
    // Position and size are converted each on its own, as the classic dialog manager does:
    // controls of one size in dialog units get one size in pixels.
    return QRect(DuToPxX(du.x(), base), DuToPxY(du.y(), base), DuToPxX(du.width(), base),
                 DuToPxY(du.height(), base));
}

QString ToDisplayText(const std::string& bytes)
{
    QString s = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

std::string FromDisplayText(const QString& text)
{
    return text.toUtf8().toStdString();
}
