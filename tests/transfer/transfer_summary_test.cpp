// The active-transfer summary and the texts the chip and the incoming-transfer dialog derive from it.
#include "app_localizations.h"
#include "features/transfer/active_transfer_summary.h"
#include "features/transfer/ui/transfer_views.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavelo::transfer {
namespace {

using lan::TransferDirection;
using lan::TransferState;

// The sender's id is made from the peer's name, so two statuses with the same peer stand for the
// same device.
lan::TransferStatus status(const QString& id, TransferState state, qint64 size, double progress,
    TransferDirection direction = TransferDirection::send, bool preparing = false, qint64 speed = 0,
    const QString& peer = QStringLiteral("Laptop"))
{
    return lan::TransferStatus{.transferId = id,
        .senderId = QStringLiteral("peer-") + peer,
        .senderName = peer,
        .direction = direction,
        .totalSize = size,
        .state = state,
        .progress = progress,
        .speed = speed,
        .preparing = preparing};
}

// An event does not name its transfer; the key in the events table ties the two together.
lan::TransferProgress event(TransferState state, double progress, qint64 size, qint64 speed = 0)
{
    return lan::TransferProgress{.progress = progress, .speed = speed, .state = state, .totalSize = size};
}

TEST(ActiveTransferSummary, fromTheEdgeCases)
{
    constexpr auto send = TransferDirection::send;
    constexpr auto receive = TransferDirection::receive;
    constexpr auto pending = TransferState::pending;
    constexpr auto moving = TransferState::inProgress;
    // One row per rule. The fields are filled by position, so their order here has to match the
    // rows below.
    const struct {
        const char* what;
        QList<lan::TransferStatus> transfers;
        // Keyed by transfer id. An event overrides the status of the same id, except that a size
        // of 0 leaves the status's size in force.
        QHash<QString, lan::TransferProgress> events;
        // Counts what is still active once the events are applied. A paused transfer counts;
        // completed, failed and cancelled ones do not.
        int count;
        // One moving transfer is enough for moving, even beside a waiting one. It is also the
        // value when nothing is active.
        ActivePhase phase;
        // Weighted by size: 0.5 of 1000 bytes beside 0 of 1000 gives 500 / 2000 = 0.25. If a
        // moving transfer has no size, the plain mean is used, (0.5 + 0.4) / 2 = 0.45. While
        // preparing, an empty transfer has no weight, so 0.5 stays 0.5. Waiting transfers alone
        // give 0, whatever their status says.
        double progress;
        // The sum over the counted transfers, 5 + 6 = 11. An event's speed replaces the status's,
        // even when it is 0.
        qint64 speed;
        // Set only when the counted transfers agree. Ended ones have no say: a failed send does
        // not disturb the direction of the one receive left.
        std::optional<TransferDirection> direction;
        // Set for a single transfer. Two of them give no name, even when both are with the same
        // peer.
        std::optional<QString> peer;
    } cases[] = {
        {"nothing active", {}, {}, 0, ActivePhase::moving, 0.0, 0, std::nullopt, std::nullopt},
        {"only waiting", {status("a", pending, 100, 0.3), status("b", pending, 0, 0)}, {}, 2, ActivePhase::waiting, 0.0,
            0, send, std::nullopt},
        {"two preparing, one of them empty",
            {status("a", pending, 4000, 0.5, send, true), status("b", pending, 0, 0.9, send, true)}, {}, 2,
            ActivePhase::preparing, 0.5, 0, send, std::nullopt},
        {"a waiting transfer holds the moving one down by its size",
            {status("a", moving, 1000, 0.5), status("b", pending, 1000, 0)}, {}, 2, ActivePhase::moving, 0.25, 0, send,
            std::nullopt},
        {"sized with unsized", {status("a", moving, 1000, 0.5), status("b", moving, 0, 0.4)}, {}, 2,
            ActivePhase::moving, 0.45, 0, send, std::nullopt},
        {"a completed event wins over an in-progress status", {status("a", moving, 1000, 0.5)},
            {{"a", event(TransferState::completed, 1.0, 1000)}}, 0, ActivePhase::moving, 0.0, 0, std::nullopt,
            std::nullopt},
        {"an event of size 0 keeps the status's size; its speed 0 wins",
            {status("a", moving, 1000, 0.1, send, false, 500), status("b", moving, 3000, 0)},
            {{"a", event(moving, 0.5, 0, 0)}}, 2, ActivePhase::moving, 0.125, 0, send, std::nullopt},
        {"an event's size of at least 1 wins", {status("a", moving, 1000, 0.1), status("b", moving, 3000, 0)},
            {{"a", event(moving, 0.5, 3000, 700)}}, 2, ActivePhase::moving, 0.25, 700, send, std::nullopt},
        {"a fraction above 1 counts as 1", {status("a", moving, 1000, 1.3, receive, false, 42)}, {}, 1,
            ActivePhase::moving, 1.0, 42, receive, QString("Laptop")},
        {"a fraction below 0 counts as 0", {status("a", TransferState::paused, 1000, -0.2)}, {}, 1, ActivePhase::moving,
            0.0, 0, send, QString("Laptop")},
        {"a fraction that is not a number counts as 0",
            {status("a", moving, 1000, std::numeric_limits<double>::quiet_NaN())}, {}, 1, ActivePhase::moving, 0.0, 0,
            send, QString("Laptop")},
        {"one peer twice: no name",
            {status("a", moving, 10, 1, send, false, 5), status("b", moving, 10, 0, send, false, 6)}, {}, 2,
            ActivePhase::moving, 0.5, 11, send, std::nullopt},
        {"a send and a receive: no direction", {status("a", moving, 10, 0.2), status("b", moving, 10, 0.2, receive)},
            {}, 2, ActivePhase::moving, 0.2, 0, std::nullopt, std::nullopt},
        {"ended and failed statuses are not counted",
            {status("a", TransferState::failed, 10, 0.2), status("b", TransferState::cancelled, 10, 0.2, receive),
                status("c", moving, 10, 0.7, receive, false, 0, "Phone")},
            {}, 1, ActivePhase::moving, 0.7, 0, receive, QString("Phone")},
    };
    for (const auto& c : cases) {
        const ActiveTransferSummary s = ActiveTransferSummary::from(c.transfers, c.events);
        EXPECT_EQ(s.count, c.count) << c.what;
        EXPECT_EQ(s.phase, c.phase) << c.what;
        // Compared with a tolerance because fractions such as 0.45 have no exact binary form.
        EXPECT_NEAR(s.progress, c.progress, 1e-12) << c.what;
        EXPECT_EQ(s.speed, c.speed) << c.what;
        EXPECT_EQ(s.direction, c.direction) << c.what;
        EXPECT_EQ(s.peerName, c.peer) << c.what;
    }
}

TEST(ActiveTransferSummary, equalityTextAndPercent)
{
    const ActiveTransferSummary empty = ActiveTransferSummary::from({}, {});
    // A computed empty summary equals a default one, so either can stand for "nothing active" in a
    // comparison.
    EXPECT_EQ(empty, ActiveTransferSummary{});
    EXPECT_EQ(empty.phase, ActivePhase::moving);
    const ActiveTransferSummary a{.count = 2, .progress = 0.429, .speed = 1'500'000};
    // Cut, not rounded: 0.429 gives 42.
    EXPECT_EQ(a.percent(), 42);
    EXPECT_EQ(a.toString(), "ActiveTransferSummary(count: 2, moving, percent: 42%, speed: 1500000 B/s)");
    ActiveTransferSummary b = a;
    EXPECT_EQ(a, b);
    // Equal values need equal hashes, or a lookup in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(a), qHash(b));
    // This sets the optional to an empty text; in a it is unset.
    b.peerName = QString();
    EXPECT_NE(a, b) << "an empty name is not no name";
    ActiveTransferSummary nan = a;
    nan.progress = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, and so is a summary that holds it. Summaries made by from() do not
    // run into this, because it turns such a fraction into 0.
    EXPECT_NE(nan, nan);
    EXPECT_EQ(nan.percent(), 0);
    // The percentage is capped at 100 for a fraction set by hand, without the clamping that from()
    // does.
    EXPECT_EQ((ActiveTransferSummary{.progress = 1.7}).percent(), 100);
}

TEST(TransferCountChipView, labelsInEnglishAndGerman)
{
    // Both must outlive the table below, which holds only plain pointers to them.
    const auto en = l10n::lookupAppLocalizations(QStringLiteral("en"));
    const auto de = l10n::lookupAppLocalizations(QStringLiteral("de"));
    // A summary of one transfer. Passing an empty QString as the peer gives a set but empty name,
    // which the label treats like no name.
    const auto one = [](ActivePhase phase, double progress, std::optional<TransferDirection> direction,
                         qint64 speed = 0, std::optional<QString> peer = QStringLiteral("Laptop")) {
        // Filled by position: count, progress, speed, phase, direction, peer. A change in the
        // order of the struct's fields has to be repeated here and in many().
        return ActiveTransferSummary{1, progress, speed, phase, direction, peer};
    };
    // A summary of several transfers. It has no peer, just as from() leaves the name out for more
    // than one.
    const auto many
        = [](int count, ActivePhase phase, double progress, std::optional<TransferDirection> direction = std::nullopt) {
              return ActiveTransferSummary{count, progress, 0, phase, direction, std::nullopt};
          };
    const struct {
        const l10n::AppLocalizations* texts;
        ActiveTransferSummary summary;
        // A single moving transfer names its direction and adds the speed only if it is above 0;
        // several give their number instead. "Waiting for" needs a peer name that is not empty,
        // otherwise the count is shown. German puts a space before the percent sign.
        const char* label;
        // Follows the direction, not the count: two sends still get arrow_up. Without a common
        // direction it is "transfers".
        const char* icon;
    } cases[] = {
        {en.get(), one(ActivePhase::moving, 0.429, TransferDirection::send, 1'500'000), "Sending · 42% · 1.4 MB/s",
            "arrow_up"},
        {en.get(), one(ActivePhase::moving, 0.05, TransferDirection::receive), "Receiving · 5%", "arrow_down"},
        {en.get(), many(3, ActivePhase::moving, 0.1), "3 transfers · 10%", "transfers"},
        {en.get(), many(2, ActivePhase::moving, 0.5, TransferDirection::send), "2 transfers · 50%", "arrow_up"},
        {en.get(), one(ActivePhase::waiting, 0, TransferDirection::send), "Waiting for Laptop", "arrow_up"},
        {en.get(), one(ActivePhase::waiting, 0, TransferDirection::send, 0, QString()), "1 transfer · Waiting",
            "arrow_up"},
        {en.get(), many(2, ActivePhase::waiting, 0), "2 transfers · Waiting", "transfers"},
        {en.get(), one(ActivePhase::preparing, 0, TransferDirection::send), "Preparing · 0%", "arrow_up"},
        {en.get(), many(2, ActivePhase::preparing, 0.3, TransferDirection::send), "2 transfers · Preparing · 30%",
            "arrow_up"},
        {de.get(), one(ActivePhase::moving, 0.429, TransferDirection::send, 1'500'000), "Senden · 42 % · 1.4 MB/s",
            "arrow_up"},
        {de.get(), many(3, ActivePhase::moving, 0.1), "3 Übertragungen · 10 %", "transfers"},
        {de.get(), one(ActivePhase::waiting, 0, TransferDirection::receive), "Wartet auf Laptop", "arrow_down"},
        {de.get(), many(2, ActivePhase::waiting, 0), "2 Übertragungen · Wartet", "transfers"},
        {de.get(), one(ActivePhase::preparing, 0, TransferDirection::send), "Vorbereitung · 0 %", "arrow_up"},
    };
    for (const auto& c : cases) {
        // The labels hold characters outside ASCII, such as the middle dot and the Ü, so they are
        // decoded as UTF-8 explicitly.
        EXPECT_EQ(TransferCountChipView::labelOf(*c.texts, c.summary), QString::fromUtf8(c.label))
            << c.summary.toString().toStdString();
        EXPECT_EQ(TransferCountChipView::iconOf(c.summary), c.icon) << c.label;
    }
    // The tooltip is the chip's label with a second line that says what a click does.
    EXPECT_EQ(TransferCountChipView::tooltipOf(*en, many(2, ActivePhase::waiting, 0)),
        QStringLiteral("2 transfers · Waiting\nClick to open Transfers"));
}

TEST(IncomingTransferDialog, summaryCountsFilesAndSize)
{
    const auto en = l10n::lookupAppLocalizations(QStringLiteral("en"));
    const auto fr = l10n::lookupAppLocalizations(QStringLiteral("fr"));
    // No files and no total are given, which is the empty case checked first.
    lan::IncomingTransfer offer{.transferId = "t", .senderName = "Laptop"};
    EXPECT_EQ(IncomingTransferDialog::summary(offer, *en), "0 files · 0 B");
    offer.files = {lan::FileEntry{.relativePath = "a.txt", .size = 1536}};
    // 1536 / 1024 = 1.5 KB. The total is set by hand next to the files, since the struct does not
    // add them up.
    offer.totalSize = 1536;
    EXPECT_EQ(IncomingTransferDialog::summary(offer, *en), "1 file · 1.5 KB");
    offer.files.append(lan::FileEntry{.relativePath = "b/c.txt", .size = 3 * 1024 * 1024});
    // The sum is 3'147'264 bytes, a little over 3 MB, and shows as 3.0 MB.
    offer.totalSize += 3 * 1024 * 1024;
    EXPECT_EQ(IncomingTransferDialog::summary(offer, *en), "2 files · 3.0 MB");
    // Only the words are translated; the size keeps its decimal point and its unit in French.
    EXPECT_EQ(IncomingTransferDialog::summary(offer, *fr), "2 fichiers · 3.0 MB");
}

} // namespace
} // namespace tavelo::transfer
