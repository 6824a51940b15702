/*
 * Forwards the notifier's stateChanged as changed, the one signal all QML bindings here listen to.
 */
#include "shell/qml_app_settings.h"

namespace tavelo::shell {

QmlAppSettings::QmlAppSettings(SettingsNotifier& notifier, QObject* parent)
    : QObject(parent)
    , _notifier(notifier)
{
    connect(&_notifier, &SettingsNotifier::stateChanged, this, &QmlAppSettings::changed);
}

} // namespace tavelo::shell
