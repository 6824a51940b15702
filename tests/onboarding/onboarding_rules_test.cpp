/*
 * Checks which bottom-bar buttons each onboarding step shows, when a name is seeded, and which
 * network settings program is found and started. The network tests point PATH at a temporary
 * folder of stub scripts. Each stub appends its name and arguments to a record file, which the
 * test reads back to see what was really started.
 */
#include "features/onboarding/onboarding_rules.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace tavelo::onboarding;

namespace {

// PATH set to one folder for the life of the object.
class ScopedPath {
public:
    // The old value is saved in the initialiser, before the body overwrites it. PATH belongs to
    // the whole process, so the change reaches all code run meanwhile.
    explicit ScopedPath(const QString& path)
        : _old(qgetenv("PATH"))
    {
        qputenv("PATH", path.toLocal8Bit());
    }
    ~ScopedPath() { qputenv("PATH", _old); }

private:
    QByteArray _old;
};

// A program that writes its name and arguments to `record` and ends.
void writeStub(const QString& dir, const QString& name, const QString& record)
{
    QFile file(dir + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // PATH holds only the stubs' folder: the script uses nothing but the shell's own words.
    file.write(QStringLiteral("#!/bin/sh\necho \"${0##*/} $*\" >> '%1'\n").arg(record).toUtf8());
    // Closing writes out the script before it is run; Linux also refuses to execute a file that is
    // still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Polls because the started program writes on its own time, possibly after the call that launched
// it returned. An empty file counts as not written yet. After ten seconds an empty string is
// returned, so the caller's comparison fails instead of hanging.
QString waitForRecord(const QString& record)
{
    QDeadlineTimer deadline(10'000);
    while (!deadline.hasExpired()) {
        QFile file(record);
        if (file.open(QIODevice::ReadOnly)) {
            const QString text = QString::fromUtf8(file.readAll()).trimmed();
            if (!text.isEmpty())
                return text;
        }
        QThread::msleep(20);
    }
    return {};
}

} // namespace

TEST(OnboardingFrame, BottomBarPerStep)
{
    // One row per step; the loop indexes this array up to kStepCount - 1, so a new step needs a
    // row here.
    const BottomBar expected[] = {
        {.back = false, .next = true, .skip = true},
        {.back = true, .next = true, .skip = true},
        {.back = true, .next = true, .skip = true},
        {.back = true, .next = true, .skip = true},
        {.back = true, .next = false, .skip = false},
    };
    for (int i = 0; i < kStepCount; ++i)
        EXPECT_EQ(bottomBarAt(i), expected[i]) << i;
    EXPECT_EQ(maxWidthOf(2), 460);
    EXPECT_EQ(maxWidthOf(3), 520);
}

TEST(OnboardingPreferences, NameIsSeededOnceFromAStoredName)
{
    EXPECT_EQ(seedName(false, QString()), std::nullopt);
    EXPECT_EQ(seedName(false, QStringLiteral("Studio")), QStringLiteral("Studio"));
    // Once the first argument is true, even a stored name that is not empty is ignored.
    EXPECT_EQ(seedName(true, QStringLiteral("Renamed elsewhere")), std::nullopt);
}

TEST(OnboardingNetwork, TheFirstProgramOnPathIsStartedWithItsArguments)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    // Written before systemsettings yet not chosen below: the order of preference decides, not the
    // order of creation.
    writeStub(dir.path(), QStringLiteral("nm-connection-editor"), record);
    writeStub(dir.path(), QStringLiteral("systemsettings"), record);
    ScopedPath path(dir.path());

    const auto found = findNetworkSettings();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->program, dir.filePath(QStringLiteral("systemsettings")));
    ASSERT_TRUE(openNetworkSettings());
    EXPECT_EQ(waitForRecord(record), QStringLiteral("systemsettings kcm_networkmanagement"));

    // The other two stubs stay in place, so this one must rank ahead of them.
    writeStub(dir.path(), QStringLiteral("gnome-control-center"), record);
    // Stubs append to the record, so the line from the first start would otherwise be read again.
    QFile::remove(record);
    ASSERT_TRUE(openNetworkSettings());
    EXPECT_EQ(waitForRecord(record), QStringLiteral("gnome-control-center network"));
}

TEST(OnboardingNetwork, NoProgramNoButton)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScopedPath path(dir.path());
    EXPECT_FALSE(findNetworkSettings().has_value());
    EXPECT_FALSE(openNetworkSettings());
}
