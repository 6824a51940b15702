// The shared-folder table and its stored form, remote paths, and the records of listings.
#include "memory_preference_store.h"
#include "qt_printers.h"
#include "services/folders/remote_folder_client.h"
#include "services/folders/shared_folder_server.h"
#include "services/folders/shared_folders.h"
#include "services/records/errors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace tavelo;
using namespace tavelo::lan;

namespace {

// Checks the shared-folder table against an in-memory preference store, then the stateless helpers
// that split and join remote paths, encode listing entries, vet entry names and judge upload
// speed. The table tests share real folders in a temporary directory, since sharing refuses a
// folder that does not exist. They compare both the order of entries in memory and the exact JSON
// text kept under "shared_directories". A second table on the same store plays the part of a
// restart.
class SharedFolderTable : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Held by the fixture as well as by the table, so a test can seed or read the stored text and
    // count writes. It must stay declared before `folders`, which is initialised from it.
    std::shared_ptr<test::MemoryPreferenceStore> prefs = std::make_shared<test::MemoryPreferenceStore>();
    SharedFolders folders{prefs};

    void SetUp() override
    {
        for (const char* name : {"Photos", "Music", "Docs"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(name));
    }
    QString at(const QString& name) const { return dir.path() + u'/' + name; }
    QString stored() const { return prefs->getString("shared_directories").value_or("<none>"); }
    // Gives one text per entry in table order, such as "Pics=Photos(ro)". Paths are relative to
    // the temporary directory, whose name differs on each run.
    QStringList aliases() const
    {
        QStringList list;
        for (const SharedDirectory& d : folders.getSharedDirectories())
            list << d.alias + u'=' + QDir(dir.path()).relativeFilePath(d.path) + (d.readOnly ? "(ro)" : "");
        return list;
    }
};

TEST_F(SharedFolderTable, RefusesBadAliasesAndMissingFolders)
{
    const QString aliasMessage = R"(Alias must not be empty and must not contain "/" or "\")";
    for (const QString alias : {"a/b", "a\\b", ""}) {
        try {
            folders.shareDirectory(at("Photos"), alias, false);
            ADD_FAILURE() << alias.toStdString();
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.displayText(), "Invalid argument(s): " + aliasMessage);
        }
    }
    // The error must quote the path as the caller gave it, with its ".." still in place.
    const QString missing = at("Photos/../nowhere");
    try {
        folders.shareDirectory(missing, "x", false);
        ADD_FAILURE();
    } catch (const ArgumentError& e) {
        EXPECT_EQ(e.message(), "Directory does not exist: " + missing);
    }
    // A refused call changes nothing: not even an empty list is written to the store.
    EXPECT_TRUE(folders.getSharedDirectories().isEmpty());
    EXPECT_FALSE(prefs->contains("shared_directories"));
}

TEST_F(SharedFolderTable, SharesInOrderReplacesInPlaceAndSavesEveryChange)
{
    folders.shareDirectory(at("Photos/../Music"), "Tunes", false);
    folders.shareDirectory(at("Photos"), "Pics", true);
    folders.shareDirectory(at("Docs/"), "Tunes", false); // same alias: the new folder, same place
    folders.shareDirectory(at("Docs"), "Papers", false); // same folder under a second alias
    EXPECT_EQ(aliases(), (QStringList{"Tunes=Docs", "Pics=Photos(ro)", "Papers=Docs"}));
    // "Docs/" was stored without its trailing slash, so %1 fits both entries of that folder.
    EXPECT_EQ(stored(),
        QString(R"([{"path":"%1","alias":"Tunes","readOnly":false},)"
                R"({"path":"%2","alias":"Pics","readOnly":true},)"
                R"({"path":"%1","alias":"Papers","readOnly":false}])")
            .arg(at("Docs"), at("Photos")));

    folders.updateSharedDirectory("Tunes", "Papers", true); // takes the place of the entry it replaces
    EXPECT_EQ(aliases(), (QStringList{"Pics=Photos(ro)", "Papers=Docs(ro)"}));
    // An update removes the entry and appends the new one: Pics stood first, and as Images it
    // comes last.
    folders.updateSharedDirectory("Pics", "Images", false);
    EXPECT_EQ(aliases(), (QStringList{"Papers=Docs(ro)", "Images=Photos"}));

    // Updating an unknown alias returns without saving, while unsharing one still writes the
    // unchanged table once.
    const int writes = prefs->writeCount();
    folders.updateSharedDirectory("nothing", "x", false);
    EXPECT_EQ(prefs->writeCount(), writes);
    folders.unshareDirectory("nothing");
    EXPECT_EQ(prefs->writeCount(), writes + 1);
    folders.unshareDirectory("Papers");
    EXPECT_EQ(aliases(), QStringList{"Images=Photos"});

    SharedFolders reloaded(prefs);
    reloaded.loadSharedDirectories();
    EXPECT_EQ(reloaded.getSharedDirectories(), folders.getSharedDirectories());
}

TEST_F(SharedFolderTable, LoadsUpToTheFirstMalformedElement)
{
    // A missing or null readOnly loads as true, the stricter setting. The string "no" is not a
    // boolean, so loading stops at D: A to C are kept, and E is dropped although it is well
    // formed.
    prefs->setString("shared_directories", R"([{"path":"/a","alias":"A"},{"path":"/b","alias":"B","readOnly":null},
        {"path":"/c","alias":"C","readOnly":false},{"path":"/d","alias":"D","readOnly":"no"},
        {"path":"/e","alias":"E","readOnly":false}])");
    folders.loadSharedDirectories();
    EXPECT_EQ(folders.getSharedDirectories(),
        (QList<SharedDirectory>{{"/a", "A", true}, {"/b", "B", true}, {"/c", "C", false}}));

    // Text that is not JSON, an object in place of the array and a path of the wrong type each
    // give an empty table and no exception.
    for (const char* bad : {"not json", R"({"path":"/a"})", R"([{"path":3,"alias":"A"}])"}) {
        SharedFolders other(prefs);
        prefs->setString("shared_directories", bad);
        other.loadSharedDirectories();
        EXPECT_TRUE(other.getSharedDirectories().isEmpty()) << bad;
    }
}

TEST(RemotePaths, SplitByTheClientAndByOlderRequests)
{
    // The two splits differ only where slashes are doubled or trailing. For "/Photos//2024/" the
    // client drops empty parts and gets "2024"; the older form cuts at the first slash after the
    // alias and keeps "/2024/".
    const struct {
        const char* path;
        RemotePath client;
        RemotePath older;
    } cases[] = {
        {"", {"", ""}, {"", ""}},
        {"/", {"", ""}, {"", ""}},
        {"//", {"", ""}, {"", ""}},
        {"Photos", {"Photos", ""}, {"Photos", ""}},
        {"/Photos//2024/", {"Photos", "2024"}, {"Photos", "/2024/"}},
        {"Photos/2024/May", {"Photos", "2024/May"}, {"Photos", "2024/May"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitRemotePath(c.path), c.client) << c.path;
        EXPECT_EQ(splitCombinedRequestPath(c.path), c.older) << c.path;
    }
    EXPECT_EQ(joinShared("/s", ""), "/s");
    EXPECT_EQ(joinShared("/s", "a/b"), "/s/a/b");
    // A second part that starts with a slash replaces the base instead of being appended to it.
    EXPECT_EQ(joinShared("/s", "/2024"), "/2024");
}

TEST(RemoteDirEntryJson, WritesInOrderAndDecodesStrictly)
{
    const QDateTime modified = QDateTime::fromString("2024-05-01T14:03:22.123", Qt::ISODateWithMs);
    EXPECT_EQ(RemoteDirEntry({"a.txt", false, 5, modified}).toJson().dump(),
        R"({"name":"a.txt","isDir":false,"size":5,"modified":"2024-05-01T14:03:22.123"})");

    // Six fractional digits are accepted and cut to milliseconds: .123456 reads as 123.
    const Json good = Json::parse(R"({"name":"a","isDir":true,"size":0,"modified":"2024-05-01T14:03:22.123456"})");
    EXPECT_EQ(RemoteDirEntry::fromJson(good).modified.time().msec(), 123);
    Json zoned = good;
    zoned["modified"] = "2024-05-01T14:03:22Z";
    EXPECT_NO_THROW(RemoteDirEntry::fromJson(zoned));
    for (const auto& [key, value] : {std::pair{"name", Json(1)}, {"isDir", Json("true")}, {"size", Json(1.5)},
             {"modified", Json("yesterday")}, {"modified", Json(nullptr)}}) {
        // Each case spoils one field of a fresh copy, so the exception can only come from that
        // field.
        Json bad = good;
        bad[key] = value;
        EXPECT_THROW(RemoteDirEntry::fromJson(bad), DecodeError) << key;
    }
}

TEST(RemoteDirEntryNames, OnlyPlainComponentsMayBecomeLocalNames)
{
    // A backslash is an ordinary character in a Linux file name, and three dots name no special
    // directory.
    for (const QString name : {"a.txt", "a b", "a\\b", "...", ".hidden"})
        EXPECT_TRUE(RemoteFolderClient::isSafeEntryName(name)) << name.toStdString();
    // The NUL is added as a QChar because a string literal would end there.
    for (const QString& name : {QString(""), QString("."), QString(".."), QString("a/b"), QString("/etc"),
             QString("a\nb"), QString("a") + QChar(0) + "b"})
        EXPECT_FALSE(RemoteFolderClient::isSafeEntryName(name)) << name.toStdString();
}

TEST(UploadThroughput, OnePercentOfTheSizeAtLeastOneBytePerPeriodUntilComplete)
{
    const struct {
        // `arrived` counts the bytes of the last period, `received` those of the whole upload. For
        // 1,000,000 bytes a period needs 10,000, so 9,999 fails even with half received. For 50
        // bytes one percent is under a byte, so the minimum of one applies. Once `received`
        // reaches `size` nothing more need arrive, which also covers the empty upload.
        qint64 size, arrived, received;
        bool keepsUp;
    } cases[] = {
        {1'000'000, 10'000, 10'000, true},
        {1'000'000, 9'999, 500'000, false},
        {1'000'000, 0, 1'000'000, true}, // all in: waiting for the close
        {50, 1, 1, true},
        {50, 0, 49, false},
        {0, 0, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SharedFolderServer::uploadKeepsUp(c.size, c.arrived, c.received), c.keepsUp)
            << c.size << " " << c.arrived;
}

} // namespace
