// Runs the Quick Tests of the Android explorer's small views (tst_*.qml in this folder) with the texts in a Providers
// registry and `fixture`: phone entries, thumbnail caches over photos held in memory whose reads wait until
// released, and the theme switch.
#include "app_localizations_qml.h"
#include "exif_photo.h"
#include "features/app_settings/theme.h"
#include "quick_test_main.h"
#include "shell/providers.h"
#include "theme/theme_controller.h"
#include "tv_kit_localizations_qml.h"
#include "usb/application/thumbnail_cache.h"

#include <qcoro/qcorosignal.h>

#include <QHash>
#include <QImage>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_UsbPlugin)

using namespace tavelo;

namespace {

QImage filled(int width, int height, Qt::GlobalColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

class Fixture final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int reads MEMBER reads NOTIFY readsChanged)
public:
    Fixture()
    {
        installAppTheme(*kit::ThemeController::instance());
        kit::ThemeController::instance()->setMode(kit::ThemeMode::light);
        shell::Providers::install(&providers);
        const QByteArray blue = test::jpegOf(filled(640, 480, Qt::blue));
        // Solid red previews in blue photos, so that a pixel tells which one is drawn.
        _files.insert(
            QStringLiteral("/sdcard/DCIM/red.jpg"), test::exifPhoto(blue, test::jpegOf(filled(160, 120, Qt::red))));
        _files.insert(QStringLiteral("/sdcard/DCIM/green.jpg"),
            test::exifPhoto(blue, test::jpegOf(filled(120, 160, Qt::green)), true));
        _files.insert(QStringLiteral("/sdcard/DCIM/broken.jpg"), test::exifPhoto(blue, QByteArray(300, 'x')));
        _files.insert(QStringLiteral("/sdcard/DCIM/plain.jpg"), blue);
    }

    // An AndroidFsEntry.
    Q_INVOKABLE QVariant entry(
        const QString& path, qint64 size = 48213, bool isDirectory = false, bool isSymlink = false) const
    {
        return QVariant::fromValue(
            usb::AndroidFsEntry{path, size, QDateTime(QDate(2024, 3, 9), QTime(14, 5)), isDirectory, isSymlink});
    }
    // A cache over the photos above; its reads wait while `held`.
    Q_INVOKABLE QObject* makeCache()
    {
        return new usb::ThumbnailCache(
            [this](QString path, qint64 bytes) { return _read(std::move(path), bytes); }, this);
    }
    Q_INVOKABLE void hold() { _held = true; }
    Q_INVOKABLE void release()
    {
        _held = false;
        Q_EMIT released();
    }
    Q_INVOKABLE void setDark(bool dark)
    {
        kit::ThemeController::instance()->setMode(dark ? kit::ThemeMode::dark : kit::ThemeMode::light);
    }

    int reads = 0;
    l10n::AppLocalizationsQml texts;
    l10n::TvKitLocalizationsQml kitTexts;
    TransferThemeTones tones{kit::ThemeController::instance()};
    shell::Providers providers{shell::Providers::Parts{.texts = &texts, .kitTexts = &kitTexts, .tones = &tones}};

Q_SIGNALS:
    void readsChanged();
    void released();

private:
    QCoro::Task<QByteArray> _read(QString path, qint64 bytes)
    {
        ++reads;
        Q_EMIT readsChanged();
        if (_held)
            co_await qCoro(this, &Fixture::released);
        co_return _files.value(path).left(bytes);
    }

    QHash<QString, QByteArray> _files;
    bool _held = false;
};

} // namespace

int main(int argc, char** argv)
{
    return test::runQuickTests<Fixture>(argc, argv, "usb_qml");
}

#include "usb_qml_test_main.moc"
