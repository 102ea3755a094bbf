#include "App/theme/DisplaySettings.h"
#include "App/theme/Woodland.h"
#include "App/theme/WoodlandBackground.h"
#include "support/AppTestSupport.h"

#include <QAbstractEventDispatcher>
#include <QPaintEvent>

#include <memory>

using namespace sorvane;

namespace {

// Timers registered for the motion layer or any of its children.
int registeredTimers(const QObject& layer) {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    int count = static_cast<int>(dispatcher->registeredTimers(const_cast<QObject*>(&layer)).size());
    for (QObject* child : layer.findChildren<QObject*>())
        count += static_cast<int>(dispatcher->registeredTimers(child).size());
    return count;
}

// The motion layer's timers that draw frames, and the others (a wake-up).
std::pair<int, int> frameAndOtherTimers(const QObject& layer) {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    std::pair<int, int> counts;
    for (const QObject* object : layer.findChildren<QObject*>())
        for (const auto& timer : dispatcher->registeredTimers(const_cast<QObject*>(object)))
            ++(timer.interval == WoodlandMotion::frameMilliseconds ? counts.first : counts.second);
    return counts;
}

// Collects the areas the host repaints.
class PaintLog : public QObject {
  public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

} // namespace

class WoodlandMotionTests : public QObject {
    Q_OBJECT

    test::FakeClock clock;
    std::unique_ptr<DisplaySettings> display;
    std::unique_ptr<WoodlandBackground> host;
    WoodlandMotion* motion = nullptr;

    // A main surface with motion, shown and active.
    bool showActive() {
        host->show();
        return QTest::qWaitForWindowActive(host.get());
    }

  private slots:
    void init() {
        clock = {};
        display = std::make_unique<DisplaySettings>(QProcessEnvironment());
        host = std::make_unique<WoodlandBackground>(WoodlandBackground::Surface::main, *display);
        host->resize(1000, 700);
        motion = &host->addMotion(clock.monotonic());
    }

    void cleanup() {
        host.reset();
        display.reset();
    }

    void runsOnlyWhileItCanBeSeen() {
        QVERIFY(!motion->allowed()); // not shown yet
        QCOMPARE(registeredTimers(*motion), 0);
        QVERIFY(showActive());
        QVERIFY(motion->allowed());
        QCOMPARE(registeredTimers(*motion), 1);

        motion->setObscured(true); // a sheet covers the window
        QVERIFY(!motion->allowed());
        QCOMPARE(registeredTimers(*motion), 0);
        motion->setObscured(false);
        QVERIFY(motion->allowed());

        QWidget other; // another window takes activation
        other.show();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_VERIFY(!motion->allowed());
        QCOMPARE(registeredTimers(*motion), 0);
        host->activateWindow();
        QTRY_VERIFY(motion->allowed());

        host->hide();
        QVERIFY(!motion->allowed());
        QCOMPARE(registeredTimers(*motion), 0);
    }

    void accessibilitySettingsStopIt_data() {
        QTest::addColumn<int>("setting");
        QTest::newRow("reduced motion") << 0;
        QTest::newRow("increased contrast") << 1;
    }

    void accessibilitySettingsStopIt() {
        QFETCH(int, setting);
        QVERIFY(showActive());
        motion->setWorking(true);
        display->setDesktop({.dark = {}, .increasedContrast = setting == 1, .reducedMotion = setting == 0});
        QVERIFY(!motion->allowed());
        QCOMPARE(registeredTimers(*motion), 0);
        if (setting == 0) {
            // Reduced motion: the calm leaves rest at their place for 0 seconds and
            // the busy leaves are gone.
            clock.advance(30);
            QCOMPARE(motion->seconds(), 0.0);
            QCOMPARE(motion->busyOpacity(), 0.0);
            QVERIFY(motion->shown());
        } else {
            QVERIFY(!motion->shown());
        }
    }

    void reducedTransparencyComesOnlyFromTheEnvironment() {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("SORVANE_REDUCE_TRANSPARENCY"), QStringLiteral("1"));
        DisplaySettings solid(environment);
        WoodlandBackground surface(WoodlandBackground::Surface::main, solid);
        WoodlandMotion& layer = surface.addMotion(clock.monotonic());
        surface.show();
        QVERIFY(QTest::qWaitForWindowActive(&surface));
        QVERIFY(!layer.allowed());
        QVERIFY(!layer.shown());
        QCOMPARE(registeredTimers(layer), 0);
    }

    void resumesWhereItStopped() {
        QVERIFY(showActive());
        clock.advance(10);
        QCOMPARE(motion->seconds(), 10.0);
        motion->setObscured(true);
        QCOMPARE(motion->elapsed(), 10.0);
        clock.advance(100); // covered: time passes, the leaves do not move
        QCOMPARE(motion->seconds(), 10.0);
        motion->setObscured(false);
        QCOMPARE(motion->seconds(), 10.0);
        clock.advance(5);
        QCOMPARE(motion->seconds(), 15.0);
    }

    void busyLeavesFadeOnlyWhileAllowed() {
        QVERIFY(showActive());
        motion->setWorking(true);
        QCOMPARE(motion->busyOpacity(), 0.0);
        clock.advance(0.75);
        QVERIFY(qAbs(motion->busyOpacity() - 0.5) < 0.01); // the ease-in-out midpoint
        clock.advance(0.75);
        QCOMPARE(motion->busyOpacity(), 1.0);
        motion->setWorking(false);
        clock.advance(0.3);
        QVERIFY(motion->busyOpacity() > 0.5 && motion->busyOpacity() < 1);
        clock.advance(1.2);
        QCOMPARE(motion->busyOpacity(), 0.0);

        motion->setObscured(true); // not allowed: changes are immediate
        motion->setWorking(true);
        QCOMPARE(motion->busyOpacity(), 1.0);
        motion->setWorking(false);
        QCOMPARE(motion->busyOpacity(), 0.0);

        motion->setObscured(false); // a fade cut short by a sheet ends at once
        motion->setWorking(true);
        clock.advance(0.5);
        motion->setObscured(true);
        QCOMPARE(motion->busyOpacity(), 1.0);
    }

    void repaintsOnlyTheLeaves() {
        QVERIFY(showActive());
        motion->setWorking(true);
        clock.advance(2);
        QTest::qWait(2 * WoodlandMotion::frameMilliseconds);
        PaintLog log;
        host->installEventFilter(&log);
        clock.advance(1.0 / 15);
        QTRY_VERIFY(!log.painted.isEmpty());
        qint64 area = 0;
        for (const QRect& rect : log.painted)
            area += qint64(rect.width()) * rect.height();
        // Three leaves of at most 2 × 2 × 1.15 × 60 points square each, not the window.
        QVERIFY2(area < 1000 * 700 / 5, qPrintable(QString::number(area)));
        QRegion leaves;
        for (const QRectF& rect : WoodlandMotion::leafBounds(host->size(), motion->seconds(), true))
            leaves += rect.toAlignedRect();
        QVERIFY(log.painted.intersects(leaves));
    }

    // Behind what covers it no leaf is repainted, and neither is the cover; a
    // hidden cover hides nothing. (Qt itself spares what a child fills opaquely;
    // these covers paint nothing of their own, as list rows over the leaves.)
    void coveredLeavesAreNotRepainted() {
        auto* whole = new QWidget(host.get());
        whole->setGeometry(host->rect());
        motion->addCover(*whole);
        // Only the left half of this one hides what is behind it.
        auto* half = new QWidget(host.get());
        half->setGeometry(host->rect());
        half->hide();
        const QRect left(0, 0, host->width() / 2, host->height());
        motion->addCover(*half, [left] { return QRegion(left); });
        QVERIFY(showActive());
        motion->setWorking(true);
        PaintLog log;
        host->installEventFilter(&log);
        whole->installEventFilter(&log);
        const auto run = [&](int frames) {
            log.painted = {};
            for (int frame = 0; frame < frames; ++frame) {
                clock.advance(0.5);
                QTest::qWait(WoodlandMotion::frameMilliseconds + 10);
            }
        };
        run(6);
        QVERIFY(log.painted.isEmpty());

        whole->hide();
        half->show();
        QTest::qWait(100); // the repaint of what the hidden cover showed
        run(40);           // 20 s: the calm leaf crosses into the right half, the busy ones cross it
        QVERIFY(!log.painted.isEmpty());
        QVERIFY(!log.painted.intersects(left));
    }

    // Behind opaque covers the calm leaf drifts on unseen: no frame is drawn
    // while it is hidden, and a wake-up waits only while some place of its
    // path still shows.
    void noFramesWhileTheLeafIsCovered_data() {
        QTest::addColumn<QRect>("cover");
        QTest::addColumn<int>("frameTimers");
        QTest::addColumn<int>("wakeUps");
        QTest::newRow("nothing covered") << QRect() << 1 << 0;
        QTest::newRow("the whole surface") << QRect(0, 0, 1000, 700) << 0 << 0;
        QTest::newRow("the band it drifts along") << QRect(0, 220, 1000, 330) << 0 << 0;
        QTest::newRow("where it is, the leading side open") << QRect(150, 0, 850, 700) << 0 << 1;
    }
    void noFramesWhileTheLeafIsCovered() {
        QFETCH(QRect, cover);
        QFETCH(int, frameTimers);
        QFETCH(int, wakeUps);
        // The band holds the leaf's whole path.
        QRect path;
        for (double at = 0; at < 82; at += 0.25)
            path |= WoodlandMotion::leafBounds(host->size(), at, false).front().toAlignedRect();
        QVERIFY2(QRect(0, 220, 1000, 330).contains(path.intersected(host->rect())),
                 qPrintable(QStringLiteral("%1 to %2").arg(path.top()).arg(path.bottom())));
        if (!cover.isNull()) {
            auto* opaque = new QWidget(host.get());
            opaque->setGeometry(cover);
            motion->addCover(*opaque);
        }
        QVERIFY(showActive());
        QVERIFY(motion->allowed());
        QCOMPARE(frameAndOtherTimers(*motion), std::make_pair(frameTimers, wakeUps));
    }

    // The frames come back as soon as a leaf shows: when its cover goes, or
    // when the drift has carried it out from behind one.
    void framesResumeWhenTheLeafShows() {
        auto* opaque = new QWidget(host.get());
        opaque->setGeometry(150, 0, 850, 700);
        motion->addCover(*opaque);
        QVERIFY(showActive());
        QCOMPARE(frameAndOtherTimers(*motion), std::make_pair(0, 1));
        opaque->hide();
        QCOMPARE(frameAndOtherTimers(*motion), std::make_pair(1, 0));
        opaque->show();
        QCOMPARE(frameAndOtherTimers(*motion), std::make_pair(0, 1));

        // The wake-up is due when the leaf first reaches past the cover's edge.
        double out = 0;
        while (WoodlandMotion::leafBounds(host->size(), motion->seconds() + out, false).front().left() >= 150)
            out += 1.0 / 15;
        auto* dispatcher = QAbstractEventDispatcher::instance();
        int wake = 0;
        for (const QObject* object : motion->findChildren<QObject*>())
            for (const auto& timer : dispatcher->registeredTimers(const_cast<QObject*>(object)))
                wake = static_cast<int>(timer.interval);
        QVERIFY2(qAbs(wake - out * 1000) <= 100, qPrintable(QStringLiteral("%1 for %2").arg(wake).arg(out)));
        clock.advance(out - 0.5);
        opaque->repaint();
        QCOMPARE(frameAndOtherTimers(*motion).first, 0);
        clock.advance(0.5);
        opaque->repaint();
        QCOMPARE(frameAndOtherTimers(*motion), std::make_pair(1, 0));
    }

    void drawsNothingWhereNoLeafIs() {
        // The first frame: the calm leaf is at 0.32 of the width, the busy ones
        // fade in from the trailing edge. Outside them the surface is the background.
        QVERIFY(showActive());
        const QImage still = host->grab().toImage();
        WoodlandBackground bare(WoodlandBackground::Surface::main, *display);
        bare.resize(host->size());
        const QImage background = bare.grab().toImage();
        QRegion leaves;
        for (const QRectF& rect : WoodlandMotion::leafBounds(host->size(), 0, false))
            leaves += rect.toAlignedRect();
        int inside = 0;
        for (int y = 0; y < still.height(); ++y)
            for (int x = 0; x < still.width(); ++x) {
                if (still.pixel(x, y) == background.pixel(x, y)) continue;
                QVERIFY2(leaves.contains(QPoint(x, y)), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
                ++inside;
            }
        QVERIFY(inside > 100);
    }
};

SORVANE_APP_TEST_MAIN(WoodlandMotionTests)
#include "WoodlandMotionTests.moc"
