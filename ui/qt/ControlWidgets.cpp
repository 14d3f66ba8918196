/*
 * Draws artwork statics, clickable static text and group frames for the Qt backend. Artwork comes
 * from compiled-in SVGs: RenderSvg fits a drawing to a logical size in device pixels, and
 * ArtPicture caches the result per widget size and pixel ratio. ClickReporter turns a left press
 * followed by a left release inside the control into one callback, fed by ArtPicture and
 * StaticText.
 */
#include "ui/qt/ControlWidgets.h"

#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

QString ArtPath(int resourceId)
{
    return QStringLiteral(":/art/%1.svg").arg(resourceId);
}

bool HasArt(int resourceId)
{
    // Ids of zero or below mean none, and a missing file is never handed to the renderer.
    if (resourceId <= 0 || !QFile::exists(ArtPath(resourceId))) return false;
    QSvgRenderer r(ArtPath(resourceId));
    return r.isValid();
}

QPixmap RenderArt(int resourceId, QSize logical, qreal dpr)
{
    if (resourceId <= 0) return {};
    return RenderSvg(ArtPath(resourceId), logical, dpr);
}

QPixmap RenderSvg(const QString& path, QSize logical, qreal dpr)
{
    if (logical.isEmpty() || !QFile::exists(path)) return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return {};
    QSizeF natural = renderer.viewBoxF().size();
    // The size falls back from the viewBox to the default size to the logical size, so an SVG with
    // neither still renders, filling the box.
    if (natural.isEmpty()) natural = renderer.defaultSize();
    if (natural.isEmpty()) natural = QSizeF(logical);
    if (dpr <= 0) dpr = 1;

    // Fit in device pixels, so a 1.5x screen gets a sharp picture of its own.
    const QSizeF box(logical.width() * dpr, logical.height() * dpr);
    // A 100x50 viewBox in a 32x32 logical box at ratio 1.5 fits 48x48 device pixels as 48x24,
    // shown as 32x16.
    const QSizeF fitted = natural.scaled(box, Qt::KeepAspectRatio);
    // Each side is rounded and kept at least 1 pixel, so a very thin drawing still gives a
    // non-null image.
    const QSize px(std::max(1, int(std::lround(fitted.width()))),
                   std::max(1, int(std::lround(fitted.height()))));
    QImage image(px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(px)));
    }
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QIcon ArtIcon(int resourceId)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pm = RenderArt(resourceId, QSize(size, size), 1.0);
        if (!pm.isNull()) icon.addPixmap(pm);
    }
    return icon;
}

void ClickReporter::Press(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) pressed_ = true;
}

void ClickReporter::Release(QMouseEvent* e, const QRect& inside)
{
    if (e->button() != Qt::LeftButton) return;
    const bool wasPressed = pressed_;
    pressed_ = false;
    // pressed_ is cleared first, so a release without a prior press, or one outside the rectangle,
    // reports nothing.
    if (wasPressed && onClick_ && inside.contains(e->position().toPoint())) onClick_();
}

ArtPicture::ArtPicture(int resourceId, std::function<void()> onClick, QWidget* parent)
    : QWidget(parent), resourceId_(resourceId), onClick_(onClick), clicks_(std::move(onClick))
{
    if (onClick_) setCursor(Qt::PointingHandCursor);
}

bool ArtPicture::HasPicture() const
{
    return HasArt(resourceId_);
}

void ArtPicture::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    // The picture is rendered again only when the widget size or the screen's pixel ratio changes.
    if (cacheSize_ != size() || !qFuzzyCompare(cacheDpr_, dpr)) {
        cache_ = RenderArt(resourceId_, size(), dpr);
        cacheSize_ = size();
        cacheDpr_ = dpr;
    }
    if (cache_.isNull()) return;
    // Device size over ratio gives the logical size, which is centred; the kept aspect may leave
    // margins on one side.
    const QSizeF shown = QSizeF(cache_.size()) / cache_.devicePixelRatio();
    const QPointF at((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0);
    QPainter p(this);
    p.drawPixmap(at, cache_);
}

void ArtPicture::mousePressEvent(QMouseEvent* e)
{
    clicks_.Press(e);
    QWidget::mousePressEvent(e);
}

void ArtPicture::mouseReleaseEvent(QMouseEvent* e)
{
    clicks_.Release(e, rect());
    QWidget::mouseReleaseEvent(e);
}

StaticText::StaticText(std::function<void()> onClick, QWidget* parent)
    : QLabel(parent), notify_(bool(onClick)), clicks_(std::move(onClick))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

void StaticText::mousePressEvent(QMouseEvent* e)
{
    // Without a handler the reporter is not fed, so a plain label ignores clicks.
    if (notify_) clicks_.Press(e);
    QLabel::mousePressEvent(e);
}

void StaticText::mouseReleaseEvent(QMouseEvent* e)
{
    if (notify_) clicks_.Release(e, rect());
    QLabel::mouseReleaseEvent(e);
}

void GroupFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    const int lineY = fm.height() / 2;
    p.setPen(QColor(0xc0, 0xc0, 0xc0));
    p.drawRect(QRect(0, lineY, width() - 1, height() - 1 - lineY));
    if (title().isEmpty()) return;
    // The line stops short of the title, which sits one character in from the left.
    const int pad = std::max(2, fm.averageCharWidth() / 3);
    const int x = fm.averageCharWidth();
    const QRect textRect(x, 0, std::min(fm.horizontalAdvance(title()) + 2 * pad, width() - x),
                         fm.height());
    // The window colour blanks the frame line behind the title.
    p.fillRect(textRect, palette().color(QPalette::Window));
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(textRect.adjusted(pad, 0, 0, 0),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title());
}
