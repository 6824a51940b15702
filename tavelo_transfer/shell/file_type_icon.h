#pragma once

// A file's type drawn with the system's icon, or with our glyph of its group while that icon is pending or when
// there is none. The QML type `FileTypeIcon` of Tavelo.App.
//
//   FileTypeIcon { extension: FilePaths.extensionOf(name); isDirectory: folder; size: 16; color: theme.textSecondary }
//
// It asks SystemFileIcons for ceil(size × device pixel ratio) pixels. A settled icon is taken synchronously, so it
// shows in the first frame; it asks again when the inputs or the ratio change; an answer for an older key, or a
// failed lookup, changes nothing.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavelo::shared {

class FileTypeIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString extension READ extension WRITE setExtension NOTIFY inputsChanged)
    Q_PROPERTY(bool isDirectory READ isDirectory WRITE setIsDirectory NOTIFY inputsChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY inputsChanged)
    // The glyph's colour; the system's icon keeps its own colours.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY inputsChanged)
    Q_PROPERTY(QString glyph READ glyph NOTIFY inputsChanged)
    // What is shown: the cache key last asked for, and whether the system's icon is drawn (else the glyph).
    Q_PROPERTY(QString cacheKey READ cacheKey NOTIFY shownChanged)
    Q_PROPERTY(bool showsNativeIcon READ showsNativeIcon NOTIFY shownChanged)
public:
    explicit FileTypeIcon(QQuickItem* parent = nullptr);

    QString extension() const { return _extension; }
    void setExtension(const QString& extension);
    bool isDirectory() const { return _isDirectory; }
    void setIsDirectory(bool isDirectory);
    qreal size() const { return _size; }
    void setSize(qreal size);
    QColor color() const { return _color; }
    void setColor(const QColor& color);
    QString glyph() const;
    QString cacheKey() const { return _askedKey; }
    bool showsNativeIcon() const { return _image.has_value(); }

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void inputsChanged();
    void shownChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void _inputsChanged();
    void _ask();
    qreal _devicePixelRatio() const;

    QString _extension;
    bool _isDirectory = false;
    qreal _size = 16;
    QColor _color = Qt::black;
    QString _askedKey;
    std::optional<QImage> _image;
};

} // namespace tavelo::shared
