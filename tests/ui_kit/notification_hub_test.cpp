/*
 * Checks the notification hub and the countdown of its toasts on a clock that is moved by hand. A
 * post creates a notice, shows it among at most three toasts with the newest last, and records it
 * in a newest-first history if both the hub and the post ask for that. Toasts, history and callers
 * share the same notice object, so completing it or running its action is seen by all of them. A
 * ToastTimer reads the clock when polled, so the timer tests advance the clock first and then call
 * poll().
 */
#include "fake_clock.h"
#include "notifications/notification_hub.h"
#include "notifications/toast_timer.h"
#include "theme/component_style.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace tavelo::kit {
namespace {

using Severity = TvNotificationSeverity::Value;

QList<int> ids(const QList<NotificationPtr>& notices)
{
    QList<int> result;
    for (const NotificationPtr& n : notices) {
        result.append(n->id());
    }
    return result;
}

// The order of the members matters: the hub takes the clock's address and the tester takes the
// hub's model, so each must be built after the one it uses and destroyed before it.
class NotificationHubTest : public ::testing::Test {
protected:
    // Puts the title first and gives the rest defaults, so a test spells out just what it is
    // about.
    NotificationPtr post(const QString& title, bool keep = true, Severity severity = Severity::Info)
    {
        return hub.post({}, {}, {}, keep, severity, title);
    }

    test::FakeClock clock;
    NotificationHub hub{&clock};
    QAbstractItemModelTester modelTester{hub.toastModel(), QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(NotificationHubTest, AFourthPostPushesTheOldestToastOutByRowsNeverByReset)
{
    // The spies start before the first post, so they see all four insertions and the one removal.
    // A reset would make a view rebuild its toasts instead of sliding one out.
    QSignalSpy removed(hub.toastModel(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(hub.toastModel(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(&hub, &NotificationHub::changed);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(post(QString::number(i))->id(), i); // ids count from 1
    }
    EXPECT_EQ(ids(hub.toasts()), (QList<int>{2, 3, 4}));
    // Row 0 is the oldest toast still shown, so the model has the same order as toasts().
    EXPECT_EQ(hub.toastModel()->data(hub.toastModel()->index(0, 0), NotificationToastModel::IdRole).toInt(), 2);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    // One signal per post, even for the fourth, which both adds a toast and removes one.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(ids(hub.history()), (QList<int>{4, 3, 2, 1})); // newest first
}

TEST_F(NotificationHubTest, HistoryPast200DropsTheOldestActionedNoticeElseTheOldest)
{
    struct Case {
        const char* name;
        // The id whose action is run, which makes it a candidate to be dropped first.
        int actionedId; // 0: none
        int droppedId;
    };
    for (const Case& c : {Case{"none actioned", 0, 1}, Case{"one actioned", 57, 57}}) {
        SCOPED_TRACE(c.name);
        // A new hub for each case, so ids start from 1 again and match the loop counter.
        NotificationHub h(&clock);
        for (int i = 1; i <= 200; ++i) {
            // Notice 120 has an action in both cases. In the first it is never run, which shows
            // that merely offering an action does not make a notice go early.
            const bool actionable = i == c.actionedId || i == 120;
            h.post(actionable ? QList<TvNotificationAction>{{"Open", {}}} : QList<TvNotificationAction>{}, {}, {}, true,
                Severity::Info, QString::number(i));
        }
        // With 200 notices, newest first, id n sits at index 200 - n: 57 is at 143 and 120 at 80.
        if (c.actionedId) {
            // 120 is actioned too: the oldest actioned one goes first.
            h.runAction(h.history().at(200 - c.actionedId).get(), 0);
            h.runAction(h.history().at(200 - 120).get(), 0);
        }
        // The 201st notice goes over the limit, so exactly one has to leave, and it must not be
        // the new one.
        h.post({}, {}, {}, true, Severity::Info, "201");
        EXPECT_EQ(h.history().size(), NotificationHub::kHistoryLimit);
        EXPECT_FALSE(ids(h.history()).contains(c.droppedId));
        EXPECT_EQ(h.history().first()->id(), 201);
    }
}

TEST_F(NotificationHubTest, NothingIsRecordedWithHistoryOffOrWithKeepFalse)
{
    // The switch counts at the moment of posting. Turning it back on does not add the notice
    // posted meanwhile.
    hub.setKeepHistory(false);
    post("kept while off");
    hub.setKeepHistory(true);
    const NotificationPtr dropped = post("success without keep", false, Severity::Success);
    EXPECT_TRUE(hub.history().isEmpty());
    EXPECT_FALSE(dropped->recorded());
    EXPECT_EQ(hub.toasts().size(), 2); // shown all the same
}

TEST_F(NotificationHubTest, CompletingAPushedOutLoadingNoticeShowsItAgainAsTheNewest)
{
    // Posted without keep, so it is in no history. The pointer held here keeps the notice usable
    // after three newer toasts have pushed it out.
    const NotificationPtr loading = post("Copying", false, Severity::Progress);
    post("a");
    post("b");
    post("c");
    ASSERT_FALSE(hub.toasts().contains(loading));

    hub.complete(loading, Severity::Success, "Copied");
    EXPECT_EQ(hub.toasts().last(), loading);
    // Coming back pushes out the oldest toast, "a", so the limit of three still holds.
    EXPECT_EQ(hub.toasts().size(), 3);
    EXPECT_EQ(loading->title(), "Copied");
    EXPECT_EQ(loading->severity(), Severity::Success);
    // The three recorded ones are a, b and c.
    EXPECT_TRUE(hub.history().size() == 3); // completing never records

    // A visible one keeps its place.
    hub.complete(hub.toasts().first(), Severity::Error, "failed");
    // The toasts were b, c, loading, and b was completed. Had b moved to the end, loading would no
    // longer be last.
    EXPECT_EQ(hub.toasts().last(), loading);
}

TEST_F(NotificationHubTest, DismissNotifiesOnlyForAVisibleToast)
{
    const NotificationPtr n = post("x");
    QSignalSpy changed(&hub, &NotificationHub::changed);
    hub.dismissToast(n.get());
    hub.dismissToast(n.get());
    // The second call finds no visible toast and stays silent, so views don't refresh for nothing.
    // Dismissing leaves the history alone.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(hub.history().size(), 1);
}

TEST_F(NotificationHubTest, AnActionFlagsHidesAndNotifiesBeforeItRuns)
{
    QStringList seen;
    // Declared ahead of the post because the action captures it by reference. It is assigned by
    // the time the action runs.
    NotificationPtr notice;
    notice = hub.post({{"Retry",
                          [&] {
                              seen << QStringLiteral("action: actioned=%1 visible=%2")
                                          .arg(notice->actioned())
                                          .arg(hub.toasts().contains(notice));
                          }}},
        {}, {}, true, Severity::Error, "failed");
    // Connected after the post, so the signal of the post itself is not in the list.
    QObject::connect(&hub, &NotificationHub::changed, [&] { seen << "changed"; });
    hub.runAction(notice.get(), 0);
    EXPECT_EQ(seen, (QStringList{"changed", "action: actioned=1 visible=0"}));
    hub.runAction(notice.get(), 5); // no such action: nothing
    EXPECT_EQ(seen.size(), 2);
}

TEST(TvNotificationTest, PlainTextAndSeverityTexts)
{
    const QDateTime created(QDate(2026, 3, 4), QTime(9, 5));
    TvNotification bare(1, Severity::Info, "Saved", {}, {}, false, {}, created);
    // An empty body is left out together with its line break, so no blank line appears. The time
    // is padded to two digits.
    EXPECT_EQ(bare.plainText(), "Saved\n09:05");
    TvNotification full(2, Severity::Warning, "Disk", "Almost full", {}, false, {}, created);
    EXPECT_EQ(full.plainText(), "Disk\nAlmost full\n09:05");
    EXPECT_EQ(enumText(TvNotificationSeverity::Progress), "TvNotificationSeverity.progress");
}

TEST(ToastLifetimeTest, LifetimesBySeverityAndOwn)
{
    struct Case {
        Severity severity;
        std::optional<int> own;
        // Empty means the toast never expires by itself.
        std::optional<qint64> expected;
    };
    // A notice's own lifetime replaces the default for its severity, except for Progress, which
    // stays without an end even when given 15000.
    for (const Case& c : {Case{Severity::Info, {}, 4000}, Case{Severity::Success, {}, 4000},
             Case{Severity::Warning, {}, 6000}, Case{Severity::Error, {}, 8000}, Case{Severity::Progress, {}, {}},
             Case{Severity::Info, 15000, 15000}, Case{Severity::Progress, 15000, {}}}) {
        ToastLifetime lifetime;
        // Set up and asked at the same instant, 0, so the full lifetime is what must be left.
        lifetime.setUp(c.severity, c.own, 0);
        EXPECT_EQ(lifetime.msUntilExpiry(0), c.expected) << enumText(c.severity).toStdString();
    }
}

TEST(ToastTimerTest, PausesWhileHeldAndContinuesWithTheTimeLeft)
{
    test::FakeClock clock(0);
    TvNotification notice(1, Severity::Info, "Fifteen", {}, {}, false, 15000, QDateTime::currentDateTime());
    ToastTimer timer;
    timer.setClock(&clock);
    QSignalSpy expired(&timer, &ToastTimer::expired);
    timer.setNotification(&notice);
    ASSERT_TRUE(timer.running());

    clock.advanceMs(6000);
    timer.poll();
    // (15000 - 6000) / 15000 = 0.6, the share of the lifetime that is left, not the share used.
    EXPECT_DOUBLE_EQ(timer.remaining(), 0.6); // a 15-s bar, 6 s in
    timer.setHovered(true);
    clock.advanceMs(60000); // a long hover: nothing runs
    timer.poll();
    EXPECT_DOUBLE_EQ(timer.remaining(), 0.6);
    // The clock stands still between letting go of the hover and starting the selection, so no
    // time runs between the two holds.
    timer.setHovered(false);
    timer.setSelecting(true); // selected text holds it too
    clock.advanceMs(60000);
    timer.poll();
    EXPECT_EQ(expired.count(), 0);
    timer.setSelecting(false);

    // 6000 ms of the 15000 were used before the holds, which leaves 9000. One millisecond less
    // must not expire it.
    clock.advanceMs(8999);
    timer.poll();
    EXPECT_EQ(expired.count(), 0);
    clock.advanceMs(1);
    timer.poll();
    // Polling again after the end must not send the signal a second time.
    timer.poll();
    EXPECT_EQ(expired.count(), 1);
    EXPECT_DOUBLE_EQ(timer.remaining(), 0);
}

TEST(ToastTimerTest, ProgressStaysUntilCompletedThenRunsTheNewSeveritysLifetime)
{
    test::FakeClock clock(0);
    NotificationHub hub(&clock);
    const NotificationPtr loading = hub.post({}, {}, {}, false, Severity::Progress, "Copying");
    ToastTimer timer;
    timer.setClock(&clock);
    QSignalSpy expired(&timer, &ToastTimer::expired);
    // Held as well, so the hour that follows must change nothing for either reason.
    timer.setHovered(true);
    timer.setNotification(loading.get());
    clock.advanceMs(3'600'000);
    timer.poll();
    EXPECT_FALSE(timer.running());
    EXPECT_EQ(expired.count(), 0);

    timer.setHovered(false); // completed while the pointer is away: a fresh 8 s
    // The timer is not given the notice again: it has to pick up the new severity from the notice
    // it already holds. The hour spent in progress does not count towards the 8000 ms of an error.
    hub.complete(loading, Severity::Error, "Copy failed");
    clock.advanceMs(7999);
    timer.poll();
    EXPECT_EQ(expired.count(), 0);
    clock.advanceMs(1);
    timer.poll();
    EXPECT_EQ(expired.count(), 1);
}

} // namespace
} // namespace tavelo::kit
