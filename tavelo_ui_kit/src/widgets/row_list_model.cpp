/*
 * Turns a full replacement list into remove, insert, move and dataChanged notifications, so views
 * can keep the delegates of rows that stay. setRows builds the next rows with unique keys, drops
 * the departed ones, then walks the new order from the front, while _update reports changed values
 * by role. Values are stored by role position, and a role's number is Qt::UserRole plus that
 * position.
 */
#include "widgets/row_list_model.h"

#include <QSet>

namespace tavelo::kit {

namespace {

// Above this many kept rows in another order, the list is laid out again at once instead of row by row (each move
// looks its row up from where the walk is).
constexpr qsizetype kRowListMoveLimit = 256;

} // namespace

RowListModel::RowListModel(QList<QByteArray> roles, const QByteArray& keyRole, QObject* parent)
    : QAbstractListModel(parent)
    , _roles(std::move(roles))
    , _keyRole(int(_roles.indexOf(keyRole)))
{
    Q_ASSERT(_keyRole >= 0);
    // Where asserts are compiled out, index 0 keeps later key lookups in range, provided there is
    // at least one role.
    if (_keyRole < 0)
        _keyRole = 0;
}

RowListModel::Row RowListModel::_rowOf(const QVariantMap& map, QHash<QString, int>& seen) const
{
    Row row;
    row.values.reserve(_roles.size());
    for (const QByteArray& role : _roles)
        row.values << map.value(QString::fromUtf8(role));
    row.key = row.values.at(_keyRole).toString();
    // Keys a, a, b become a, a plus U+001F and 1, and b, so the matching in setRows can rely on
    // unique keys.
    const int repeat = seen[row.key]++;
    if (repeat > 0)
        row.key += u'\x1f' + QString::number(repeat);
    return row;
}

void RowListModel::_update(int at, Row&& next)
{
    Row& row = _rows[at];
    QList<int> changed;
    for (qsizetype r = 0; r < _roles.size(); ++r) {
        // Values of different types are different (an int 0 is no false), also where QVariant would convert.
        const QVariant& was = row.values.at(r);
        const QVariant& now = next.values.at(r);
        if (was.metaType() != now.metaType() || was != now)
            changed << Qt::UserRole + int(r);
    }
    if (changed.isEmpty())
        return;
    // The key stays as it is because callers pass a row with the same key. Values are stored
    // before the signal, since views read them back at once.
    row.values = std::move(next.values);
    const QModelIndex i = index(at);
    Q_EMIT dataChanged(i, i, changed);
}

void RowListModel::setRows(const QList<QVariantMap>& maps)
{
    const int countBefore = count();
    QHash<QString, int> seen;
    QList<Row> next;
    next.reserve(maps.size());
    for (const QVariantMap& map : maps)
        next << _rowOf(map, seen);
    QSet<QString> nextKeys;
    for (const Row& row : std::as_const(next))
        nextKeys.insert(row.key);

    // Rows whose key left, in runs from the end.
    for (qsizetype i = _rows.size() - 1; i >= 0; --i) {
        if (nextKeys.contains(_rows.at(i).key))
            continue;
        const qsizetype last = i;
        while (i > 0 && !nextKeys.contains(_rows.at(i - 1).key))
            --i;
        // With rows a b c d and next a d, i stops at 1 and last is 2, so one removal covers b and
        // c. Working from the end leaves lower indexes valid.
        beginRemoveRows({}, int(i), int(last));
        _rows.remove(i, last - i + 1);
        endRemoveRows();
    }

    QSet<QString> kept;
    for (const Row& row : std::as_const(_rows))
        kept.insert(row.key);
    // The kept rows in their new order: the same as now, or moved row by row (laid out again when there are many).
    QList<QString> keptOrder;
    for (const Row& row : std::as_const(next))
        if (kept.contains(row.key))
            keptOrder << row.key;
    bool sameOrder = true;
    // After the removals _rows holds exactly the kept keys, so keptOrder has the same length and
    // at(i) stays in range.
    for (qsizetype i = 0; i < _rows.size() && sameOrder; ++i)
        sameOrder = _rows.at(i).key == keptOrder.at(i);
    if (!sameOrder && _rows.size() > kRowListMoveLimit) {
        beginResetModel();
        // The reset also brings in new rows and changed values, so the walk below must not run on
        // the emptied next.
        _rows = std::move(next);
        endResetModel();
        if (count() != countBefore)
            Q_EMIT countChanged();
        return;
    }

    // Before step i, rows 0 to i - 1 already match next. From a b c to c x a b: c moves from 2 to
    // 0, x is inserted at 1, then a and b match in place.
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (i < _rows.size() && _rows.at(i).key == next.at(i).key) {
            _update(int(i), std::move(next[i]));
            continue;
        }
        if (!kept.contains(next.at(i).key)) {
            // A run of new rows goes in at once.
            qsizetype end = i + 1;
            while (end < next.size() && !kept.contains(next.at(end).key))
                ++end;
            beginInsertRows({}, int(i), int(end - 1));
            for (qsizetype n = i; n < end; ++n)
                _rows.insert(n, std::move(next[n]));
            endInsertRows();
            i = end - 1;
            continue;
        }
        // The key is kept and, being unique, is not among the rows already placed, so the search
        // finds it behind i.
        qsizetype from = i + 1;
        while (_rows.at(from).key != next.at(i).key)
            ++from;
        beginMoveRows({}, int(from), int(from), {}, int(i));
        _rows.move(from, i);
        endMoveRows();
        _update(int(i), std::move(next[i]));
    }
    if (count() != countBefore)
        Q_EMIT countChanged();
}

QVariantMap RowListModel::get(int row) const
{
    QVariantMap map;
    if (row < 0 || row >= count())
        return map;
    for (qsizetype r = 0; r < _roles.size(); ++r)
        map.insert(QString::fromUtf8(_roles.at(r)), _rows.at(row).values.at(r));
    return map;
}

int RowListModel::indexOf(const QVariant& key) const
{
    const QString k = key.toString();
    // Compares the plain key value, not the suffixed one, so a repeated key gives its first row.
    for (qsizetype i = 0; i < _rows.size(); ++i)
        if (_rows.at(i).values.at(_keyRole).toString() == k)
            return int(i);
    return -1;
}

QVariant RowListModel::value(int row, const QByteArray& role) const
{
    const qsizetype r = _roles.indexOf(role);
    if (row < 0 || row >= count() || r < 0)
        return {};
    return _rows.at(row).values.at(r);
}

int RowListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant RowListModel::data(const QModelIndex& index, int role) const
{
    // Built-in roles such as Qt::DisplayRole lie below Qt::UserRole, so r turns negative and the
    // result is an invalid QVariant.
    const qsizetype r = role - Qt::UserRole;
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || r < 0
        || r >= _roles.size())
        return {};
    return _rows.at(index.row()).values.at(r);
}

QHash<int, QByteArray> RowListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype r = 0; r < _roles.size(); ++r)
        names.insert(Qt::UserRole + int(r), _roles.at(r));
    return names;
}

} // namespace tavelo::kit
