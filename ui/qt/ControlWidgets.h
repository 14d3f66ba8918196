#pragma once
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <functional>

// Artwork is compiled in as ":/art/<resource id>.svg".
QString ArtPath(int resourceId);
bool HasArt(int resourceId);
// The artwork rendered to fit `logical` (aspect kept, centred) at the given device pixel
// ratio; a null pixmap when the resource is missing or broken.
QPixmap RenderArt(int resourceId, QSize logical, qreal devicePixelRatio);
QPixmap RenderSvg(const QString& path, QSize logical, qreal devicePixelRatio);
// Window icon in the usual sizes; empty when the resource is missing.
QIcon ArtIcon(int resourceId);

// Reports a click (press and release of the left button inside the control), as a static
// with the notify style does.
class ClickReporter
{
  public:
    explicit ClickReporter(std::function<void()> onClick) : onClick_(std::move(onClick)) {}
    void Press(QMouseEvent* e);
    void Release(QMouseEvent* e, const QRect& inside);

  private:
    std::function<void()> onClick_;
    bool pressed_ = false;
};

// Bitmap and icon statics: the SVG scaled into the control's rectangle, rendered at the
// screen's pixel size so it stays crisp.
class ArtPicture : public QWidget
{
  public:
    ArtPicture(int resourceId, std::function<void()> onClick, QWidget* parent);
    int ResourceId() const { return resourceId_; }
    // Whether the artwork could be drawn (tests check the art exists).
    bool HasPicture() const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    int resourceId_;
    std::function<void()> onClick_;
    ClickReporter clicks_;
    QPixmap cache_;
    QSize cacheSize_;
    qreal cacheDpr_ = 0;
};

// Static text; reports clicks when the template asks for it.
class StaticText : public QLabel
{
  public:
    StaticText(std::function<void()> onClick, QWidget* parent);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    bool notify_;
    ClickReporter clicks_;
};

// Group box frame drawn as the classic one: a thin line with the title in the font of the
// dialog, on the dialog's white (the style's own tints the inside).
class GroupFrame : public QGroupBox
{
  public:
    explicit GroupFrame(QWidget* parent) : QGroupBox(parent) {}

  protected:
    void paintEvent(QPaintEvent*) override;
};
