/*
 * Computes the sizes and positions of a device avatar and picks the mark of its operating system.
 * Both functions depend on their arguments alone and keep no state.
 */
#include "device_avatar.h"

#include <algorithm>

namespace tavelo::shell {

AvatarGeometry AvatarGeometry::of(double size)
{
    AvatarGeometry g;
    g.box = size + 4;
    g.circle = size;
    g.glyph = 0.46 * size;
    // The badge keeps at least 14 so that it stays legible on small avatars: size 30 would give
    // 11.4 and gets 14, size 50 gets 19.
    g.badge = std::max(0.38 * size, 14.0);
    g.osGlyph = 0.5 * g.badge;
    g.cableGlyph = 0.55 * g.badge;
    // Subtracting the badge from the box makes it touch the right and bottom edges: for size 50
    // that is 54 - 19 = 35 on both axes.
    g.osBadge = QPointF(g.box - g.badge, g.box - g.badge);
    g.cableBadge = QPointF(0, 0);
    return g;
}

OsMark OsMark::of(lan::DeviceOS os, bool dark)
{
    using lan::DeviceOS;
    const auto brand
        = [dark](QRgb darkColor, QRgb lightColor) { return QColor::fromRgb(dark ? darkColor : lightColor); };
    switch (os) {
    case DeviceOS::windows:
        return {QStringLiteral("windows_white"), QStringLiteral("Windows"), brand(0x4CC2FF, 0x0067C0)};
    case DeviceOS::macos:
        return {QStringLiteral("macos_white"), QStringLiteral("macOS"), std::nullopt};
    case DeviceOS::linux_:
        return {QStringLiteral("linux_white"), QStringLiteral("Linux"), brand(0xF2C94C, 0x8A5A00)};
    case DeviceOS::ios:
        return {QStringLiteral("ios_white"), QStringLiteral("iOS"), std::nullopt};
    case DeviceOS::ipados:
        return {QStringLiteral("ipados_white"), QStringLiteral("iPadOS"), std::nullopt};
    case DeviceOS::android:
        return {QStringLiteral("android_white"), QStringLiteral("Android"), brand(0x3DDC84, 0x137333)};
    case DeviceOS::huawei:
        return {QStringLiteral("huawei-os_white"), QStringLiteral("HarmonyOS"), brand(0xFF6B78, 0xC2001A)};
    case DeviceOS::unknown:
        break;
    }
    // An unknown system gets empty texts and no colour; DeviceOsLabel relies on the empty label.
    return {};
}

} // namespace tavelo::shell
