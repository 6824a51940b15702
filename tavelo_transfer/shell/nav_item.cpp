/*
 * Maps the shell's sections to their routes, names, label keys and icons through one table indexed
 * by the enum's value. Lookups by position or route fall back to a fixed section when nothing
 * matches, so callers get a usable item for any input.
 */
#include "shell/nav_item.h"

#include "app_localizations.h"
#include "shell/section_theme.h"

namespace tavelo::shell {

namespace {

struct Entry {
    const char* route;
    const char* name;
    const char* labelKey;
    const char* icon;
};

// The rows must keep the order of NavItem, since entry() indexes by the enum's value. A new
// section needs a row here, a place in kNavItems and a case in labelOf().
constexpr std::array<Entry, 6> kTable{{
    {"/", "deviceRing", "navDevices", "devices"},
    {"/explorer", "explorer", "navExplorer", "explorer"},
    {"/transfers", "transfers", "navTransfers", "transfers"},
    {"/sharing", "sharing", "navSharing", "sharing"},
    {"/clipboard", "clipboard", "navClipboard", "clipboard"},
    {"/settings", "settings", "navSettings", "settings"},
}};

const Entry& entry(NavItem item)
{
    // There is no range check here; positions from outside go through navItemAt() first.
    return kTable[std::size_t(positionOf(item))];
}

} // namespace

int positionOf(NavItem item)
{
    return static_cast<int>(item);
}

NavItem navItemAt(int position)
{
    if (position < 0 || position >= int(kNavItems.size()))
        return NavItem::settings;
    return kNavItems[std::size_t(position)];
}

QString routeOf(NavItem item)
{
    return QString::fromLatin1(entry(item).route);
}

QString nameOf(NavItem item)
{
    return QString::fromLatin1(entry(item).name);
}

QString labelKeyOf(NavItem item)
{
    return QString::fromLatin1(entry(item).labelKey);
}

QString labelOf(NavItem item, const l10n::AppLocalizations& texts)
{
    switch (item) {
    case NavItem::deviceRing:
        return texts.navDevices();
    case NavItem::explorer:
        return texts.navExplorer();
    case NavItem::transfers:
        return texts.navTransfers();
    case NavItem::sharing:
        return texts.navSharing();
    case NavItem::clipboard:
        return texts.navClipboard();
    case NavItem::settings:
        return texts.navSettings();
    }
    // Reached only by a value outside the enum.
    return {};
}

QString iconOf(NavItem item)
{
    return QString::fromLatin1(entry(item).icon);
}

QString backgroundOf(NavItem item)
{
    return QStringLiteral("assets/backgrounds/") + nameOf(item) + QStringLiteral(".svg");
}

NavItem navItemFromRoute(const QString& path)
{
    for (NavItem item : kNavItems) {
        // The whole path has to match: "/explorer" finds explorer, but "/explorer/" ends at
        // deviceRing.
        if (routeOf(item) == path)
            return item;
    }
    return NavItem::deviceRing;
}

QString transferBadgeLabel(int count)
{
    // 9 gives "9" and 10 gives "9+"; 0 gives "0", so hiding the badge is left to the caller.
    return count < 10 ? QString::number(count) : QStringLiteral("9+");
}

QColor NavigationInfo::accent(int position, bool dark) const
{
    return sectionAccent(position, dark ? kit::Brightness::dark : kit::Brightness::light);
}

bool SidebarExpandedNotifier::toggle()
{
    // Flipped before the signal, so a binding that reads `expanded` again gets the new value.
    _expanded = !_expanded;
    Q_EMIT expandedChanged();
    return _expanded;
}

} // namespace tavelo::shell
