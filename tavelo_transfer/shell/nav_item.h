#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::shell {

// The six sections of the shell, in the sidebar's order; the position also indexes the section accents.
//   const NavItem item = navItemFromRoute(router.location());
//   sidebarLabel = labelOf(item, texts);
enum class NavItem { deviceRing, explorer, transfers, sharing, clipboard, settings };

inline constexpr std::array<NavItem, 6> kNavItems{NavItem::deviceRing, NavItem::explorer, NavItem::transfers,
    NavItem::sharing, NavItem::clipboard, NavItem::settings};

// Position in the order above (0..5).
int positionOf(NavItem item);
// The item at a position; positions outside 0..5 give settings.
NavItem navItemAt(int position);
// "/", "/explorer", "/transfers", "/sharing", "/clipboard", "/settings".
QString routeOf(NavItem item);
// The value's name: "deviceRing", "explorer", ...
QString nameOf(NavItem item);
// The text key of the label: "navDevices", "navExplorer", ...
QString labelKeyOf(NavItem item);
QString labelOf(NavItem item, const l10n::AppLocalizations& texts);
// The glyph's file name in the App's icons (":/icons/<name>.svg").
QString iconOf(NavItem item);
// "assets/backgrounds/<name>.svg".
QString backgroundOf(NavItem item);
// The first item whose route equals the path exactly; deviceRing when none does.
NavItem navItemFromRoute(const QString& path);

// The badge of the transfers item: the count in decimal below 10, else "9+". The badge is hidden below 1.
QString transferBadgeLabel(int count);

// The section list for QML (Providers.nav): positions in, texts of the table out.
class NavigationInfo : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count CONSTANT)
public:
    using QObject::QObject;
    int count() const { return int(kNavItems.size()); }
    Q_INVOKABLE QString route(int position) const { return routeOf(navItemAt(position)); }
    Q_INVOKABLE QString name(int position) const { return nameOf(navItemAt(position)); }
    Q_INVOKABLE QString labelKey(int position) const { return labelKeyOf(navItemAt(position)); }
    Q_INVOKABLE QString icon(int position) const { return iconOf(navItemAt(position)); }
    Q_INVOKABLE int fromRoute(const QString& path) const { return positionOf(navItemFromRoute(path)); }
    Q_INVOKABLE QString badgeLabel(int count) const { return transferBadgeLabel(count); }
    // The section's accent (not fitted to any background) for the brightness.
    Q_INVOKABLE QColor accent(int position, bool dark) const;
};

// The sidebar's expanded flag: true at every launch, never stored.
class SidebarExpandedNotifier : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
public:
    using QObject::QObject;
    bool expanded() const { return _expanded; }
    // Flips the flag and returns the new value.
    Q_INVOKABLE bool toggle();

Q_SIGNALS:
    void expandedChanged();

private:
    bool _expanded = true;
};

} // namespace tavelo::shell
