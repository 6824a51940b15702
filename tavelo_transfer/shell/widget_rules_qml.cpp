/*
 * Lets QML use the shared widget rules, which work with C++ enums and structs. Incoming names
 * become enum values through valueOf(), the rule is asked, and a struct result is repacked as a
 * QVariantMap. The object keeps no state of its own, so each answer depends on the arguments and
 * on what the rules return at that moment. The map keys are what QML reads, so a key renamed here
 * must be renamed there too.
 */
#include "widget_rules_qml.h"

#include "app_localizations.h"
#include "app_localizations_qml.h"
#include "device_avatar.h"
#include "device_labels.h"
#include "features/device_ring/ring_node_style.h"
#include "format_utils.h"
#include "page_toolbar.h"
#include "shell/providers.h"
#include "status_dot.h"

namespace tavelo::shell {

namespace {

// A name that enumFromName does not know gives no value, and the caller's fallback takes its
// place. A misspelt name from QML therefore raises no error: in typeGlyph() it becomes unknown and
// ends as "device_generic".
template <typename E> E valueOf(const QString& name, E fallback)
{
    return lan::enumFromName<E>(name.toStdString()).value_or(fallback);
}

} // namespace

QVariantMap WidgetRulesQml::transferStatusLine(const QString& state, bool preparing) const
{
    // The shell:: is needed: inside this method the bare name would find the method itself, not
    // the free function.
    const StatusLine line = shell::transferStatusLine(valueOf(state, lan::TransferState::pending), preparing);
    // The map has the same keys whether or not there is a colour. Without one, hasColor is false
    // and color is an invalid QColor, so QML has to look at hasColor first.
    return {{QStringLiteral("busy"), line.busy}, {QStringLiteral("label"), line.label},
        {QStringLiteral("hasColor"), line.dotColor.has_value()},
        {QStringLiteral("color"), line.dotColor.value_or(QColor())}};
}

double WidgetRulesQml::toolbarActionsMaxWidth(double innerWidth, bool hasClose) const
{
    return PageToolbarMetrics::actionsMaxWidth(innerWidth, hasClose);
}

double WidgetRulesQml::toolbarActionsScale(double rowWidth, double maxWidth) const
{
    return PageToolbarMetrics::actionsScale(rowWidth, maxWidth);
}

bool WidgetRulesQml::toolbarSubtitleShown(double widthLeft) const
{
    return PageToolbarMetrics::subtitleShown(widthLeft);
}

QVariantMap WidgetRulesQml::avatarGeometry(double size) const
{
    const AvatarGeometry g = AvatarGeometry::of(size);
    return {{QStringLiteral("box"), g.box}, {QStringLiteral("circle"), g.circle}, {QStringLiteral("glyph"), g.glyph},
        {QStringLiteral("badge"), g.badge}, {QStringLiteral("osGlyph"), g.osGlyph},
        {QStringLiteral("cableGlyph"), g.cableGlyph}, {QStringLiteral("osBadgeX"), g.osBadge.x()},
        {QStringLiteral("osBadgeY"), g.osBadge.y()}};
}

QVariantMap WidgetRulesQml::nodeStyle(const QString& status) const
{
    const auto& style = ring::RingNodeStyle::of(valueOf(status, lan::DeviceStatus::discovered));
    // The outline is reduced to one flag, so an outline kind other than dashed reads as not
    // dashed. The opacity is worked out here: kDimmedOpacity when dimmed, otherwise 1.0.
    return {{QStringLiteral("filled"), style.filled},
        {QStringLiteral("dashed"), style.outline == ring::RingOutline::dashed},
        {QStringLiteral("emphasised"), style.emphasised}, {QStringLiteral("dimmed"), style.dimmed},
        {QStringLiteral("opacity"), style.dimmed ? ring::RingNodeStyle::kDimmedOpacity : 1.0}};
}

QVariantMap WidgetRulesQml::osMark(const QString& os, bool dark) const
{
    const OsMark mark = OsMark::of(valueOf(os, lan::DeviceOS::unknown), dark);
    return {{QStringLiteral("asset"), mark.asset}, {QStringLiteral("label"), mark.label},
        {QStringLiteral("hasBrand"), mark.brandColor.has_value()},
        {QStringLiteral("brand"), mark.brandColor.value_or(QColor())}};
}

QString WidgetRulesQml::typeGlyph(const QString& type) const
{
    // There is no default case, so the compiler can warn when a new device type is not handled.
    // The unknown type leaves the switch and takes the generic glyph below.
    switch (valueOf(type, lan::DeviceType::unknown)) {
    case lan::DeviceType::desktop:
        return QStringLiteral("device_desktop");
    case lan::DeviceType::laptop:
        return QStringLiteral("device_laptop");
    case lan::DeviceType::phone:
        return QStringLiteral("device_phone");
    case lan::DeviceType::tablet:
        return QStringLiteral("device_tablet");
    case lan::DeviceType::unknown:
        break;
    }
    return QStringLiteral("device_generic");
}

QString WidgetRulesQml::deviceTypeLabel(const QString& type) const
{
    // The texts are fetched at each call, not kept, so the label comes from those installed at
    // that moment.
    return DeviceTypeLabel::labelOf(valueOf(type, lan::DeviceType::unknown), format::installedTexts());
}

QString WidgetRulesQml::deviceStatusLabel(const QString& status) const
{
    return DeviceStatusLabel::labelOf(valueOf(status, lan::DeviceStatus::discovered), format::installedTexts());
}

QString WidgetRulesQml::deviceOsLabel(const QString& os) const
{
    return DeviceOsLabel::labelOf(valueOf(os, lan::DeviceOS::unknown), format::installedTexts());
}

} // namespace tavelo::shell
