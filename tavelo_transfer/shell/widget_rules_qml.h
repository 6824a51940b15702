#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavelo::shell {

// The shared widgets' rules for QML, as the singleton `WidgetRules` of Tavelo.App. Values are named as on the
// wire ("inProgress", "android", "offline"); an unknown name reads as the enum's first or unknown value.
class WidgetRulesQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(WidgetRules)
    QML_SINGLETON
public:
    using QObject::QObject;

    // {busy, label, hasColor, color}
    Q_INVOKABLE QVariantMap transferStatusLine(const QString& state, bool preparing) const;
    Q_INVOKABLE double toolbarActionsMaxWidth(double innerWidth, bool hasClose) const;
    Q_INVOKABLE double toolbarActionsScale(double rowWidth, double maxWidth) const;
    Q_INVOKABLE bool toolbarSubtitleShown(double widthLeft) const;
    // {box, circle, glyph, badge, osGlyph, cableGlyph, osBadgeX, osBadgeY}
    Q_INVOKABLE QVariantMap avatarGeometry(double size) const;
    // {filled, dashed, emphasised, dimmed, opacity}
    Q_INVOKABLE QVariantMap nodeStyle(const QString& status) const;
    // {asset, label, hasBrand, brand}
    Q_INVOKABLE QVariantMap osMark(const QString& os, bool dark) const;
    // The glyph of a device type: "device_desktop", ..., "device_generic".
    Q_INVOKABLE QString typeGlyph(const QString& type) const;
    Q_INVOKABLE QString deviceTypeLabel(const QString& type) const;
    Q_INVOKABLE QString deviceStatusLabel(const QString& status) const;
    Q_INVOKABLE QString deviceOsLabel(const QString& os) const;
};

} // namespace tavelo::shell
