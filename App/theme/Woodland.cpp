/*
 * Maps the theme colours onto Qt palettes. palette() builds the application palette for one
 * scheme, and scheme() reads a scheme back from a palette's window lightness. follow() installs
 * the palette now and again on every darkChanged signal. setColor() hands per-widget roles to a
 * RoleKeeper child, which re-resolves them whenever a palette change reaches the widget. This
 * keeps explicitly coloured widgets in step with the application scheme.
 */
#include "App/theme/Woodland.h"

#include "App/theme/DisplaySettings.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <map>

namespace sorvane::Woodland {

namespace {

constexpr AdaptiveColor dependenciesColor{0x4B7859, 0xACCCA3};
constexpr AdaptiveColor buildsColor{0x927242, 0xCDB583};
constexpr AdaptiveColor cachesColor{0x537C70, 0xA3C4B2};
constexpr AdaptiveColor simulatorsColor{0x5C777D, 0xA9C2C3};

// Holds the roles set through setColor on one widget and puts them back, resolved
// for the application's appearance, whenever a palette change reaches the widget.
class RoleKeeper : public QObject {
    Q_OBJECT

  public:
    // Parented to the widget, the keeper is deleted with it; setColor finds it again as a direct
    // child.
    explicit RoleKeeper(QWidget& widget) : QObject(&widget), widget_(widget) {
        widget.installEventFilter(this);
    }

    void set(QPalette::ColorRole role, const AdaptiveColor& color) {
        roles_[role] = color;
        apply();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &widget_ &&
            (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange))
            apply();
        // Returning false lets every palette event reach the widget as usual.
        return false;
    }

  private:
    void apply() {
        // The application palette decides: the widget's own may carry a surface
        // colour set here.
        const ColorScheme current = scheme(QGuiApplication::palette());
        QPalette palette = widget_.palette();
        bool changed = false;
        for (const auto& [role, color] : roles_) {
            const QColor value = color.resolved(current);
            // Only the Active and Inactive groups are written; the Disabled colours stay those of
            // the palette.
            for (auto group : {QPalette::Active, QPalette::Inactive}) {
                // A colour that is equal only by inheritance is still written, so the role becomes
                // the widget's own and survives the next application palette change.
                if (palette.color(group, role) == value && palette.isBrushSet(group, role)) continue;
                palette.setColor(group, role, value);
                changed = true;
            }
        }
        // Setting the palette sends another PaletteChange; it finds nothing to change.
        if (changed) widget_.setPalette(palette);
    }

    QWidget& widget_;
    std::map<QPalette::ColorRole, AdaptiveColor> roles_;
};

} // namespace

AdaptiveColor category(StorageKind kind) {
    switch (kind) {
    case StorageKind::dependencies:
        return dependenciesColor;
    case StorageKind::builds:
        return buildsColor;
    case StorageKind::caches:
        return cachesColor;
    case StorageKind::simulators:
        return simulatorsColor;
    case StorageKind::workspaces:
        return MakerPalette::accent;
    case StorageKind::review:
        return warning;
    }
    // Reached only for a value outside the enum's listed kinds.
    return warning;
}

QPalette palette(ColorScheme s) {
    const auto at = [s](const AdaptiveColor& color) { return color.resolved(s); };
    const QColor surface = at(main);
    const QColor text = at(ink);
    const QColor button = at(panel);
    // QPalette's argument order is window text, button, light, dark, mid, text, bright text, base,
    // window. So ink is the text, panel the button, a slightly lightened panel the light colour,
    // rule darkened 25% the dark, rule the mid, warning the bright text, row the base, and main
    // the window.
    QPalette p(text, button, button.lighter(s == ColorScheme::dark ? 130 : 104), at(rule).darker(125),
               at(rule), text, at(warning), at(row), surface);
    p.setColor(QPalette::Midlight, button);
    // The dark scheme uses a fixed colour for shadows; the light scheme uses muted.
    p.setColor(QPalette::Shadow, s == ColorScheme::dark ? QColor(0x08, 0x12, 0x0e) : at(muted));
    p.setColor(QPalette::AlternateBase, at(panel));
    p.setColor(QPalette::ToolTipBase, at(panel));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, at(muted));
    p.setColor(QPalette::Highlight, at(accent));
    p.setColor(QPalette::HighlightedText, surface);
    p.setColor(QPalette::Link, at(accent));
    p.setColor(QPalette::LinkVisited, at(accent));
    QColor disabledText = at(muted);
    // Disabled text in all three text roles is muted at 55% alpha.
    disabledText.setAlphaF(0.55f);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, at(rule));
    return p;
}

ColorScheme scheme(const QPalette& palette) {
    // The window colour comes from main, so palette(s) reads back as s as long as main's light
    // value is lighter and its dark value darker than half lightness.
    return palette.color(QPalette::Window).lightnessF() < 0.5f ? ColorScheme::dark : ColorScheme::light;
}

void setColor(QWidget& widget, QPalette::ColorRole role, const AdaptiveColor& color) {
    // The search is limited to direct children, so a keeper installed on a parent is never reused
    // for a child.
    auto* keeper = widget.findChild<RoleKeeper*>(QString(), Qt::FindDirectChildrenOnly);
    if (!keeper) keeper = new RoleKeeper(widget);
    keeper->set(role, color);
}

void follow(DisplaySettings& display) {
    QApplication::setPalette(palette(display.scheme()));
    // The connection's context is qApp, so it lasts as long as the application; display is
    // captured by reference and must live as long.
    QObject::connect(&display, &DisplaySettings::darkChanged, qApp,
                     [&display] { QApplication::setPalette(palette(display.scheme())); });
}

} // namespace sorvane::Woodland

#include "Woodland.moc"
