/*
 * Drives and draws a host widget's drifting leaf layer. leafPlaces turns a canvas size and an
 * animation time into one transform and fade per leaf; paint draws them, and leafBounds turns them
 * into repaint rectangles. reevaluate, fed by events of the host and its native window, the
 * application state and the display settings, decides visible_ and allowed_, folds time through
 * synchronize and starts or stops the timers. schedule either runs the frame timer, whose tick
 * repaints old and new leaf rectangles less the covers, or arms the single-shot wake_ for when
 * untilShown says a leaf comes out.
 */
#include "App/theme/WoodlandMotion.h"

#include "App/theme/DisplaySettings.h"
#include "App/theme/Woodland.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sorvane {

namespace {

// How one layer looks: how many leaves, their scale against the outline's own units, and the fill
// alpha at full fade.
struct Layer {
    int count;
    double scale;
    double fillOpacity;
};

constexpr Layer calmLayer{1, 1.15, 0.03};
constexpr Layer busyLayer{2, 0.9, 0.045};

struct Leaf {
    QTransform transform;
    double fade;
};

// Each leaf sits at a fraction g of its cycle: g carries it right to left across the width, waves
// it 38 units about its base height and tilts it with the wave. Example: the calm leaf at 0
// seconds has g = 0.64, so x = (1.14 − 0.8192) × width ≈ 0.32 × width.
std::vector<Leaf> leafPlaces(QSizeF size, double seconds, bool busy) {
    const Layer& layer = busy ? busyLayer : calmLayer;
    std::vector<Leaf> result;
    for (int i = 0; i < layer.count; ++i) {
        // The calm leaf takes 82 seconds a cycle; busy leaf i takes 31 + 7i seconds (31, 38) and
        // starts 0.44 of a cycle after the one before.
        const double phase = busy ? 0.28 + 0.44 * i + seconds / (31 + 7 * i) : 0.64 + seconds / 82;
        const double base = busy ? (0.24 + 0.38 * i) * size.height() : 0.55 * size.height();
        const double g = std::fmod(phase, 1.0); // keeps the sign
        // Rises over the first eighth of the cycle, falls over the last, and is 1 between: at g =
        // 0.05 it is 0.4, so a leaf fades before it jumps back to the right.
        const double fade = std::min(8 * std::min(g, 1 - g), 1.0);
        const double wave = std::sin(2 * std::numbers::pi * g);
        QTransform transform;
        // At g = 0 x is 1.14 × width and at g = 1 it is −0.14 × width, so each leaf enters and
        // leaves outside the canvas.
        transform.translate((1.14 - 1.28 * g) * size.width(), base + 38 * wave);
        transform.rotateRadians(0.35 * wave - 0.5);
        transform.scale(layer.scale, layer.scale);
        result.push_back({transform, fade});
    }
    return result;
}

// The leaf shape in its own units around the origin, built once and shared by leaves and
// leafBounds.
const QPainterPath& outline() {
    static const QPainterPath path = [] {
        QPainterPath p(QPointF(-46, 30));
        p.cubicTo(QPointF(-49, -29), QPointF(18, -44), QPointF(48, -32));
        p.cubicTo(QPointF(52, 27), QPointF(-13, 47), QPointF(-46, 30));
        p.closeSubpath();
        return p;
    }();
    return path;
}

const QPainterPath& vein() {
    static const QPainterPath path = [] {
        QPainterPath p(QPointF(-54, 36));
        p.quadTo(QPointF(0, 12), QPointF(38, -24));
        return p;
    }();
    return path;
}

// Clamped at zero, so a `from` later than `to` never yields negative time.
double secondsBetween(WoodlandMotion::TimePoint from, WoodlandMotion::TimePoint to) {
    return std::max(std::chrono::duration<double>(to - from).count(), 0.0);
}

} // namespace

// Evaluates once at the end so a host that is already shown and active starts moving at once.
WoodlandMotion::WoodlandMotion(QWidget& host, const DisplaySettings& display, Clock now)
    : host_(host), display_(display),
      now_(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); })),
      timer_(new QTimer(this)), wake_(new QTimer(this)), easing_(QEasingCurve::BezierSpline) {
    // The standard ease-in-out curve.
    easing_.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    timer_->setInterval(frameMilliseconds);
    connect(timer_, &QTimer::timeout, this, &WoodlandMotion::tick);
    wake_->setSingleShot(true);
    connect(wake_, &QTimer::timeout, this, &WoodlandMotion::schedule);
    host_.installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &WoodlandMotion::reevaluate);
    // A display setting can switch the whole layer on or off, so the whole host is repainted, not
    // only the leaf rectangles.
    connect(&display, &DisplaySettings::changed, this, [this] {
        reevaluate();
        host_.update();
    });
    watchWindow();
    reevaluate();
}

WoodlandMotion::~WoodlandMotion() {
    host_.removeEventFilter(this);
}

// The fade starts from the present opacity, so a change mid-fade turns back smoothly: a fade-in
// stopped at 0.6 fades out from 0.6. The bounds are taken before the change so leaves that vanish
// are repainted too.
void WoodlandMotion::setWorking(bool working) {
    if (working == working_) return;
    const auto before = currentBounds();
    const double from = busyOpacity();
    working_ = working;
    fadeFrom_ = from;
    fadeTo_ = targetOpacity();
    if (allowed_ && !display_.reducedMotion())
        fadeStart_ = now_();
    else
        settleFade();
    repaint(before, currentBounds());
}

void WoodlandMotion::setObscured(bool obscured) {
    if (obscured == obscured_) return;
    obscured_ = obscured;
    reevaluate();
}

// With reduced motion time stays 0, so the leaves stand still at their starting places.
double WoodlandMotion::seconds() const {
    if (display_.reducedMotion()) return 0;
    return elapsed_ + (runningSince_ ? secondsBetween(*runningSince_, now_()) : 0);
}

double WoodlandMotion::targetOpacity() const {
    return working_ && !display_.reducedMotion() ? 1 : 0;
}

// Without a running fade the opacity is its target. Example: a fade from 0 to 1 after 0.75 s has
// progress 0.5, and the symmetric ease-in-out curve gives 0.5.
double WoodlandMotion::busyOpacity() const {
    if (!fadeStart_) return fadeTo_;
    const double progress = std::min(secondsBetween(*fadeStart_, now_()) / fadeSeconds, 1.0);
    return fadeFrom_ + (fadeTo_ - fadeFrom_) * easing_.valueForProgress(progress);
}

void WoodlandMotion::settleFade() {
    fadeStart_.reset();
    fadeFrom_ = fadeTo_ = targetOpacity();
}

bool WoodlandMotion::shown() const {
    return !display_.reducedTransparency() && !display_.increasedContrast();
}

// Time advances only inside a running period, so the leaves do not move while they cannot be seen.
void WoodlandMotion::synchronize() {
    const TimePoint now = now_();
    if (runningSince_) elapsed_ += secondsBetween(*runningSince_, now);
    if (allowed_)
        runningSince_ = now;
    else
        runningSince_.reset();
}

// The native window can change on reparenting or first show, so the filter follows it; window_ is
// a QPointer and reads null once that window is gone.
void WoodlandMotion::watchWindow() {
    QWidget* top = host_.window();
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (handle == window_) return;
    if (window_) window_->removeEventFilter(this);
    window_ = handle;
    if (window_) window_->installEventFilter(this);
}

bool WoodlandMotion::eventFilter(QObject* watched, QEvent* event) {
    // Events are only observed, never consumed: the filter always returns false.
    if (watched != &host_ && watched != window_) {
        // A cover: what it hides may have changed.
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
            schedule();
            break;
        default:
            break;
        }
        return false;
    }
    switch (event->type()) {
    // Leaf places scale with the size, so a resize changes what the covers hide.
    case QEvent::Resize:
        schedule();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ActivationChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange:
    case QEvent::ParentChange:
        if (watched == &host_) watchWindow();
        reevaluate();
        break;
    case QEvent::Expose:
        if (watched == window_) reevaluate();
        break;
    default:
        break;
    }
    return false;
}

// Called on many events, so it returns early when neither visibility nor permission changed.
void WoodlandMotion::reevaluate() {
    const bool visible = host_.isVisible() && window_ && window_->isExposed() &&
                         !(host_.window()->windowState() & Qt::WindowMinimized);
    const bool allowed = visible && host_.isActiveWindow() &&
                         QGuiApplication::applicationState() == Qt::ApplicationActive && !obscured_ &&
                         !display_.reducedMotion() && !display_.reducedTransparency() &&
                         !display_.increasedContrast();
    if (!allowed && fadeStart_) {
        // A fade runs only while the leaves can be seen to move.
        const auto before = currentBounds();
        settleFade();
        repaint(before, currentBounds());
    } else if (!fadeStart_ && fadeTo_ != targetOpacity()) {
        settleFade();
        host_.update();
    }
    if (visible == visible_ && allowed == allowed_) return;
    visible_ = visible;
    // Taken before allowed_ is overwritten, so the signal fires only on a real change.
    const bool allowedChangedNow = allowed != allowed_;
    allowed_ = allowed;
    synchronize();
    if (allowed_) {
        // Restarts the drawn rectangles from where the leaves are now, so the first tick repaints
        // from there.
        drawn_ = currentBounds();
        schedule();
    } else {
        timer_->stop();
        wake_->stop();
    }
    if (allowedChangedNow) emit allowedChanged(allowed_);
}

std::vector<QRectF> WoodlandMotion::currentBounds() const {
    const QSizeF size = host_.size();
    const double now = seconds();
    auto bounds = leafBounds(size, now, false);
    if (busyOpacity() > 0) {
        const auto busy = leafBounds(size, now, true);
        bounds.insert(bounds.end(), busy.begin(), busy.end());
    }
    return bounds;
}

// The same widget added twice is kept twice; a deleted cover reads null and is skipped.
void WoodlandMotion::addCover(QWidget& widget, std::function<QRegion()> region) {
    covers_.push_back({&widget, std::move(region)});
    widget.installEventFilter(this);
    schedule();
}

QRegion WoodlandMotion::covered() const {
    QRegion result;
    for (const Cover& cover : covers_) {
        QWidget* widget = cover.widget;
        if (!widget || !widget->isVisible()) continue;
        // The given region is clipped to the widget, then moved into the host's coordinates.
        QRegion part = cover.region ? cover.region() & widget->rect() : QRegion(widget->rect());
        part.translate(widget->mapTo(&host_, QPoint(0, 0)));
        result += part;
    }
    return result;
}

// Where the leaves were and are now, less what covers them: a leaf drifting
// behind the results list costs no repaint of its rows.
void WoodlandMotion::repaint(const std::vector<QRectF>& before, const std::vector<QRectF>& after) {
    QRegion region;
    for (const auto& rect : before)
        region += rect.toAlignedRect();
    for (const auto& rect : after)
        region += rect.toAlignedRect();
    if (!region.isEmpty() && !covers_.empty()) region -= covered();
    if (!region.isEmpty()) host_.update(region);
}

void WoodlandMotion::tick() {
    // A finished fade is settled before the bounds are taken, so the last frame shows its final
    // opacity.
    if (fadeStart_ && secondsBetween(*fadeStart_, now_()) >= fadeSeconds) settleFade();
    auto next = currentBounds();
    repaint(drawn_, next);
    drawn_ = std::move(next);
    // Rescheduling lets the frames stop once every leaf has drifted behind the covers.
    schedule();
}

bool WoodlandMotion::animating() const {
    return timer_->isActive();
}

bool WoodlandMotion::busyLeavesDrawn() const {
    // Counts a fade-in still at opacity 0, whose leaves show on the next frames.
    return fadeTo_ > 0 || busyOpacity() > 0;
}

// Wait is in animation seconds, which run one to one with real seconds while allowed; ceil keeps
// the wake from coming early, e.g. 2.3 s waits 2300 ms. With no wait both timers stop until an
// event calls this again.
void WoodlandMotion::schedule() {
    if (!allowed_) return;
    const auto wait = untilShown();
    if (wait && *wait <= 0) {
        wake_->stop();
        if (!timer_->isActive()) timer_->start();
        return;
    }
    timer_->stop();
    if (wait)
        wake_->start(static_cast<int>(std::ceil(*wait * 1000)));
    else
        wake_->stop();
}

// Looks ahead frame by frame. Within the calm leaf's drift of 82 seconds every
// leaf passes every place its path holds, the livelier ones in 31 and 38.
std::optional<double> WoodlandMotion::untilShown() const {
    // The host area the covers leave open; when nothing is open no leaf can ever show.
    QRegion open(host_.rect());
    if (!covers_.empty()) open -= covered();
    if (open.isEmpty()) return std::nullopt;
    const QSizeF size = host_.size();
    const double from = seconds();
    const bool busy = busyLeavesDrawn();
    const auto shows = [&](double at, bool layer) {
        const auto bounds = leafBounds(size, at, layer);
        return std::any_of(bounds.begin(), bounds.end(),
                           [&](const QRectF& rect) { return open.intersects(rect.toAlignedRect()); });
    };
    constexpr double horizon = 82;
    constexpr double step = frameMilliseconds / 1000.0;
    // Steps one frame at a time over the calm cycle: 1224 looks at most.
    for (int frame = 0; frame * step <= horizon; ++frame) {
        const double ahead = frame * step;
        if (shows(from + ahead, false) || (busy && shows(from + ahead, true))) return ahead;
    }
    return std::nullopt;
}

void WoodlandMotion::paint(QPainter& painter) const {
    // The calm layer is drawn even while motion is not allowed; it then stands still.
    if (!shown()) return;
    const QColor art = Woodland::art.resolved(Woodland::scheme(host_.palette()));
    const QSizeF size = host_.size();
    const double now = seconds();
    leaves(painter, size, now, false, art);
    const double busy = busyOpacity();
    if (busy <= 0) return;
    painter.save();
    // Multiplies into the painter's opacity, so an outer opacity is kept.
    painter.setOpacity(painter.opacity() * busy);
    leaves(painter, size, now, true, art);
    painter.restore();
}

void WoodlandMotion::leaves(QPainter& painter, QSizeF size, double seconds, bool busy, const QColor& art) {
    const Layer& layer = busy ? busyLayer : calmLayer;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QTransform base = painter.transform();
    for (const Leaf& leaf : leafPlaces(size, seconds, busy)) {
        if (leaf.fade <= 0) continue;
        // The leaf's transform is applied first, then the painter's own, so leaves land in the
        // caller's coordinates.
        painter.setTransform(leaf.transform * base);
        QColor fill = art;
        // Example: the calm leaf at full fade is filled at alpha 0.03; the vein's 0.045 is the
        // same for both layers.
        fill.setAlphaF(static_cast<float>(layer.fillOpacity * leaf.fade));
        painter.fillPath(outline(), fill);
        QColor stroke = art;
        stroke.setAlphaF(static_cast<float>(0.045 * leaf.fade));
        painter.strokePath(vein(), QPen(stroke, 0.8));
    }
    painter.restore();
}

std::vector<QRectF> WoodlandMotion::leafBounds(QSizeF size, double seconds, bool busy) {
    // Computed once, as one box around outline and vein in leaf units.
    static const QRectF local = outline().boundingRect().united(vein().boundingRect());
    std::vector<QRectF> result;
    for (const Leaf& leaf : leafPlaces(size, seconds, busy))
        result.push_back(leaf.transform.mapRect(local).adjusted(-2, -2, 2, 2));
    return result;
}

} // namespace sorvane
