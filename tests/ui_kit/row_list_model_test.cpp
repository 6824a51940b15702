// The list model between the state holders and the screens: after any next list it holds exactly that list, under
// the model tester; rows that stay keep their identity (persistent indexes follow them through moves); a changed role
// is announced alone; the row cache builds a row again only when its item changed.
#include "widgets/row_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

namespace tavelo::kit {
namespace {

// Rows from "key" or "key=value" words.
QList<QVariantMap> rowsOf(const QStringList& words)
{
    QList<QVariantMap> rows;
    for (const QString& w : words) {
        const QStringList parts = w.split(u'=');
        // A word without "=" has just one part, so the label falls back to the key: "c" gives c
        // and c, "c=C" gives c and C.
        rows << QVariantMap{{"id", parts[0]}, {"label", parts.value(1, parts[0])}};
    }
    return rows;
}

// The reverse of rowsOf, so a model can be compared with the words it was filled from. A label
// equal to its id is written as the bare key, so "a=a" would come back as "a".
QStringList contentOf(const RowListModel& model)
{
    QStringList out;
    for (int i = 0; i < model.count(); ++i) {
        const QString id = model.value(i, "id").toString();
        const QString label = model.value(i, "label").toString();
        out << (label == id ? id : id + "=" + label);
    }
    return out;
}

// The numbers from 0 to n - 1 as strings. Reversed with n = 300 they run from 299 down to 0.
QStringList sequence(int n, bool reversed)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::number(reversed ? n - 1 - i : i);
    return out;
}

// Each case goes from one list to the other and back again, so every change is also tested in the
// opposite direction.
TEST(RowListModel, holdsEveryNextListExactlyUnderTheModelTester)
{
    struct Case {
        const char* what;
        QStringList from;
        QStringList to;
    };
    // The repeated keys are there because a key then no longer points to a single row, and the
    // content must come out right all the same.
    const QList<Case> cases = {
        {"first rows", {}, {"a", "b", "c"}},
        {"all gone", {"a", "b", "c"}, {}},
        {"new rows before, between and after", {"b", "d"}, {"a", "b", "c", "d", "e"}},
        {"rows gone from both ends and the middle", {"a", "b", "c", "d", "e"}, {"b", "d"}},
        {"a swap", {"a", "b"}, {"b", "a"}},
        {"the last to the front", {"a", "b", "c", "d"}, {"d", "a", "b", "c"}},
        {"the first to the end", {"a", "b", "c", "d"}, {"b", "c", "d", "a"}},
        {"reversed", {"a", "b", "c", "d", "e"}, {"e", "d", "c", "b", "a"}},
        {"moved, inserted, removed and changed at once", {"a", "b", "c", "d"}, {"x", "c=C", "a", "y", "d"}},
        {"repeated keys", {"a", "a", "b"}, {"b", "a=1", "a=2", "a=3"}},
        {"a whole new list", {"a", "b"}, {"c", "d"}},
        {"many rows reversed (laid out again at once)", sequence(300, false), sequence(300, true)},
        {"many rows, one moved", sequence(300, false),
            [] {
                QStringList l = sequence(300, false);
                // Takes "250" to position 3, and the rows from 3 to 249 each shift down by one.
                l.move(250, 3);
                return l;
            }()},
    };
    for (const Case& c : cases) {
        RowListModel model({"id", "label"}, "id");
        // Attached while the model is still empty, so the first filling is checked too. In Fatal
        // mode a breach of the model rules aborts the run at once.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setRows(rowsOf(c.from));
        ASSERT_EQ(contentOf(model), c.from) << c.what;
        // Created after the first filling, so it counts only the signals of the next list.
        QSignalSpy counts(&model, &RowListModel::countChanged);
        model.setRows(rowsOf(c.to));
        EXPECT_EQ(contentOf(model), c.to) << c.what;
        // A change of length is announced once for the whole list, not once per row. Replacing a,
        // b with c, d leaves the length at 2 and announces nothing.
        EXPECT_EQ(counts.size(), c.from.size() == c.to.size() ? 0 : 1) << c.what;
        model.setRows(rowsOf(c.from));
        EXPECT_EQ(contentOf(model), c.from) << c.what << " (and back)";
    }
}

TEST(RowListModel, keptRowsKeepTheirIdentityThroughMoves)
{
    RowListModel model({"id", "label"}, "id");
    model.setRows(rowsOf({"a", "b", "c", "d"}));
    // Persistent indexes are updated by the model as rows move and become invalid when their row
    // is removed, so they show whether a row was moved or was removed and inserted anew.
    const QPersistentModelIndex b = model.index(1);
    const QPersistentModelIndex d = model.index(3);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setRows(rowsOf({"d", "x", "b", "a"}));
    // Checked first, since the row of an invalid index is -1 and would say nothing about where the
    // row went.
    ASSERT_TRUE(b.isValid() && d.isValid());
    EXPECT_EQ(b.row(), 2);
    EXPECT_EQ(d.row(), 0);
    EXPECT_EQ(removed.size(), 1) << "only c's row went";
    EXPECT_EQ(reset.size(), 0);
}

TEST(RowListModel, aChangedRoleIsAnnouncedAloneAndAnEqualListNotAtAll)
{
    // The order of the names matters: the second one, percent, is expected at Qt::UserRole + 1
    // below.
    RowListModel model({"id", "percent", "speed"}, "id");
    const auto row = [](const char* id, QVariant percent, QString speed) {
        return QVariantMap{{"id", id}, {"percent", percent}, {"speed", speed}};
    };
    model.setRows({row("t1", 10, "1 MB/s"), row("t2", 50, "2 MB/s"), row("t3", 0, "")});
    // The spies start after the first filling, so its insertions are not counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);

    model.setRows({row("t1", 10, "1 MB/s"), row("t2", 51, "2 MB/s"), row("t3", 0, "")});
    ASSERT_EQ(changed.size(), 1);
    // The arguments are the first index, the last index and the roles. Both indexes are row 1, so
    // the unchanged rows around it are not announced.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>{Qt::UserRole + 1});
    EXPECT_EQ(model.get(1).value("percent"), 51);

    model.setRows({row("t1", 10, "1 MB/s"), row("t2", 51, "2 MB/s"), row("t3", 0, "")});
    // The number 0 becomes false in the third row. The two convert to each other, but the stored
    // type differs, and that has to count as a change.
    model.setRows({row("t1", 10, "1 MB/s"), row("t2", 51, "2 MB/s"), row("t3", false, "")});
    EXPECT_EQ(changed.size(), 2) << "an equal list changes nothing; a value of another type is a change";
    EXPECT_EQ(inserted.size() + removed.size() + moved.size(), 0);
    EXPECT_EQ(model.indexOf("t3"), 2);
    // An unknown key gives -1, and a row past the end gives an empty map instead of failing.
    EXPECT_EQ(model.indexOf("none"), -1);
    EXPECT_TRUE(model.get(7).isEmpty());
}

TEST(RowCache, buildsARowAgainOnlyWhenItsItemChangedOrAfterAClear)
{
    struct Item {
        QString id;
        int size = 0;
        // The comparison covers id and size, so a new size under the same id makes the item a
        // changed one.
        bool operator==(const Item&) const = default;
    };
    RowCache<Item> cache;
    QStringList built;
    const auto build = [&](const Item& item) {
        // Notes each id that is really built. Rows served from the cache leave no trace in this
        // list.
        built << item.id;
        return QVariantMap{{"id", item.id}, {"size", item.size}};
    };
    const auto key = [](const Item& item) { return item.id; };
    cache.rows({{"a", 1}, {"b", 2}, {"c", 3}}, key, build);
    EXPECT_EQ(built, (QStringList{"a", "b", "c"}));
    built.clear();
    const QList<QVariantMap> rows = cache.rows({{"c", 3}, {"a", 1}, {"b", 5}, {"d", 4}}, key, build);
    // c and a only changed places, which is no reason to build them again. b has a new size and d
    // is new.
    EXPECT_EQ(built, (QStringList{"b", "d"}));
    ASSERT_EQ(rows.size(), 4);
    // The rows follow the order of the new items, whether they were cached or built.
    EXPECT_EQ(rows[0].value("id"), "c");
    EXPECT_EQ(rows[2].value("size"), 5);
    built.clear();
    // This shorter list makes the cache forget b, c and d, so c has to be built in the next call
    // although it has the same size as before.
    cache.rows({{"a", 1}}, key, build);
    cache.rows({{"a", 1}, {"c", 3}}, key, build);
    EXPECT_EQ(built, QStringList{"c"}) << "an item that left is built again when it comes back";
    cache.clear();
    built.clear();
    cache.rows({{"a", 1}}, key, build);
    EXPECT_EQ(built, QStringList{"a"});
    // 3 + 2 + 0 + 1 + 1 = 7 over the five calls. clear() drops the rows but does not reset this
    // count.
    EXPECT_EQ(cache.builds(), 7);
}

} // namespace
} // namespace tavelo::kit
