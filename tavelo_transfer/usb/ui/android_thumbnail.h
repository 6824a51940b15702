#pragma once

// The picture part of AndroidThumbnail.qml: asks a ThumbnailCache for a phone file's embedded preview, decides what
// the view shows, and draws the preview scaled to cover its box with rounded corners. The QML view draws the
// placeholder glyph and the file-type icon for the other stages.
//
//   AndroidThumbnailPicture { entry: file; cache: page.thumbnails; radius: Theme.borderRadiusSm }
//
// It fetches when complete, when given a cache it had not fetched with, and when the entry's path changes (the old
// picture is cleared first; an entry with the same path keeps what it has). A result that arrives for a path the view
// no longer shows is dropped.

#include "usb/domain/android_fs_entry.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tavelo::usb {

class ThumbnailCache;

class AndroidThumbnailPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // An AndroidFsEntry.
    Q_PROPERTY(QVariant entry READ entry WRITE setEntry NOTIFY entryChanged)
    // A ThumbnailCache, or null: then nothing is fetched and the placeholder stays.
    Q_PROPERTY(QObject* cache READ cache WRITE setCache NOTIFY cacheChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(Stage stage READ stage NOTIFY stageChanged)
    // The extension for the file-type icon (SystemFileIcons::extensionOf of the name).
    Q_PROPERTY(QString extension READ extension NOTIFY entryChanged)
public:
    enum class Stage {
        Placeholder, // reading, or no cache
        Picture, // the preview decoded
        FileIcon, // read: no preview, or bytes that do not decode
    };
    Q_ENUM(Stage)

    explicit AndroidThumbnailPicture(QQuickItem* parent = nullptr);

    QVariant entry() const { return QVariant::fromValue(_entry); }
    void setEntry(const QVariant& entry);
    QObject* cache() const;
    void setCache(QObject* cache);
    qreal radius() const { return _radius; }
    void setRadius(qreal radius);
    Stage stage() const { return _stage; }
    QString extension() const;
    const QImage& image() const { return _image; }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void entryChanged();
    void cacheChanged();
    void radiusChanged();
    void stageChanged();

protected:
    void componentComplete() override;

private:
    void _fetch();
    void _show(const std::optional<QByteArray>& bytes);
    void _setStage(Stage stage);

    AndroidFsEntry _entry;
    QPointer<ThumbnailCache> _cache;
    qreal _radius = 4;
    Stage _stage = Stage::Placeholder;
    QImage _image;
    bool _fetched = false;
    quint64 _generation = 0; // counts fetches; a result of an older one is dropped
};

} // namespace tavelo::usb
