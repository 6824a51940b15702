/*
 * Checks how the native core's library is found and loaded, and how the bundled licence file
 * becomes licence entries. The loading test runs initializeNativeCore against a temporary bin and
 * lib tree with a stub core that rejects every load, then reads the captured log. The licence test
 * feeds one sample text first to the parser and then, through a file, to the registry, and expects
 * the same entries from both.
 */
#include "core/license_registry.h"
#include "core/native_core.h"
#include "log_capture.h"
#include "run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

using namespace tavelo;
using namespace tavelo::shell;

namespace {

// Stands in for a core whose load fails: init notes whether it was handed an opened library and
// then throws, so the caller's failure path runs each time.
class FailingCore final : public NativeCoreInit {
public:
    bool givenLibrary = false;
    QCoro::Task<void> init(void* library) override
    {
        givenLibrary = library != nullptr;
        throw std::runtime_error("interface hash differs");
        // Never reached, but its presence makes init a coroutine. The exception is therefore
        // stored in the task and comes out when the task is awaited; in a plain function it would
        // leave the call itself.
        co_return;
    }
};


}  // namespace

TEST(NativeCore, BundledPathIsTheLibFolderBesideTheExecutables)
{
    // The executable's own folder is swapped for its sibling lib, so /opt/tavelo/bin becomes
    // /opt/tavelo/lib. An empty path stays empty and does not turn into a relative library name.
    EXPECT_EQ(bundledCorePath("/opt/tavelo/bin/tavelo-transfer"), "/opt/tavelo/lib/libtavelo_transfer_core.so");
    EXPECT_EQ(bundledCorePath(""), "");
}

TEST(NativeCore, AFailedLoadIsLoggedAndStartUpGoesOn)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath("bin");
    QDir(root.path()).mkpath("lib");
    const QString exe = root.filePath("bin/tavelo-transfer");
    test::DebugLogsOn debug;

    {
        // No library file in the bundle: no "could not open" line, the lookup by name is tried.
        test::LogCapture log;
        FailingCore core;
        test::runTask(initializeNativeCore(core, exe));
        EXPECT_FALSE(core.givenLibrary);
        EXPECT_FALSE(log.contains("could not open"));
        EXPECT_TRUE(log.contains("[core] the native core did not load, USB features are off: interface hash differs"));
    }
    {
        // A file that is no library: "could not open", then the same lookup by name.
        QFile junk(root.filePath("lib/libtavelo_transfer_core.so"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not an ELF file");
        junk.close();
        test::LogCapture log;
        FailingCore core;
        test::runTask(initializeNativeCore(core, exe));
        EXPECT_FALSE(core.givenLibrary);
        EXPECT_TRUE(log.contains("[core] could not open " + junk.fileName() + ":"));
    }
}

TEST(NativeCore, LicenceFileEntries)
{
    const QString sep = QString(80, '=') + "\n";
    const QString text = "preamble text\n" + sep +                                            //
                         "Name: libusb\nUSED-BY: libusb@1.0.26, tavelo-adb\nUSED-BY: core\n" + sep +  //
                         "  LGPL text\nline two\n\n" + sep +                                //
                         "USED-BY: openssl@3\n" + sep +                                     //
                         "   \n" + sep +                                                   // empty body
                         "License: none named\n" + sep +                                   //
                         "Some text\n" + sep +                                              // no USED-BY
                         "USED-BY: lonely\n";                                              // header without body
    const QList<LicenseEntry> entries = parseThirdPartyLicenses(text);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].packages, QStringList({"libusb", "tavelo-adb", "core"}));
    EXPECT_EQ(entries[0].text, "LGPL text\nline two");

    QTemporaryDir dir;
    LicenseRegistry registry;
    // A licence file that does not exist adds nothing and raises no error, so the same registry
    // can be used again below.
    registerNativeCoreLicenses(registry, dir.filePath("missing.txt"));
    EXPECT_TRUE(registry.collect().isEmpty());
    QFile file(dir.filePath("licenses.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    registerNativeCoreLicenses(registry, file.fileName());
    EXPECT_EQ(registry.collect(), entries);
}
