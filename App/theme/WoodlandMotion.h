#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QRegion>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QTimer;
class QWidget;
class QWindow;

namespace sorvane {

class DisplaySettings;

// A few slowly drifting leaves over a surface, and while `working` a second,
// livelier set that fades in. The host widget paints them (paint) over its
// background; this object decides when they move.
//
// The leaves move only while `allowed`: the host is shown and exposed, its
// window active, the application active, no sheet covers it (`obscured`), and
// neither reduced motion, reduced transparency nor increased contrast is on.
// Otherwise no timer runs. Animation time accumulates in `elapsed`, so the
// leaves resume where they stopped. While allowed, frames are drawn only while
// a leaf shows beside its covers (addCover): behind them the leaves drift on
// unseen, and a single wake-up waits for the moment one comes out, or none
// when every place their paths reach is covered.
class WoodlandMotion : public QObject {
    Q_OBJECT

  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // 1/15 s: at most fifteen frames a second.
    static constexpr int frameMilliseconds = 67;
    // The busy leaves fade in and out over this many seconds.
    static constexpr double fadeSeconds = 1.5;

    // `now` empty: the steady clock.
    WoodlandMotion(QWidget& host, const DisplaySettings& display, Clock now = {});
    ~WoodlandMotion() override;

    bool working() const { return working_; }
    void setWorking(bool working);
    bool obscured() const { return obscured_; }
    void setObscured(bool obscured);

    bool allowed() const { return allowed_; }
    // Frames are being drawn: allowed and a leaf shows now.
    bool animating() const;
    // Seconds of animation folded in by synchronize.
    double elapsed() const { return elapsed_; }
    // The animation time drawn now: 0 with reduced motion.
    double seconds() const;
    // Opacity of the busy leaves now, 0 to 1.
    double busyOpacity() const;
    // The whole layer shows (no reduced transparency, standard contrast).
    bool shown() const;

    // Folds the running period into `elapsed` and starts a new one when allowed.
    void synchronize();

    // Something opaque over the host: `widget` (a descendant of the host), or
    // only the part of it `region` gives in the widget's coordinates. While the
    // widget shows, the leaves behind it cannot be seen and are not repainted
    // there, so what draws over them is not repainted either. The region is
    // asked again whenever the widget is shown, hidden, moved, resized or painted.
    void addCover(QWidget& widget, std::function<QRegion()> region = {});

    // Draws the leaves of the host's current state over the host's area.
    void paint(QPainter& painter) const;

    // The leaves of one layer at `seconds` on a canvas of `size`.
    static void leaves(QPainter& painter, QSizeF size, double seconds, bool busy, const QColor& art);
    // Where those leaves fall, each rectangle holding one leaf and its vein.
    static std::vector<QRectF> leafBounds(QSizeF size, double seconds, bool busy);

  signals:
    void allowedChanged(bool allowed);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void reevaluate();
    void tick();
    // Starts the frames when a leaf shows now, else waits for the first one to.
    void schedule();
    // Seconds of animation until a leaf shows beside the covers: 0 when one
    // does now, none when none ever will.
    std::optional<double> untilShown() const;
    bool busyLeavesDrawn() const;
    void watchWindow();
    double targetOpacity() const;
    void settleFade();
    std::vector<QRectF> currentBounds() const;
    void repaint(const std::vector<QRectF>& before, const std::vector<QRectF>& after);
    QRegion covered() const;

    QWidget& host_;
    const DisplaySettings& display_;
    Clock now_;
    QTimer* timer_;
    QTimer* wake_;
    QPointer<QWindow> window_;
    QEasingCurve easing_;

    bool working_ = false;
    bool obscured_ = false;
    bool visible_ = false;
    bool allowed_ = false;
    double elapsed_ = 0;
    std::optional<TimePoint> runningSince_;

    double fadeFrom_ = 0;
    double fadeTo_ = 0;
    std::optional<TimePoint> fadeStart_;

    std::vector<QRectF> drawn_;

    struct Cover {
        QPointer<QWidget> widget;
        std::function<QRegion()> region;
    };
    std::vector<Cover> covers_;
};

} // namespace sorvane
