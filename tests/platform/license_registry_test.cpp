/*
 * Parses a small licence text made in memory and checks the entries, then writes the same text to
 * disk and checks that a registry collects equal entries from it. A second test hands raw licence
 * text straight to the paragraph splitter and compares the wording and indent level of the result.
 */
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
    EXPECT_EQ(entries[0].paragraphs, QList<LicenseParagraph>({{"LGPL text line two", 0}}));

    QTemporaryDir dir;
    LicenseRegistry registry;
    // The same registry gets a path with no file first and the real file later, so the last
    // comparison also shows that the missing one adds nothing.
    registerNativeCoreLicenses(registry, dir.filePath("missing.txt"));
    EXPECT_TRUE(registry.collect().isEmpty());
    QFile file(dir.filePath("licenses.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    registerNativeCoreLicenses(registry, file.fileName());
    EXPECT_EQ(registry.collect(), entries);
}

// A licence file's text as the viewer lays it out: paragraphs at blank lines, hard-wrapped lines joined, list items
// and copyright lines kept apart, indents kept as levels, a title in the middle of the page centred.
TEST(LicenseRegistry, LicenceTextsBecomeParagraphs)
{
    // Three leading spaces give level 1 and six give level 2. The carriage return is dropped, the
    // line holding only a tab counts as blank, and repeated blank lines make no empty paragraph.
    const QString text = "                                 Apache License\n"
                         "                           Version 2.0, January 2004\n"
                         "\n"
                         "   TERMS AND CONDITIONS\n"
                         "\n"
                         "   1. Definitions.\n"
                         "\n"
                         "      \"License\" shall mean the terms and conditions for use,\r\n"
                         "      reproduction, and distribution.\n"
                         "\n"
                         "\n"
                         "Copyright (c) 2001 One\n"
                         "Copyright (c) 2002 Two\n"
                         "\t\n"
                         "1. Redistributions of source code must retain the above\n"
                         "   copyright notice.\n"
                         "2. Redistributions in binary form must\n"
                         "   reproduce it.\n"
                         "  - an item\n"
                         "  (a) another\n";
    const QList<LicenseParagraph> expected = {
        {"Apache License Version 2.0, January 2004", LicenseParagraph::kCentred},
        {"TERMS AND CONDITIONS", 1},
        {"1. Definitions.", 1},
        {"\"License\" shall mean the terms and conditions for use, reproduction, and distribution.", 2},
        {"Copyright (c) 2001 One\nCopyright (c) 2002 Two", 0},
        {"1. Redistributions of source code must retain the above copyright notice.\n"
         "2. Redistributions in binary form must reproduce it.\n- an item\n(a) another",
            0},
    };
    EXPECT_EQ(licenceParagraphs(text), expected);
    EXPECT_TRUE(licenceParagraphs(" \n\n").isEmpty());
}
