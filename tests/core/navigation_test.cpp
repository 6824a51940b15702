/*
 * Exercises the navigation layer: the onboarding redirect, the table that ties sections to routes,
 * labels and icons, the transfer badge, the router and the sidebar switch. The router asks a
 * redirect callback about each path it is sent to and follows the answers until the callback
 * returns nothing. The tests build routers on the real onboarding rule or on an artificial chain,
 * then compare the resulting location with go()'s return value and the change signal.
 */
#include "app_localizations.h"
#include "shell/nav_item.h"
#include "shell/router.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace tavelo::shell;

namespace {

// One row of the redirect table. An empty expected means the path is left as it is, which differs
// from a redirect to the same place.
struct RedirectCase {
    bool completed;
    const char* path;
    std::optional<const char*> expected;
};

class OnboardingRedirect : public ::testing::TestWithParam<RedirectCase> { };

TEST_P(OnboardingRedirect, GoesWhereTheFlagSays)
{
    const RedirectCase& c = GetParam();
    const auto result = onboardingRedirect(c.completed, QString::fromLatin1(c.path));
    if (c.expected)
        EXPECT_EQ(result, QString::fromLatin1(*c.expected));
    else
        EXPECT_FALSE(result.has_value()) << result->toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, OnboardingRedirect,
    ::testing::Values(RedirectCase{false, "/", "/onboarding"}, RedirectCase{false, "/settings", "/onboarding"},
        RedirectCase{false, "/onboarding", std::nullopt}, RedirectCase{true, "/onboarding", "/"},
        RedirectCase{true, "/", std::nullopt}, RedirectCase{true, "/explorer", std::nullopt}));

TEST(NavItem, FromRouteMatchesExactPathsOnly)
{
    // Paths that differ by a trailing slash or by case are not matched and fall back to
    // deviceRing, as do the empty path and /onboarding, which has no section of its own.
    const std::vector<std::pair<const char*, NavItem>> cases{
        {"/", NavItem::deviceRing},
        {"/explorer", NavItem::explorer},
        {"/transfers", NavItem::transfers},
        {"/sharing", NavItem::sharing},
        {"/clipboard", NavItem::clipboard},
        {"/settings", NavItem::settings},
        {"/onboarding", NavItem::deviceRing},
        {"/explorer/", NavItem::deviceRing},
        {"", NavItem::deviceRing},
        {"/Settings", NavItem::deviceRing},
    };
    for (const auto& [path, item] : cases)
        EXPECT_EQ(navItemFromRoute(QString::fromLatin1(path)), item) << path;
}

TEST(NavItem, TableOfRoutesLabelsAndBackgrounds)
{
    const auto english = tavelo::l10n::lookupAppLocalizations(QStringLiteral("en"));
    const auto german = tavelo::l10n::lookupAppLocalizations(QStringLiteral("de"));
    EXPECT_EQ(labelOf(NavItem::settings, *german), german->navSettings());
    const QStringList labels{"Devices", "Explorer", "Transfers", "Sharing", "Clipboard", "Settings"};
    QStringList icons;
    // Walks all sections so that route and item map back to each other; a new section without its
    // route in the reverse lookup fails here. The position of an item is also its index in the
    // label list.
    for (NavItem item : kNavItems) {
        EXPECT_EQ(navItemFromRoute(routeOf(item)), item);
        EXPECT_EQ(labelOf(item, *english), labels[positionOf(item)]);
        EXPECT_FALSE(labelOf(item, *german).isEmpty());
        icons << iconOf(item);
    }
    EXPECT_EQ(backgroundOf(NavItem::deviceRing), "assets/backgrounds/deviceRing.svg");
    icons.removeDuplicates();
    EXPECT_EQ(icons.size(), 6) << "each section has its own glyph";
    // Position 9 lies beyond the last section, which is at 5, and still gives that last section.
    EXPECT_EQ(navItemAt(9), NavItem::settings);
}

TEST(TransferBadge, LabelFor)
{
    // Single digits are shown as they are; from 10 on the label is fixed at "9+", so the badge
    // never grows beyond two characters.
    const std::vector<std::pair<int, const char*>> cases{{1, "1"}, {9, "9"}, {10, "9+"}, {12, "9+"}, {250, "9+"}};
    for (const auto& [count, label] : cases)
        EXPECT_EQ(transferBadgeLabel(count), label) << count;
}

TEST(Router, FirstStartIsSentToTheOnboardingUntilItIsCompleted)
{
    bool completed = false;
    // The flag is captured by reference, so the router sees the later change to it without being
    // rebuilt. It already redirects its starting location, before the first go().
    Router router([&](const QString& path) { return onboardingRedirect(completed, path); });
    EXPECT_EQ(router.location(), "/onboarding");
    // go() reports true although the target was replaced: the navigation was resolved, only to
    // another path. Callers must read location() to learn where they ended.
    EXPECT_TRUE(router.go("/transfers"));
    EXPECT_EQ(router.location(), "/onboarding");

    // The flag is read at each navigation, never watched: completing it moves nothing by itself.
    QSignalSpy moved(&router, &Router::locationChanged);
    completed = true;
    EXPECT_EQ(moved.count(), 0);
    EXPECT_EQ(router.location(), "/onboarding");
    EXPECT_TRUE(router.go("/transfers"));
    EXPECT_EQ(router.location(), "/transfers");
    EXPECT_TRUE(router.go("/onboarding"));
    EXPECT_EQ(router.location(), "/");
    // One signal for the move to /transfers and one for the move to "/". The redirect by way of
    // /onboarding is not announced as a stop of its own.
    EXPECT_EQ(moved.count(), 2);
}

TEST(Router, UnknownPathsGoToTheDeviceRing)
{
    Router router([](const QString& path) { return onboardingRedirect(true, path); });
    router.go("/explorer");
    for (const char* path : {"/nowhere", "", "explorer", "/settings/../explorer"}) {
        // Each round starts away from "/", so arriving there can only come from the path under
        // test and not from the round before.
        router.go("/explorer");
        EXPECT_TRUE(router.go(QString::fromLatin1(path)));
        EXPECT_EQ(router.location(), "/") << path;
    }
}

TEST(Router, RedirectsStopAfterFiveInARow)
{
    // A chain of n redirects: /settings -> /sharing -> ... ends at "/" after n steps.
    const QStringList chain{"/settings", "/clipboard", "/sharing", "/transfers", "/explorer", "/", "/onboarding"};
    // Builds a router that redirects the first `steps` entries of the chain to their successor.
    // The chain is copied into the callback, which outlives this call. The router is created in
    // the return expression, so it is constructed directly in the caller's variable; a QObject can
    // be neither copied nor moved.
    const auto chainRouter = [&](int steps) {
        return Router([chain, steps](const QString& path) -> std::optional<QString> {
            const int i = int(chain.indexOf(path));
            // Stops at a path outside the chain or at the entry with index `steps`. With 5 steps,
            // indexes 0 to 4 redirect and "/" at index 5 is final.
            if (i < 0 || i >= steps)
                return std::nullopt;
            return chain[i + 1];
        });
    };
    {
        Router five = chainRouter(5);
        EXPECT_TRUE(five.go("/settings"));
        EXPECT_EQ(five.location(), "/");
    }
    {
        Router six = chainRouter(6);
        six.go("/explorer"); // two hops from "/explorer" end at "/onboarding"
        EXPECT_EQ(six.location(), "/onboarding");
        // From /settings this chain needs six redirects, one over the limit. The navigation is
        // given up as a whole: go() returns false and the location stays where it was, not at some
        // path halfway along.
        EXPECT_FALSE(six.go("/settings"));
        EXPECT_EQ(six.location(), "/onboarding");
    }
}

TEST(Sidebar, StartsExpandedAndToggles)
{
    SidebarExpandedNotifier sidebar;
    QSignalSpy changed(&sidebar, &SidebarExpandedNotifier::expandedChanged);
    EXPECT_TRUE(sidebar.expanded());
    // toggle() returns the state after the change, so the first call from the expanded start gives
    // false.
    EXPECT_FALSE(sidebar.toggle());
    EXPECT_TRUE(sidebar.toggle());
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
