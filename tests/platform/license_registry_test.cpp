#include "platform/license_registry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace tavelo;

TEST(LicenseRegistry, LicenceFileEntries)
{
    const QString sep = QString(80, '=') + "\n";
    const QString text = "preamble text\n" + sep + //
        "Name: libusb\nUSED-BY: libusb@1.0.26, tavelo-adb\nUSED-BY: core\n" + sep + //
        "  LGPL text\nline two\n\n" + sep + //
        "USED-BY: openssl@3\n" + sep + //
        "   \n" + sep + // empty body
        "License: none named\n" + sep + //
        "Some text\n" + sep + // no USED-BY
        "USED-BY: lonely\n"; // header without body
    const QList<LicenseEntry> entries = parseThirdPartyLicenses(text);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].packages, QStringList({"libusb", "tavelo-adb", "core"}));
    EXPECT_EQ(entries[0].paragraphs, QList<LicenseParagraph>({{"LGPL text\nline two", 0}}));

    QTemporaryDir dir;
    LicenseRegistry registry;
    registerNativeCoreLicenses(registry, dir.filePath("missing.txt"));
    EXPECT_TRUE(registry.collect().isEmpty());
    QFile file(dir.filePath("licenses.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    registerNativeCoreLicenses(registry, file.fileName());
    EXPECT_EQ(registry.collect(), entries);
}
