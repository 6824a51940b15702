#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <utility>

namespace tavelo::kit {

// A list for the screens whose rows stay put while the list changes: a state holder hands it the next list (one map
// per row, keys = role names) and it applies only the difference to what the views show. A row is known by its key
// role (a transfer id, a path, a device id): rows whose key left are removed, new keys are inserted, rows that changed
// place are moved, and a kept row emits dataChanged for the roles whose value changed, nothing when none did. A
// delegate is therefore created once per row and keeps its pointer, hover, focus and open menus across updates.
//   model.setRows({{{"id", "t1"}, {"percent", 42}}, ...});          // in C++, at every change of the holder
//   Repeater { model: page.rows; delegate: Row { required property var model; Text { text: model.percent } } }
// Keys that repeat in one list are told apart by their order (the second "a" is another row than the first).
// Roles a map lacks read as undefined; keys that are not roles are ignored.
class RowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists come from the holders.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    RowListModel(QList<QByteArray> roles, const QByteArray& keyRole, QObject* parent = nullptr);

    void setRows(const QList<QVariantMap>& rows);

    int count() const { return int(_rows.size()); }
    // Row `row` as a map of its roles (an empty map outside the list): what a dialog keeps once it opened.
    Q_INVOKABLE QVariantMap get(int row) const;
    // The row whose key is `key`, or -1.
    Q_INVOKABLE int indexOf(const QVariant& key) const;
    // The value of `role` in row `row` (invalid outside the list or for an unknown role).
    QVariant value(int row, const QByteArray& role) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    struct Row {
        QString key;
        QList<QVariant> values; // by role, in the order of _roles
    };
    Row _rowOf(const QVariantMap& map, QHash<QString, int>& seen) const;
    void _update(int at, Row&& next);

    QList<QByteArray> _roles;
    int _keyRole = 0;
    QList<Row> _rows;
};

// Builds rows once per change of their item: what a row shows from an item (file queries, icons, formatted sizes)
// is kept with the item and built again only when the item differs from the one it was built from (or after
// clear(), when something every row depends on changed). T needs ==.
//   RowCache<TransferRecord> cache;  model.setRows(cache.rows(records, &keyOf, &rowOf));
template <typename T> class RowCache {
public:
    template <typename KeyFn, typename BuildFn>
    QList<QVariantMap> rows(const QList<T>& items, KeyFn&& keyOf, BuildFn&& build)
    {
        QHash<QString, std::pair<T, QVariantMap>> next;
        QList<QVariantMap> out;
        out.reserve(items.size());
        for (const T& item : items) {
            const QString key = std::invoke(keyOf, item);
            const auto kept = _built.constFind(key);
            if (kept != _built.constEnd() && kept->first == item) {
                out << kept->second;
            } else {
                out << std::invoke(build, item);
                ++_builds;
            }
            next.insert(key, {item, out.last()});
        }
        _built = std::move(next);
        return out;
    }
    void clear() { _built.clear(); }
    // How many rows were built since the cache was made.
    qsizetype builds() const { return _builds; }

private:
    QHash<QString, std::pair<T, QVariantMap>> _built;
    qsizetype _builds = 0;
};

} // namespace tavelo::kit
