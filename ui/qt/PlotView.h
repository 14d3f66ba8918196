#pragma once
#include <QWidget>
#include <vector>

#include "ui/Dialog.h"

// The plot control: a frame, y ticks at each whole value of the range, elapsed-time ticks
// under it, the line, and a shaded band where a gap point says there was no value.
class PlotView : public QWidget
{
  public:
    explicit PlotView(QWidget* parent) : QWidget(parent) {}
    void SetData(std::vector<PlotPoint> points, int lo, int hi, const QString& caption);

    // "m:ss", or "h:mm:ss" from an hour on.
    static QString ElapsedText(double seconds);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::vector<PlotPoint> points_;
    int lo_ = 0, hi_ = 1;
    QString caption_;
};
