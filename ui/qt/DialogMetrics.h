#pragma once
#include <QFont>
#include <QRect>
#include <QString>
#include <string>

#include "ui/Template.h"

// Pixels per dialog unit come from the dialog font, as in the classic toolkit: x from the
// average width of the letters, y from the font height.
struct BaseUnits {
    int x = 0;
    int y = 0;
};

// The font a dialog is laid out and drawn in.
QFont DialogFont(const DialogTemplate& tmpl);
BaseUnits BaseUnitsOf(const QFont& font);
// du * base / 4 horizontally and du * base / 8 vertically, rounded as MulDiv rounds.
QRect DialogUnitsToPixels(const QRect& du, BaseUnits base);
int DuToPxX(int du, BaseUnits base);
int DuToPxY(int du, BaseUnits base);

// Device bytes (UTF-8) to display text; CR LF and lone CRs become line breaks.
QString ToDisplayText(const std::string& bytes);
std::string FromDisplayText(const QString& text);
