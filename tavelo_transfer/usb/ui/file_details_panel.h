#pragma once

// What FileDetailsPanel.qml shows about the selected phone entry, in the chosen language. The panel holds no state:
// the page sets `entry` (an AndroidFsEntry, or null for no selection) and `childCount` (a folder's items once
// counted, -1 before and for files) and the model gives the texts.
//
//   FileDetailsPanelModel { language: Providers.texts.language; entry: page.selected; childCount: page.count }

#include "usb/domain/file_details.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::usb {

class FileDetailsPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
    Q_PROPERTY(QVariant entry READ entry WRITE setEntry NOTIFY changed)
    Q_PROPERTY(qint64 childCount READ childCount WRITE setChildCount NOTIFY changed)
    Q_PROPERTY(bool hasEntry READ hasEntry NOTIFY changed)
    Q_PROPERTY(bool isFolder READ isFolder NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    // A file's size, or a folder's "Calculating..." until counted, then its item count.
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    // The exact size of a file; empty for a folder.
    Q_PROPERTY(QString exactText READ exactText NOTIFY changed)
    Q_PROPERTY(QString modifiedText READ modifiedText NOTIFY changed)
    Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT)
public:
    explicit FileDetailsPanelModel(QObject* parent = nullptr);
    ~FileDetailsPanelModel() override;

    QString language() const;
    void setLanguage(const QString& setting);
    QVariant entry() const;
    void setEntry(const QVariant& entry);
    qint64 childCount() const { return _childCount; }
    void setChildCount(qint64 count);

    bool hasEntry() const { return _entry.has_value(); }
    bool isFolder() const { return _entry && _entry->isDirectory; }
    QString name() const { return _details.name; }
    QString path() const { return _details.location; }
    QString kind() const { return _details.kind; }
    QString sizeText() const;
    QString exactText() const { return _details.exact.value_or(QString()); }
    QString modifiedText() const { return _details.modified; }
    // The system's fixed-pitch face, for the location.
    QString fixedFontFamily() const;

Q_SIGNALS:
    void changed();

private:
    void _rebuild();

    std::shared_ptr<const l10n::AppLocalizations> _texts;
    FileDetailsText _detailsText;
    std::optional<AndroidFsEntry> _entry;
    qint64 _childCount = -1;
    FileDetails _details;
};

} // namespace tavelo::usb
