#pragma once

#include "platform/license_registry.h"
#include "widgets/row_list_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavelo::kit {

// The state of the licence viewer page (QML `TaveloLicenseViewerState`), and its rules as pure functions:
//
//     TaveloLicenseViewerState { id: state; Component.onCompleted: load() }
//     ListView { model: state.visibleEntries }   // rows { name, licenseId }, keyed by name
//
// `load()` reads the licence registry on a worker thread and merges its entries into one entry per package
// (keyed by an entry's first package name, sorted by lower-cased name). A registry that fails while being read
// leaves the state loading; a load that ends after the state is gone changes nothing. Changing the family or the
// query keeps the selection.
class TaveloLicenseViewerState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY stateChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY stateChanged)
    Q_PROPERTY(QString family READ family WRITE setFamily NOTIFY stateChanged)
    Q_PROPERTY(QString selected READ selected WRITE setSelected NOTIFY stateChanged)
    Q_PROPERTY(QObject* visibleEntries READ visibleEntries CONSTANT)
    Q_PROPERTY(QVariantMap selectedEntry READ selectedEntry NOTIFY stateChanged)
    Q_PROPERTY(QString countChipText READ countChipText NOTIFY stateChanged)
    Q_PROPERTY(QString footerText READ footerText NOTIFY stateChanged)
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY stateChanged)
    Q_PROPERTY(QString emptyStateLine READ emptyStateLine NOTIFY stateChanged)
    Q_PROPERTY(QStringList families READ families CONSTANT)

public:
    // One package as the viewer shows it.
    struct PackageEntry {
        QString name;
        QList<LicenseParagraph> paragraphs;
        QString licenseId; // empty when none was found
        bool operator==(const PackageEntry&) const = default;
    };

    // Paragraphs longer than this that name no licence at their start are not searched for keywords.
    static constexpr qsizetype kKeywordSearchLimit = 120;

    explicit TaveloLicenseViewerState(QObject* parent = nullptr);

    // The registry to read; the process-wide one unless a test gives its own (which must outlive the load).
    void setRegistry(const LicenseRegistry* registry) { _registry = registry; }

    // Starts reading the registry (once; later calls do nothing).
    Q_INVOKABLE void load();
    // The message shown after a copy: Copied "<name>" license to clipboard.
    Q_INVOKABLE QString copiedMessage(const QString& name) const;

    bool loading() const { return _loading; }
    int totalCount() const { return int(_entries.size()); }
    QString query() const { return _query; }
    void setQuery(const QString& query);
    QString family() const { return _family; }
    void setFamily(const QString& family);
    QString selected() const { return _selected; }
    void setSelected(const QString& name);
    RowListModel* visibleEntries() { return &_visibleRows; }
    // { name, licenseId, paragraphCount, paragraphCountText, plainText, richText }, or empty when none is selected.
    QVariantMap selectedEntry() const;
    QString countChipText() const;
    QString footerText() const;
    QString noMatchText() const;
    QString emptyStateLine() const;
    static QStringList families();

    const QList<PackageEntry>& entries() const { return _entries; }

    // The rules of the page.
    static QList<PackageEntry> _mergeEntries(const QList<LicenseEntry>& registryEntries);
    static QString _extractLicenseId(const QList<LicenseParagraph>& paragraphs);
    static QString _normalizeLicenseId(const QString& text);
    static bool _matchesFamily(const QString& licenseId, const QString& family);
    static QList<PackageEntry> _visible(
        const QList<PackageEntry>& entries, const QString& query, const QString& family);
    static QString _renderPlain(const QList<LicenseParagraph>& paragraphs);
    // The paragraphs as one rich text (escaped): centred ones centred and semi-bold, the others indented 14 px per
    // level, 12 px apart, so that one selection can span them.
    static QString _renderRich(const QList<LicenseParagraph>& paragraphs);
    static QString _countText(qsizetype count, const QString& one, const QString& many);

Q_SIGNALS:
    void stateChanged();

private:
    void _loaded(QList<PackageEntry> entries);
    std::optional<PackageEntry> _selectedEntry() const;

    const LicenseRegistry* _registry;
    bool _started = false;
    QList<PackageEntry> _entries;
    QString _query;
    QString _family = QStringLiteral("All");
    QString _selected;
    bool _loading = true;
    RowListModel _visibleRows;
};

} // namespace tavelo::kit
