/*
 * Follows the settings and passes their theme mode and language on. Each stateChanged runs
 * _update(), which either sets the mode directly or, with a fade attached, parks it in
 * _pendingMode until commitTheme() is called.
 */
#include "shell/appearance_binding.h"

#include "theme/theme_controller.h"

namespace tavelo::shell {

AppearanceBinding::AppearanceBinding(SettingsNotifier& settings, kit::ThemeController& theme,
    std::function<void(const QString&)> applyLanguage, QObject* parent)
    : QObject(parent)
    , _settings(settings)
    , _theme(theme)
    , _applyLanguage(std::move(applyLanguage))
{
    connect(&_settings, &SettingsNotifier::stateChanged, this, &AppearanceBinding::_update);
    // Applies the current settings at once; no fade is attached yet, so the mode is set directly.
    _update();
}

void AppearanceBinding::setFadeAttached(bool attached)
{
    if (attached == _fadeAttached)
        return;
    _fadeAttached = attached;
    Q_EMIT fadeAttachedChanged();
}

void AppearanceBinding::_update()
{
    const AppSettings& s = _settings.state();
    const ThemeMode mode = s.themeMode;
    // A pending mode counts as the current one, so another settings change during the wait does
    // not announce the same fade again.
    if (mode == _pendingMode.value_or(_theme.mode())) {
        // Unchanged (or already announced).
    } else if (_fadeAttached) {
        _pendingMode = mode;
        Q_EMIT fadeRequested();
    } else {
        _theme.setMode(mode);
    }
    if (_language != s.language) {
        _language = s.language;
        if (_applyLanguage)
            _applyLanguage(s.language);
    }
}

void AppearanceBinding::commitTheme()
{
    if (!_pendingMode)
        return;
    const ThemeMode mode = *std::exchange(_pendingMode, std::nullopt);
    _theme.setMode(mode);
}

} // namespace tavelo::shell
