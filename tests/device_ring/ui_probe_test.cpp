// The end-to-end probe over a small window: the named items' rectangles in window pixels, their visibility, enabled
// flag and text (escaped), written whole and only when something changed.
#include "screen_view.h"
#include "shell/ui_probe.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tavelo::shell {
namespace {

using tavelo::test::drainEvents;
using tavelo::test::ScreenView;

QString read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<unreadable>");
}

TEST(UiProbe, WritesNamedItemsWhenTheyChange)
{
    ScreenView screen;
    ASSERT_TRUE(screen.load(R"(
import QtQuick
Item {
    Item {
        x: 10; y: 20
        Text { objectName: "greeting"; x: 5; y: 6; width: 100; height: 20; text: "Hi\tthere\nC:\\x" }
        Rectangle { objectName: "box"; x: 40; y: 50; width: 30; height: 10; visible: false; enabled: false }
        Rectangle { width: 5; height: 5 }
    }
}
)",
        {300, 200}))
        << screen.errors().toStdString();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("probe.tsv"));
    UiProbe probe(screen.view(), path);
    const QString expected = QStringLiteral("greeting\t15\t26\t100\t20\t1\t1\tHi\\tthere\\nC:\\\\x\n"
                                            "box\t50\t70\t30\t10\t0\t0\t\n");
    EXPECT_EQ(probe.snapshot(), expected);
    ASSERT_TRUE(probe.writeIfChanged());
    EXPECT_EQ(read(path), expected);

    // Unchanged: the file is not written again (a removed file stays removed).
    QFile::remove(path);
    EXPECT_TRUE(probe.writeIfChanged());
    EXPECT_FALSE(QFileInfo::exists(path));

    screen.find("box")->setVisible(true);
    drainEvents();
    EXPECT_TRUE(probe.writeIfChanged());
    EXPECT_TRUE(read(path).contains(QStringLiteral("box\t50\t70\t30\t10\t1\t0\t\n")));
}

} // namespace
} // namespace tavelo::shell
