#pragma once

#include <QString>

namespace tavelo::kit {

// The QML module of the kit's control style.
inline const QString kKitStyle = QStringLiteral("Tavelo.Style");

// Makes the Qt Quick Controls (Button, TextField, Switch, Menu, Dialog, ...) wear the kit's theme, in both
// brightnesses and with the accent; the application's palette follows the theme in force (themePalette) for what
// Qt draws from the palette itself, such as Qt Quick's file and folder dialogs. Call once before the first QML
// engine loads QtQuick.Controls, with the application object made; the program adds the import path
// "qrc:/qt/qml" and imports the style's static plugin:
//
//     Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
//     Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
//     ...
//     tavelo::kit::useKitStyle();
//     engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
void useKitStyle();

} // namespace tavelo::kit
