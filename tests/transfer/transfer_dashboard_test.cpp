// The transfers page's rules: where a record's files are, what an active row shows, and the rows' titles.
#include "features/transfer/ui/transfer_dashboard.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace tavelo::transfer {
namespace {

using lan::TransferDirection;
using lan::TransferState;

// Builds the record of a received transfer, each file 1 byte long. Leaving savedPath out gives an
// unset optional, which is not the same as passing an empty QString: that one is set and holds an
// empty text, and RecordLocation tests both.
lan::TransferRecord received(QStringList paths, std::optional<QString> savedPath = std::nullopt)
{
    lan::TransferRecord r{.id = "r", .deviceName = "Laptop", .direction = TransferDirection::receive};
    for (const QString& p : paths)
        r.files << lan::FileEntry{.relativePath = p, .size = 1};
    r.savedPath = std::move(savedPath);
    return r;
}

// Creates an empty file. The parent folders come first because QFile::open does not create them.
// The result tells whether the file could be opened; it is closed when f goes out of scope.
bool touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

TEST(RecordLocation, isTheSavedPathElseAGuessInTheDownloadFolder)
{
    QTemporaryDir dir;
    const QString dl = dir.path();
    ASSERT_TRUE(touch(dl + "/dir/x.txt"));
    // This neighbour's name merely starts with x.txt, and there is no plain x.txt at the top of
    // the folder, so the lookup below has to settle on dir/x.txt.
    ASSERT_TRUE(touch(dl + "/x.txt.other"));

    // A file received into a subfolder is found there, not as "<folder>/x.txt".
    auto loc = recordLocation(received({"dir/x.txt"}), dl);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->path, dl + "/dir/x.txt");
    EXPECT_TRUE(loc->exists);
    EXPECT_TRUE(loc->isFile);

    // Moved away: still a location, no longer there (the row's warning, the dialog's "Saved in").
    loc = recordLocation(received({"gone.txt"}, dl + "/gone.txt"), dl);
    ASSERT_TRUE(loc);
    EXPECT_FALSE(loc->exists);
    EXPECT_FALSE(loc->isFile);

    // Three files without savedPath: the folder itself (reveal, not open).
    loc = recordLocation(received({"a", "b", "c"}), dl);
    ASSERT_TRUE(loc);
    EXPECT_EQ(loc->path, dl);
    EXPECT_TRUE(loc->exists);
    EXPECT_FALSE(loc->isFile);

    // A link to a file counts as the file.
    ASSERT_TRUE(QFile::link(dl + "/dir/x.txt", dl + "/link.txt"));
    loc = recordLocation(received({"link.txt"}, dl + "/link.txt"), dl);
    EXPECT_TRUE(loc->exists && loc->isFile);

    EXPECT_FALSE(recordLocation(received({"x"}), QString())) << "no download folder, no guess";
    auto sent = received({"x"});
    sent.direction = TransferDirection::send;
    EXPECT_FALSE(recordLocation(sent, dl)) << "a send without savedPath has none";
    // The optional is set here but its text is empty, and with an empty download folder there is
    // nothing to fall back on either.
    EXPECT_FALSE(recordLocation(received({"x"}, QString()), QString())) << "an empty savedPath is none";
}

TEST(ActiveRow, valuesComeFromTheEventThenTheStatus)
{
    // Status and event disagree on purpose (0.5 against 0.999, speed 100 against 0), so each
    // expectation shows which of the two was used.
    const lan::TransferStatus status{.transferId = "t",
        .files = {lan::FileEntry{.relativePath = "a/b.txt", .size = 5}, lan::FileEntry{.relativePath = "c", .size = 5}},
        .totalSize = 2048,
        .state = TransferState::inProgress,
        .progress = 0.5,
        .speed = 100,
        .eta = std::chrono::seconds(20)};
    const lan::TransferProgress event{
        .currentFile = "b.txt", .progress = 0.999, .speed = 0, .state = TransferState::inProgress};

    auto v = activeRowValues(&status, &event);
    // The percentage is cut, not rounded: 0.999 gives 99, so an unfinished transfer does not read
    // 100.
    EXPECT_EQ(v.percent(), 99);
    // The event's 0 wins over the status's 100: a speed of zero is a value, not a missing one.
    EXPECT_EQ(v.speedText(), "") << "no speed, no speed text";
    EXPECT_EQ(activeDisplayName(&status, &event), "b.txt");

    v = activeRowValues(&status, nullptr);
    EXPECT_EQ(v.percent(), 50);
    EXPECT_TRUE(v.speedText().endsWith(" remaining")) << v.speedText().toStdString();
    // The size comes from totalSize, 2048 / 1024 = 2.0 KB, not from the sum of the two files,
    // which is 10 bytes.
    EXPECT_EQ(activeDisplayName(&status, nullptr), "2 files (2.0 KB)");

    // With neither source the row starts as a pending transfer, which counts as both waiting and
    // running.
    v = activeRowValues(nullptr, nullptr);
    EXPECT_EQ(v.state, TransferState::pending);
    EXPECT_TRUE(v.waiting());
    EXPECT_TRUE(v.running());
    EXPECT_EQ(activeDisplayName(nullptr, nullptr), "Transfer");

    struct Case {
        TransferState state;
        bool preparing;
        bool waiting;
        bool running;
    };
    // The status stays inProgress throughout, so the results follow the event's state. A pending
    // transfer that is preparing is running but not waiting.
    for (const Case& c :
        {Case{TransferState::pending, true, false, true}, Case{TransferState::inProgress, false, false, true},
            Case{TransferState::paused, false, false, false}, Case{TransferState::completed, false, false, false}}) {
        const lan::TransferProgress e{.state = c.state, .preparing = c.preparing};
        v = activeRowValues(&status, &e);
        EXPECT_EQ(v.waiting(), c.waiting) << int(c.state);
        EXPECT_EQ(v.running(), c.running) << "a paused row has no bar and no cancel: " << int(c.state);
    }
}

TEST(RowTitles, nameOneFileElseCountThem)
{
    EXPECT_EQ(recordDisplayName(received({"dir/photo.JPG"})), "photo.JPG");
    EXPECT_EQ(recordDisplayName(received({"a", "b"})), "2 files");
    EXPECT_EQ(recordDisplayName(received({})), "0 files");
    // A file is reduced to its last segment, while a folder keeps its trailing slash, which still
    // tells the two apart.
    EXPECT_EQ(iconNames(received({"dir/photo.JPG", "folder/"}).files), (QStringList{"photo.JPG", "folder/"}));
    EXPECT_EQ(transferIcon({"photo.JPG"}), QString("JPG"));
    // Two names give no icon even though they share an extension.
    EXPECT_FALSE(transferIcon({"a.txt", "b.txt"}));
    EXPECT_FALSE(transferIcon({}));
}

} // namespace
} // namespace tavelo::transfer
