#pragma once

#include "App/theme/MakerPalette.h"

#include <QDBusConnection>
#include <QMap>
#include <QObject>
#include <QProcessEnvironment>
#include <QVariantMap>

#include <optional>

class QDBusVariant;

namespace sorvane {

// The desktop's appearance and accessibility settings the theme follows: dark,
// increased contrast, reduced transparency and reduced motion.
//
// Each value comes from the environment when set there (SORVANE_APPEARANCE=light|dark,
// SORVANE_CONTRAST=standard|increased, SORVANE_REDUCE_MOTION=0|1,
// SORVANE_REDUCE_TRANSPARENCY=0|1), else from what the desktop reports, else the
// default: light, standard contrast, transparency and motion allowed. Linux
// desktops have no reduced-transparency setting, so only the environment sets it.
class DisplaySettings : public QObject {
    Q_OBJECT

  public:
    // What the desktop reported; an absent value leaves the default.
    struct Desktop {
        std::optional<bool> dark;
        std::optional<bool> increasedContrast;
        std::optional<bool> reducedMotion;
        bool operator==(const Desktop&) const = default;
    };

    // The portal's settings: namespace to key to value, as its ReadAll returns them.
    using PortalSettings = QMap<QString, QVariantMap>;

    explicit DisplaySettings(QObject* parent = nullptr);
    explicit DisplaySettings(const QProcessEnvironment& environment, QObject* parent = nullptr);

    bool dark() const { return values_.dark; }
    ColorScheme scheme() const { return values_.dark ? ColorScheme::dark : ColorScheme::light; }
    bool increasedContrast() const { return values_.increasedContrast; }
    bool reducedTransparency() const { return values_.reducedTransparency; }
    bool reducedMotion() const { return values_.reducedMotion; }

    // Takes what the desktop reports now; values the environment sets stay.
    void setDesktop(const Desktop& desktop);

    // Asks the desktop portal on `bus` for its settings without waiting for the
    // answer, and follows its SettingChanged signal from then on.
    void watchDesktop(const QDBusConnection& bus);

    // watchDesktop on the session bus, when the environment names one; never
    // starts a bus.
    void watchSessionDesktop();

    // The portal's "org.freedesktop.appearance" keys (color-scheme, contrast,
    // reduced-motion) where it has them, else GNOME's (color-scheme,
    // enable-animations, high-contrast).
    static Desktop desktopFromPortal(const PortalSettings& settings);

  signals:
    void darkChanged(bool dark);
    void increasedContrastChanged(bool increased);
    void reducedTransparencyChanged(bool reduced);
    void reducedMotionChanged(bool reduced);
    // After any of the above.
    void changed();

  private slots:
    void portalSettingChanged(const QString& space, const QString& key, const QDBusVariant& value);

  private:
    struct Values {
        bool dark = false;
        bool increasedContrast = false;
        bool reducedTransparency = false;
        bool reducedMotion = false;
    };
    struct Overrides {
        std::optional<bool> dark;
        std::optional<bool> increasedContrast;
        std::optional<bool> reducedTransparency;
        std::optional<bool> reducedMotion;
    };

    void update(const Values& next);

    QProcessEnvironment environment_;
    Overrides overrides_;
    Desktop desktop_;
    Values values_;
    PortalSettings portal_;
};

} // namespace sorvane
