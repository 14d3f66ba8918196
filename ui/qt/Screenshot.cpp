/*
 * Captures the window a dialog shows under the Qt backend and saves it as PNG, flushing pending
 * model changes first.
 */
#include "ui/qt/Screenshot.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>

#include "ui/Dialog.h"
#include "ui/qt/QtBackend.h"

bool SaveScreenshot(Dialog& dlg, const std::string& pngPath)
{
    // Any other backend has no window to grab, so the result is false.
    auto* qt = dynamic_cast<QtBackend*>(&CurrentBackend());
    if (!qt) return false;
    qt->Flush(dlg);
    QDialog* window = qt->WindowOf(dlg);
    if (!window) return false;
    const QString path = QString::fromStdString(pngPath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QPixmap shot = window->grab();
    return !shot.isNull() && shot.save(path, "PNG");
}
