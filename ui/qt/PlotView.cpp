#include "ui/qt/PlotView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

void PlotView::SetData(std::vector<PlotPoint> points, int lo, int hi, const QString& caption)
{
    points_ = std::move(points);
    lo_ = std::min(lo, hi);
    hi_ = std::max(lo, hi);
    if (hi_ == lo_) ++hi_;
    caption_ = caption;
    update();
}

QString PlotView::ElapsedText(double seconds)
{
    const long long s = std::max(0LL, (long long)std::llround(seconds));
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void PlotView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QFontMetrics fm(font());
    const QColor ink = palette().color(QPalette::WindowText);

    // Room for the caption above, the y labels on the left, the time labels below and half a
    // time label on the right, so no text is cut at the edges.
    const int yLabelW = std::max(fm.horizontalAdvance(QString::number(lo_)),
                                 fm.horizontalAdvance(QString::number(hi_)));
    const QRect area(yLabelW + 8, fm.height() + 4,
                     width() - yLabelW - 8 - fm.horizontalAdvance(QStringLiteral("00:00")) / 2 - 4,
                     height() - 2 * fm.height() - 10);
    p.setPen(ink);
    p.drawText(QRect(0, 0, width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter, caption_);
    if (area.width() < 10 || area.height() < 10) return;

    double x0 = 0, x1 = 10;
    if (!points_.empty()) {
        x0 = points_.front().x;
        x1 = std::max(points_.back().x, x0 + 10); // ten seconds at least: a first step shows
    }
    const auto px = [&](double x) {
        return area.left() + (x - x0) / (x1 - x0) * area.width();
    };
    const auto py = [&](double y) {
        return area.bottom() - (y - lo_) / double(hi_ - lo_) * area.height();
    };

    // Bands where the modem was lost: from a gap point to the next point (or the end).
    for (size_t i = 0; i < points_.size(); ++i) {
        if (!points_[i].gap) continue;
        const double until = i + 1 < points_.size() ? points_[i + 1].x : x1;
        const QRectF band(QPointF(px(points_[i].x), area.top()),
                          QPointF(std::max(px(until), px(points_[i].x) + 2), area.bottom()));
        p.fillRect(band, QColor(0xf6, 0xd5, 0xd5));
        const QString lost = QStringLiteral("lost");
        if (band.width() > fm.horizontalAdvance(lost) + 4) {
            p.setPen(QColor(0xa0, 0x30, 0x30));
            p.drawText(band.adjusted(0, 2, 0, 0), Qt::AlignHCenter | Qt::AlignTop, lost);
        }
    }

    // Level grid and labels.
    for (int v = lo_; v <= hi_; ++v) {
        const int y = int(std::lround(py(v)));
        p.setPen(QColor(0xe4, 0xe4, 0xe4));
        if (v != lo_ && v != hi_) p.drawLine(area.left() + 1, y, area.right() - 1, y);
        p.setPen(ink);
        p.drawText(QRect(0, y - fm.height() / 2, yLabelW + 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }

    // Time ticks: the smallest round step that leaves room for every label.
    static const int kSteps[] = {5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400};
    const int labelW = fm.horizontalAdvance(ElapsedText(x1 - x0)) + 12;
    const int maxTicks = std::max(1, area.width() / labelW);
    int step = kSteps[std::size(kSteps) - 1];
    for (int s : kSteps) {
        if ((x1 - x0) / s <= maxTicks) {
            step = s;
            break;
        }
    }
    for (double t = 0; t <= x1 - x0 + 1e-9; t += step) {
        const int x = int(std::lround(px(x0 + t)));
        p.setPen(ink);
        p.drawLine(x, area.bottom(), x, area.bottom() + 3);
        const QString text = ElapsedText(t);
        const int w = fm.horizontalAdvance(text);
        p.drawText(QRect(x - w / 2 - 1, area.bottom() + 4, w + 2, fm.height()), Qt::AlignCenter,
                   text);
    }

    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(area.adjusted(0, 0, -1, -1));

    if (points_.empty()) {
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawText(area, Qt::AlignCenter, QStringLiteral("no samples yet"));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    QPen line(QColor(0x1f, 0x5f, 0xb0), 2);
    line.setJoinStyle(Qt::MiterJoin);
    p.setPen(line);
    QPainterPath path;
    bool open = false;
    // A level seen once (a line needs two points) and the level now: dots.
    std::vector<QPointF> lone;
    for (size_t i = 0; i < points_.size(); ++i) {
        const PlotPoint& pt = points_[i];
        if (pt.gap) {
            open = false;
            continue;
        }
        const QPointF at(px(pt.x), py(std::clamp(pt.y, double(lo_), double(hi_))));
        if (!open) {
            path.moveTo(at);
            open = true;
            if (i + 1 == points_.size() || points_[i + 1].gap) lone.push_back(at);
        } else if (i + 1 == points_.size()) {
            // The level now: a dot, also where it only just changed (a bare vertical edge).
            path.lineTo(QPointF(at.x(), path.currentPosition().y()));
            path.lineTo(at);
            lone.push_back(at);
        } else {
            // Levels are steps: a change is a vertical edge, not a slope.
            path.lineTo(QPointF(at.x(), path.currentPosition().y()));
            path.lineTo(at);
        }
    }
    p.drawPath(path);
    p.setBrush(line.color());
    for (const QPointF& at : lone)
        p.drawEllipse(at, 2.5, 2.5);
}
