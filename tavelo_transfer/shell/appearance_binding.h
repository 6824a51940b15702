#pragma once

#include "features/app_settings/app_settings.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavelo::kit {
class ThemeController;
}

namespace tavelo::shell {

// Carries the settings' theme mode to the theme in force and their language to the texts.
//   AppearanceBinding appearance(settings, *kit::ThemeController::instance(), [&](const QString& lang) { ... });
//
// A theme change is faded when the root view has attached itself (fadeAttached): the binding then announces
// fadeRequested(), the root takes a picture of the window as it is and calls commitTheme(), which switches the
// theme under the picture while it fades out. Without the root the mode is applied at once. The language goes
// to `applyLanguage` when it differs from the one applied last (and once at construction).
class AppearanceBinding : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool fadeAttached READ fadeAttached WRITE setFadeAttached NOTIFY fadeAttachedChanged)

public:
    AppearanceBinding(SettingsNotifier& settings, kit::ThemeController& theme,
        std::function<void(const QString& language)> applyLanguage, QObject* parent = nullptr);

    bool fadeAttached() const { return _fadeAttached; }
    void setFadeAttached(bool attached);
    // Applies the mode that the last fadeRequested() announced; nothing when none is pending.
    Q_INVOKABLE void commitTheme();
    bool themePending() const { return _pendingMode.has_value(); }

Q_SIGNALS:
    void fadeRequested();
    void fadeAttachedChanged();

private:
    void _update();

    SettingsNotifier& _settings;
    kit::ThemeController& _theme;
    std::function<void(const QString&)> _applyLanguage;
    std::optional<QString> _language;
    std::optional<ThemeMode> _pendingMode;
    bool _fadeAttached = false;
};

} // namespace tavelo::shell
