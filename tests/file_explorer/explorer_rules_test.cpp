// The explorer page's rules as tables: the divider's share, the remote order, the menus, the remote pane's
// contents and the operation rows' texts.
#include "features/file_explorer/ui/explorer_rules.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

namespace tavelo::explorer::rules {
namespace {

TEST(ExplorerRules, dividerShareStaysBetweenTwoAndEightTenths)
{
    struct Case {
        double share, dx, width, expected;
    };
    // The expected share is the old one plus dx / width, held to 0.2–0.8: 0.5 + 100 / 1000 gives
    // 0.6, while 0.79 + 50 / 1000 = 0.84 stops at 0.8. A zero width has to be caught before the
    // division, so the share comes back as it was.
    const Case cases[] = {
        {0.5, 100, 1000, 0.6}, {0.5, -1000, 1000, 0.2}, // far left stops
        {0.5, 5000, 1000, 0.8}, // far right stops
        {0.79, 50, 1000, 0.8}, {0.5, 100, 0, 0.5}, // no width yet: nothing moves
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(dragShare(c.share, c.dx, c.width), c.expected) << c.share << " " << c.dx;
    // One pixel goes to the divider before the split: (1001 - 1) * 0.5 = 500, not 500.5.
    EXPECT_DOUBLE_EQ(localPaneWidth(1001, 0.5), 500);
    // NaN compares false with both limits, so a plain clamp would let it through into the layout;
    // it falls back to an even split.
    EXPECT_DOUBLE_EQ(clampShare(std::nan("")), 0.5);
}

TEST(ExplorerRules, remoteRowsFolderFirstThenLowerCasedNamesAscending)
{
    const auto entry = [](const QString& name, bool dir) { return lan::RemoteDirEntry{.name = name, .isDir = dir}; };
    QStringList names;
    // "_x" pins the case folding: '_' sorts after 'A' but before 'a', so it leads the files only
    // when names are compared in lower case. "Zeta" precedes every file because folders are
    // grouped first.
    for (const auto& e : sortedRemoteEntries({entry("b.txt", false), entry("Zeta", true), entry("A.txt", false),
             entry("alpha", true), entry("_x", false)}))
        names << e.name;
    // The parentheses keep the macro from taking the commas inside the braces as argument
    // separators.
    EXPECT_EQ(names, (QStringList{"alpha", "Zeta", "_x", "A.txt", "b.txt"}));
    // No path and "/" both mean the top folder, and neither may yield "//a".
    EXPECT_EQ(remotePathOf(std::nullopt, "a"), "/a");
    EXPECT_EQ(remotePathOf(QString("/"), "a"), "/a");
    EXPECT_EQ(remotePathOf(QString("/rw/sub"), "a"), "/rw/sub/a");
}

TEST(ExplorerRules, menuEntriesByFolderAndDevice)
{
    struct Case {
        bool dir, device;
        QStringList entries;
    };
    // The device flag matters for files alone: the two folder rows expect the same list whether or
    // not a device is chosen.
    const Case cases[] = {
        {false, true, {"send", "copy_path", "divider", "rename", "delete"}},
        {false, false, {"copy_path", "divider", "rename", "delete"}},
        {true, true, {"open", "copy_path", "divider", "rename", "delete"}}, // no "Send to device" for a folder
        {true, false, {"open", "copy_path", "divider", "rename", "delete"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(localMenuEntries(c.dir, c.device), c.entries) << c.dir << c.device;
    EXPECT_EQ(remoteMenuEntries(true), (QStringList{"open", "copy_path"}));
    EXPECT_EQ(remoteMenuEntries(false), (QStringList{"download", "copy_path"}));
}

TEST(ExplorerRules, remoteContentFirstMatch)
{
    const std::optional<QString> top = QString("/");
    const std::optional<QString> deep = QString("/rw");
    struct Case {
        bool listed, selected, loading;
        qsizetype entries;
        std::optional<QString> path;
        RemoteContent expected;
    };
    // Rows follow the order of the checks, and the early ones also meet later conditions: the
    // first has a selection, loading and three entries, yet the unlisted device wins. An empty
    // listing depends on the path: at "/" or with no path it means nothing is shared, deeper down
    // just an empty folder.
    const Case cases[] = {
        {false, true, true, 3, deep, RemoteContent::noDevices},
        {true, false, true, 3, deep, RemoteContent::noSelection},
        {true, true, true, 0, deep, RemoteContent::loading},
        {true, true, false, 0, deep, RemoteContent::emptyFolder},
        {true, true, false, 0, top, RemoteContent::notSharing},
        {true, true, false, 0, std::nullopt, RemoteContent::notSharing},
        {true, true, false, 2, top, RemoteContent::rows},
    };
    for (const Case& c : cases)
        EXPECT_EQ(remoteContent(c.listed, c.selected, c.loading, c.entries, c.path), c.expected);
}

TEST(ExplorerRules, operationRowTexts)
{
    // Zero gives an empty text rather than "0 active operations".
    EXPECT_EQ(activeOperationsText(0), "");
    EXPECT_EQ(activeOperationsText(1), "1 active operation");
    EXPECT_EQ(activeOperationsText(2), "2 active operations");
    EXPECT_EQ(itemsText(1), "1 items");

    const FileOperation base{.id = "op_1_1", .name = "a.bin", .destination = "/home/me/a.bin"};
    // The changes are taken by value so the status can be added to them; the status argument
    // therefore overrides one set in the changes.
    const auto with = [&](FileOpType type, FileOpStatus status, FileOperation::Changes c = {}) {
        FileOperation op = base;
        op.type = type;
        c.status = status;
        return op.copyWith(c);
    };
    struct Case {
        FileOperation op;
        QString percent, bytesLine, statusLine, savedTo, tone;
        bool cancel, retry, dismiss;
    };
    // Sizes divide by 1024 and keep one decimal: 1048 bytes read "1.0 KB", and progress 0.256
    // rounds to "26%". Without progress figures a running operation shows no texts. Cancel belongs
    // to running rows, retry to failed ones, dismiss to those that have ended. An error message
    // replaces the plain "Failed".
    const Case cases[] = {
        {with(FileOpType::download, FileOpStatus::inProgress), "", "", "", "", "", true, false, false},
        {with(FileOpType::download, FileOpStatus::inProgress,
             {.progress = 0.256, .speed = 2048, .totalBytes = 4096, .bytesTransferred = 1048}),
            "26%", "1.0 KB / 4.0 KB · 2.0 KB/s", "", "", "", true, false, false},
        {with(FileOpType::download, FileOpStatus::completed, {.progress = 1, .totalBytes = 2048}), "", "",
            "Completed · 2.0 KB", "Saved to /home/me/a.bin", "success", false, false, true},
        {with(FileOpType::upload, FileOpStatus::completed, {.progress = 1, .speed = 1024, .totalBytes = 2048}), "", "",
            "Completed · 2.0 KB · 1.0 KB/s", "", "success", false, false, true}, // no "Saved to" for an upload
        {with(FileOpType::upload, FileOpStatus::failed), "", "", "Failed", "", "danger", false, true, true},
        {with(FileOpType::upload, FileOpStatus::failed, {.errorMessage = QString("Exception: Read-only")}), "", "",
            "Exception: Read-only", "", "danger", false, true, true},
        {with(FileOpType::download, FileOpStatus::cancelled), "", "", "Cancelled", "", "", false, false, true},
    };
    for (const Case& c : cases) {
        const OperationTexts t = operationTexts(c.op);
        EXPECT_EQ(t.percent, c.percent);
        EXPECT_EQ(t.bytesLine, c.bytesLine);
        EXPECT_EQ(t.statusLine, c.statusLine);
        EXPECT_EQ(t.savedTo, c.savedTo);
        EXPECT_EQ(t.tone, c.tone);
        EXPECT_EQ(t.canCancel, c.cancel);
        EXPECT_EQ(t.canRetry, c.retry);
        EXPECT_EQ(t.canDismiss, c.dismiss);
    }
    // Checked apart because the table has no icon column.
    EXPECT_EQ(operationTexts(with(FileOpType::upload, FileOpStatus::pending)).icon, "send");
}

} // namespace
} // namespace tavelo::explorer::rules
