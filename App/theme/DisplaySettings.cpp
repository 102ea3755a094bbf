/*
 * Holds the theme's four display values and emits signals when they change. The constructor reads
 * the SORVANE_ environment overrides. setDesktop merges a Desktop report beneath them, and
 * update() emits one signal per changed value, then changed(). watchDesktop subscribes to the
 * portal's SettingChanged and then asks ReadAll asynchronously, merging its answer beneath any
 * changes already received. Both routes run the accumulated portal_ map through desktopFromPortal
 * into setDesktop. Reduced transparency never comes from the desktop.
 */
#include "App/theme/DisplaySettings.h"

#include "App/state/SessionBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace sorvane {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceSpace = QStringLiteral("org.freedesktop.appearance");
const QString gnomeInterfaceSpace = QStringLiteral("org.gnome.desktop.interface");
const QString gnomeAccessibilitySpace = QStringLiteral("org.gnome.desktop.a11y.interface");

// Case and surrounding whitespace are ignored, so " Dark " turns dark on; an unset variable or any
// other text gives nothing and leaves the value to the desktop.
std::optional<bool> flag(const QProcessEnvironment& environment, const QString& name, const QString& on,
                         const QString& off) {
    const QString value = environment.value(name).trimmed().toLower();
    if (value == on) return true;
    if (value == off) return false;
    return std::nullopt;
}

// Older portals wrap each value in one more variant.
QVariant unwrapped(QVariant value) {
    // At most four layers are removed; anything nested deeper stays a QDBusVariant and fails the
    // type checks in number() and boolean().
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<QVariant> setting(const DisplaySettings::PortalSettings& settings, const QString& space,
                                const QString& key) {
    // A missing namespace or key gives nothing, which callers treat like no preference.
    const auto found = settings.constFind(space);
    if (found == settings.cend()) return std::nullopt;
    const auto value = found->constFind(key);
    if (value == found->cend()) return std::nullopt;
    return unwrapped(*value);
}

std::optional<std::uint32_t> number(const std::optional<QVariant>& value) {
    if (!value) return std::nullopt;
    // Only integer types are accepted and converted with toUInt; strings, doubles and anything
    // else give nothing.
    switch (value->typeId()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
        return value->toUInt();
    default:
        return std::nullopt;
    }
}

std::optional<bool> boolean(const std::optional<QVariant>& value) {
    // Only a real boolean counts; a number or a string gives nothing.
    if (!value || value->typeId() != QMetaType::Bool) return std::nullopt;
    return value->toBool();
}

} // namespace

DisplaySettings::DisplaySettings(QObject* parent)
    : DisplaySettings(QProcessEnvironment::systemEnvironment(), parent) {}

DisplaySettings::DisplaySettings(const QProcessEnvironment& environment, QObject* parent)
    : QObject(parent), environment_(environment) {
    overrides_.dark = flag(environment, QStringLiteral("SORVANE_APPEARANCE"), QStringLiteral("dark"),
                           QStringLiteral("light"));
    overrides_.increasedContrast = flag(environment, QStringLiteral("SORVANE_CONTRAST"),
                                        QStringLiteral("increased"), QStringLiteral("standard"));
    overrides_.reducedTransparency = flag(environment, QStringLiteral("SORVANE_REDUCE_TRANSPARENCY"),
                                          QStringLiteral("1"), QStringLiteral("0"));
    overrides_.reducedMotion =
        flag(environment, QStringLiteral("SORVANE_REDUCE_MOTION"), QStringLiteral("1"), QStringLiteral("0"));
    // Until a desktop report arrives, each value is its override or false.
    values_.dark = overrides_.dark.value_or(false);
    values_.increasedContrast = overrides_.increasedContrast.value_or(false);
    values_.reducedTransparency = overrides_.reducedTransparency.value_or(false);
    values_.reducedMotion = overrides_.reducedMotion.value_or(false);
}

void DisplaySettings::setDesktop(const Desktop& desktop) {
    desktop_ = desktop;
    Values next;
    // Environment first, then desktop, then false: with SORVANE_APPEARANCE=light and a desktop
    // preferring dark, dark stays false.
    next.dark = overrides_.dark.value_or(desktop.dark.value_or(false));
    next.increasedContrast = overrides_.increasedContrast.value_or(desktop.increasedContrast.value_or(false));
    // The desktop report has no transparency field, so only the override can set it.
    next.reducedTransparency = overrides_.reducedTransparency.value_or(false);
    next.reducedMotion = overrides_.reducedMotion.value_or(desktop.reducedMotion.value_or(false));
    update(next);
}

void DisplaySettings::update(const Values& next) {
    const Values previous = values_;
    values_ = next;
    bool any = false;
    // Each comma expression emits and marks in one statement; changed() follows once, after all
    // per-value signals, and only if something moved.
    if (previous.dark != next.dark) emit darkChanged(next.dark), any = true;
    if (previous.increasedContrast != next.increasedContrast)
        emit increasedContrastChanged(next.increasedContrast), any = true;
    if (previous.reducedTransparency != next.reducedTransparency)
        emit reducedTransparencyChanged(next.reducedTransparency), any = true;
    if (previous.reducedMotion != next.reducedMotion)
        emit reducedMotionChanged(next.reducedMotion), any = true;
    if (any) emit changed();
}

DisplaySettings::Desktop DisplaySettings::desktopFromPortal(const PortalSettings& settings) {
    Desktop desktop;
    // color-scheme: 0 no preference, 1 prefer dark, 2 prefer light.
    const auto scheme = number(setting(settings, appearanceSpace, QStringLiteral("color-scheme")));
    // Values 1 and 2 decide; 0, a missing key or a non-integer falls back to GNOME's string, where
    // only "prefer-dark" means dark and any other string means light.
    if (scheme == 1u || scheme == 2u) {
        desktop.dark = scheme == 1u;
    } else if (const auto gnome = setting(settings, gnomeInterfaceSpace, QStringLiteral("color-scheme"));
               gnome && gnome->typeId() == QMetaType::QString) {
        desktop.dark = gnome->toString() == QStringLiteral("prefer-dark");
    }
    // contrast: 0 no preference, 1 higher.
    if (const auto contrast = number(setting(settings, appearanceSpace, QStringLiteral("contrast"))))
        desktop.increasedContrast = *contrast == 1u;
    else
        desktop.increasedContrast =
            boolean(setting(settings, gnomeAccessibilitySpace, QStringLiteral("high-contrast")));
    // reduced-motion: 0 no preference, 1 reduced.
    if (const auto motion = number(setting(settings, appearanceSpace, QStringLiteral("reduced-motion"))))
        desktop.reducedMotion = *motion == 1u;
    else if (const auto animations =
                 boolean(setting(settings, gnomeInterfaceSpace, QStringLiteral("enable-animations"))))
        desktop.reducedMotion = !*animations;
    // For contrast and motion, an appearance value other than 1 means off, and GNOME's keys are
    // read only when that value is missing or not an integer; with neither, the field stays empty
    // and setDesktop uses the default.
    return desktop;
}

void DisplaySettings::watchDesktop(const QDBusConnection& bus) {
    // Without a connection, nothing is subscribed and the defaults stand.
    if (!bus.isConnected()) return;
    // Registers the map-of-maps type so the ReadAll reply can be demarshalled into it.
    qDBusRegisterMetaType<PortalSettings>();
    QDBusConnection connection = bus;
    // Any sender: naming the portal's service would make Qt look its owner up
    // synchronously.
    connection.connect(QString(), portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    // The subscription above is made before this call, so a change sent between the call and its
    // answer is not lost.
    auto call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                               QStringLiteral("ReadAll"));
    // Only the three namespaces that desktopFromPortal reads are requested.
    call << QStringList{appearanceSpace, gnomeInterfaceSpace, gnomeAccessibilitySpace};
    // Parented to this object so it cannot outlive it; the handler schedules its deletion.
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<PortalSettings> reply = *finished;
        if (reply.isError()) return; // no portal: the defaults stand
        // Changes that arrived before the answer are newer than it.
        PortalSettings merged = reply.value();
        // Earlier signals overwrite the reply: a SettingChanged giving color-scheme 1 before
        // ReadAll answers 2 keeps 1.
        for (auto space = portal_.cbegin(); space != portal_.cend(); ++space)
            for (auto key = space->cbegin(); key != space->cend(); ++key)
                merged[space.key()][key.key()] = *key;
        portal_ = merged;
        setDesktop(desktopFromPortal(portal_));
    });
}

void DisplaySettings::watchSessionDesktop() {
    // An unconnected result makes watchDesktop return at once.
    watchDesktop(SessionBus::connection(environment_));
}

void DisplaySettings::portalSettingChanged(const QString& space, const QString& key,
                                           const QDBusVariant& value) {
    // Changes in other namespaces are dropped without touching portal_.
    if (space != appearanceSpace && space != gnomeInterfaceSpace && space != gnomeAccessibilitySpace) return;
    // Stored as sent; unwrapped() strips extra variant layers when the value is read.
    portal_[space][key] = value.variant();
    // Recomputes from the whole map, so one key's change is judged together with the keys already
    // known.
    setDesktop(desktopFromPortal(portal_));
}

} // namespace sorvane
