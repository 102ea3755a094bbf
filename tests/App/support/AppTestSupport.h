#pragma once

#include "App/theme/WoodlandMotion.h"
#include "Core/base/Date.h"

#include <QApplication>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTest>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QColor;
class QWidget;

namespace sorvane::test {

// What every widget test runs under: the Fusion style, DejaVu Sans at 10
// points and the light Woodland palette, so pixels and text widths do not
// depend on the machine. Locale and zone come from the environment CTest sets
// (LC_ALL=en_US.UTF-8, TZ=UTC).
void prepareApplication();

// The object named `id` under `window`, of type T. On a miss it fails the test
// with a message naming the id, the type and the names that were there, and
// returns nullptr; use FIND to stop the test as well.
template <class T = QWidget> T* find(const QObject* window, const QString& id);

// The first widget of type T under `parent` whose text is `text`, or nullptr.
template <class T> T* withText(const QWidget& parent, const QString& text);

// Whether a label under `window` that it shows reads `text`.
bool showsText(const QWidget& window, const QString& text);

// The message find gives when `id` is missing (or of another type than `type`).
QString describeMiss(const QObject* window, const QString& id, const char* type);

// The pixels the window system shows for `widget`'s window: the backing store,
// so only painting that really happened is seen.
QImage shownPixels(QWidget& widget);

// Where `text`, drawn alone in `font`, lies in `image`: the left edge of its
// ink at the place where it matches the image best (normalized correlation of
// grey values, so the colours need not be the same), or nullopt when no place
// correlates 0.8 or more.
std::optional<int> inkLeft(const QImage& image, const QString& text, const QFont& font);

// The first and last columns of `image` that hold ink, the paper being its most
// common colour; {-1, -1} for a blank image.
std::pair<int, int> inkColumns(const QImage& image);

// The contrast ratio of two colours by relative luminance, 1 (the same) to 21
// (black and white).
double contrast(const QColor& a, const QColor& b);

// Two clocks a test moves by hand: a monotonic one for animation and a wall
// clock for dates. Both start at fixed points.
class FakeClock {
  public:
    static constexpr std::int64_t startUnixSeconds = 1'709'543'112; // 2024-03-04 09:05:12 UTC

    void advance(double seconds);
    WoodlandMotion::TimePoint monotonicNow() const { return monotonic_; }
    Date now() const { return wall_; }

    WoodlandMotion::Clock monotonic() {
        return [this] { return monotonic_; };
    }
    std::function<Date()> wall() {
        return [this] { return wall_; };
    }

  private:
    WoodlandMotion::TimePoint monotonic_{std::chrono::hours(1)};
    Date wall_{std::chrono::seconds(startUnixSeconds)};
};

template <class T> T* withText(const QWidget& parent, const QString& text) {
    for (auto* each : parent.findChildren<T*>())
        if (each->text() == text) return each;
    return nullptr;
}

template <class T> T* find(const QObject* window, const QString& id) {
    T* found = window ? window->findChild<T*>(id) : nullptr;
    if (!found)
        QTest::qFail(qPrintable(describeMiss(window, id, T::staticMetaObject.className())), __FILE__,
                     __LINE__);
    return found;
}

} // namespace sorvane::test

// Sets `variable` to the object named `id` under `window`, or fails and leaves
// the test function.
#define FIND(variable, window, id)                                                                           \
    do {                                                                                                     \
        variable = ::sorvane::test::find<std::remove_pointer_t<decltype(variable)>>(window, id);             \
        if (!variable) return;                                                                               \
    } while (false)

// A Qt Test main that prepares the application first.
#define SORVANE_APP_TEST_MAIN(TestObject)                                                                    \
    int main(int argc, char** argv) {                                                                        \
        QApplication application(argc, argv);                                                                \
        ::sorvane::test::prepareApplication();                                                               \
        TestObject test;                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                              \
    }
