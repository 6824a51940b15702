#pragma once

#include "theme/theme_controller.h"
#include "theme/theme_data.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tavelo {

class PreferenceStore;

// The application's themes: the kit's base theme of a brightness with an accent applied and the application's
// refinements. Built once per (brightness, exact accent text) and shared for the life of the process.
class AppTheme {
public:
    static constexpr auto kDefaultAccent = "#F5CF3F";

    // The same arguments give the same (identical) theme object.
    [[nodiscard]] static std::shared_ptr<const kit::ThemeData> of(
        kit::Brightness brightness, const QString& accent = defaultAccent());
    [[nodiscard]] static std::shared_ptr<const kit::ThemeData> lightTheme() { return of(kit::Brightness::light); }
    [[nodiscard]] static std::shared_ptr<const kit::ThemeData> darkTheme() { return of(kit::Brightness::dark); }
    static QString defaultAccent() { return QString::fromLatin1(kDefaultAccent); }

    // Builds without the cache (the cache calls this once per key).
    [[nodiscard]] static kit::ThemeData build(const kit::ThemeData& base, const QString& accent);
};

// The surface tones of the application's layout, for the brightness of the theme in force.
struct TransferThemeContext {
    static QColor canvasTone(const kit::ThemeData& theme);
    static QColor chromeTone(const kit::ThemeData& theme);
    static QColor cardTone(const kit::ThemeData& theme);
    // The theme's on-surface at 10 % (dark) or 7 % (light).
    static QColor selectedWash(const kit::ThemeData& theme);
};

// The stored theme mode "themeMode": 0 system, 1 light, 2 dark; missing, out of range or mistyped reads as system.
kit::ThemeMode readThemeMode(const PreferenceStore& store);

// Makes the controller (the QML `Theme`) use the application's themes with the application's accent.
void installAppTheme(kit::ThemeController& controller);

// The tones of TransferThemeContext for QML, following a theme controller.
class TransferThemeTones : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor canvasTone READ canvasTone NOTIFY changed)
    Q_PROPERTY(QColor chromeTone READ chromeTone NOTIFY changed)
    Q_PROPERTY(QColor cardTone READ cardTone NOTIFY changed)
    Q_PROPERTY(QColor selectedWash READ selectedWash NOTIFY changed)

public:
    explicit TransferThemeTones(kit::ThemeController* controller, QObject* parent = nullptr);

    QColor canvasTone() const { return TransferThemeContext::canvasTone(*_theme); }
    QColor chromeTone() const { return TransferThemeContext::chromeTone(*_theme); }
    QColor cardTone() const { return TransferThemeContext::cardTone(*_theme); }
    QColor selectedWash() const { return TransferThemeContext::selectedWash(*_theme); }

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<const kit::ThemeData> _theme; // the controller's theme, kept while it is in force
};

} // namespace tavelo
