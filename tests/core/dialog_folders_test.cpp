// Where file and folder dialogs start: the last folder of the same purpose, else home (Downloads for the download
// folder), never the working directory.
#include "shell/dialog_folders.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace tavelo::shell;

TEST(DialogFolders, StartInTheLastFolderOfThePurposeElseHome)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString photos = QDir(scratch.path()).filePath("photos");
    const QString docs = QDir(scratch.path()).filePath("docs");
    ASSERT_TRUE(QDir().mkpath(photos) && QDir().mkpath(docs));
    const QString savedCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(docs)); // the working directory is never where a dialog starts

    DialogFolders folders;
    EXPECT_EQ(folders.startPath("sendFiles"), QDir::homePath());
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    EXPECT_EQ(folders.startPath("download"), QDir(downloads).exists() ? downloads : QDir::homePath());

    // Files chosen (as the dialog's URL list): their folder; a folder chosen: itself; each purpose its own.
    folders.remember(
        "sendFiles", QVariantList{QUrl::fromLocalFile(photos + "/a.jpg"), QUrl::fromLocalFile(docs + "/b")});
    folders.remember("shareFolder", QUrl::fromLocalFile(docs), true);
    EXPECT_EQ(folders.startFolder("sendFiles"), QUrl::fromLocalFile(photos));
    EXPECT_EQ(folders.startPath("shareFolder"), docs);
    EXPECT_EQ(folders.startPath("shareFiles"), QDir::homePath());

    // Nothing usable changes nothing; a folder that went away is passed over.
    folders.remember("sendFiles", QVariantList{});
    folders.remember("sendFiles", QString("relative/x"));
    EXPECT_EQ(folders.startPath("sendFiles"), photos);
    ASSERT_TRUE(QDir(photos).removeRecursively());
    EXPECT_EQ(folders.startPath("sendFiles"), QDir::homePath());
    QDir::setCurrent(savedCurrent);
}
