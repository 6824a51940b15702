// Runs the Quick Tests of the shell and the pages (tst_*.qml in this folder) against the App's registry over fakes
// (AppProviders): settings in memory (device name "Studio", loaded; the language setting re-texts at once), a
// recording transfer service with paired devices and active transfers the tests set through `fixture`, the real
// transfer holder and chip over it, a folder picker that answers what the test says, a clipboard in memory and the
// desktop's reduced-motion value.
#include "app_providers.h"
#include "fake_clipboard.h"
#include "features/settings/settings_page.h"
#include "quick_test_main.h"
#include "run_task.h"
#include "shell/nav_item.h"
#include "shell/section_background.h"

#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <array>
#include <cmath>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_TransferPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_OnboardingPlugin)

using namespace tavelo;
using namespace tavelo::shell;

namespace {

// The registry and everything in it, made anew for each test file.
class Fixture final : public QObject {
    Q_OBJECT
public:
    Fixture() { settings::SettingsPage::setClipboard(clipboard); }

    // A first start (false) or a later one (true); the router goes back to "/".
    Q_INVOKABLE void resetOnboarding(bool completed)
    {
        if (completed)
            app.onboarding.complete();
        else
            app.onboarding.replay();
        app.router.go(QStringLiteral("/"));
    }
    // `count` transfers that move data, read by the holder at once.
    Q_INVOKABLE void setActiveTransfers(int count)
    {
        QList<lan::TransferStatus> active;
        for (int i = 0; i < count; ++i)
            active.append(lan::TransferStatus{.transferId = QStringLiteral("t%1").arg(i),
                .senderName = QStringLiteral("Laptop"),
                .totalSize = 1000,
                .state = lan::TransferState::inProgress,
                .progress = 0.5});
        app.service.activeTransfers = active;
        test::drainEvents(); // the holder subscribes once the event loop has run
        Q_EMIT app.service.activeTransfersChanged();
    }
    Q_INVOKABLE void setLanguage(const QString& language) { app.texts.setLanguage(language); }
    // An offer of `files` files from `sender`, as the engine announces it.
    Q_INVOKABLE void offerTransfer(const QString& transferId, const QString& sender, int files)
    {
        lan::IncomingTransfer offer{.transferId = transferId, .senderName = sender};
        for (int i = 0; i < files; ++i)
            offer.files.append(lan::FileEntry{.relativePath = QStringLiteral("f%1.txt").arg(i), .size = 100});
        offer.totalSize = 100 * files;
        test::drainEvents();
        Q_EMIT app.service.incomingTransfer(offer);
    }
    // Answers the pending offer as the shell will: true accepts, false declines.
    Q_INVOKABLE void answerPending(bool accept)
    {
        test::runTask(accept ? app.transfers.acceptIncoming() : app.transfers.declineIncoming());
    }
    Q_INVOKABLE QStringList transferCalls() const { return app.service.transferCallLines(); }
    // A history of `count` sends ("file<i>.txt" to "Laptop"), newest first, reloaded by the history holder.
    Q_INVOKABLE void setHistory(int count)
    {
        QList<lan::TransferRecord> records;
        for (int i = 0; i < count; ++i)
            records.append(lan::TransferRecord{.id = QStringLiteral("r%1").arg(i),
                .deviceId = QStringLiteral("dev"),
                .deviceName = QStringLiteral("Laptop"),
                .files = {lan::FileEntry{.relativePath = QStringLiteral("file%1.txt").arg(i), .size = 10}},
                .totalBytes = 10,
                .startedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * i)});
        app.service.history = records;
        test::drainEvents();
        Q_EMIT app.service.historyChanged();
    }
    // Holds the history's page loads until releaseHistory() settles them (or lets them through at once).
    Q_INVOKABLE void holdHistory(bool hold)
    {
        if (hold)
            app.service.held.insert(QStringLiteral("getTransferHistory"));
        else
            app.service.held.erase(QStringLiteral("getTransferHistory"));
    }
    Q_INVOKABLE void releaseHistory()
    {
        while (const auto call = app.service.pendingCall(QStringLiteral("getTransferHistory")))
            call->resolve();
    }

    Q_INVOKABLE QStringList serviceCalls() const { return app.service.calls; }
    Q_INVOKABLE void clearServiceCalls() { app.service.calls.clear(); }
    Q_INVOKABLE QString clipboardText() const { return clipboard->content; }
    Q_INVOKABLE void setFolderAnswer(const QString& path) { app.folderPicker.answer = path; }
    Q_INVOKABLE QString folderPickerTitle() const { return app.folderPicker.lastTitle; }
    // Paired devices as the service lists them: maps of id, name, os, deviceType and minutesAgo (last seen).
    Q_INVOKABLE void setPairedDevices(const QVariantList& devices)
    {
        app.service.pairedDevices.clear();
        for (const QVariant& v : devices)
            addPairedDevice(v.toMap());
    }
    // A pairing that happens while the application runs: the device is stored, then the service publishes its list.
    Q_INVOKABLE void pairDevice(const QVariantMap& device)
    {
        addPairedDevice(device);
        app.service.publishDevices();
    }
    Q_INVOKABLE void setRemoveError(const QString& error)
    {
        app.service.removeError = error.isEmpty() ? std::nullopt : std::optional<QString>(error);
    }
    Q_INVOKABLE void setPairedDevicesError(const QString& error)
    {
        app.service.pairedDevicesError = error.isEmpty() ? std::nullopt : std::optional<QString>(error);
    }
    Q_INVOKABLE int pairedDevicesCalls() const { return app.service.pairedDevicesCalls; }
    Q_INVOKABLE void setReducedMotion(bool reduced) { app.motion.setReducedMotion(reduced); }

    // A section background filling `page` (and owned by it) that reads the artworks of the source tree.
    Q_INVOKABLE QQuickItem* sourceTreeBackground(QQuickItem* page, int section, const QColor& tint, QObject* motion)
    {
        auto* background = new SectionBackground;
        auto* status = static_cast<QQmlParserStatus*>(background);
        status->classBegin();
        background->setArtworkSource(
            [](int s) { return QStringLiteral(TAVELO_SOURCE_DIR "/") + backgroundOf(navItemAt(s)); }, {});
        background->setSection(section);
        background->setTint(tint);
        background->setMotion(motion);
        background->setParent(page);
        background->setParentItem(page);
        background->setSize(page->size());
        status->componentComplete();
        return background;
    }

    // What `item` shows now as text would see it: the lowest contrast ratio (WCAG: relative luminances, (L1 + 0.05)
    // / (L2 + 0.05)) of any of `texts` over any of its pixels, where, how many pixels differ from `canvas`, and a
    // digest of the picture. The picture goes to the artifacts as `artifact` unless that is empty.
    Q_INVOKABLE QVariantMap lowestContrast(
        QQuickItem* item, const QVariantList& texts, const QColor& canvas, const QString& artifact)
    {
        const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
        const QImage shot = item->window()->grabWindow().copy(area).convertToFormat(QImage::Format_RGB32);
        if (!artifact.isEmpty())
            shot.save(qEnvironmentVariable("TAVELO_ARTIFACT_DIR") + u'/' + artifact);
        std::array<double, 256> linear{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            linear[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        const auto luminance
            = [&](QRgb p) { return 0.2126 * linear[qRed(p)] + 0.7152 * linear[qGreen(p)] + 0.0722 * linear[qBlue(p)]; };
        double lowest = 1e9;
        QPoint at;
        QColor worstText;
        QColor under;
        int tinted = 0;
        for (const QVariant& v : texts) {
            const QColor text = v.value<QColor>();
            const double lt = luminance(text.rgb());
            for (int y = 0; y < shot.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
                for (int x = 0; x < shot.width(); ++x) {
                    const double lb = luminance(line[x]);
                    const double ratio = (std::max(lt, lb) + 0.05) / (std::min(lt, lb) + 0.05);
                    if (ratio < lowest) {
                        lowest = ratio;
                        at = {x, y};
                        worstText = text;
                        under = QColor(line[x]);
                    }
                    tinted += (&v == &texts.first() && (line[x] & 0xffffff) != (canvas.rgb() & 0xffffff)) ? 1 : 0;
                }
            }
        }
        return {{QStringLiteral("ratio"), lowest}, {QStringLiteral("x"), at.x()}, {QStringLiteral("y"), at.y()},
            {QStringLiteral("text"), worstText.name()}, {QStringLiteral("under"), under.name()},
            {QStringLiteral("tinted"), tinted},
            {QStringLiteral("digest"),
                QString::number(qHashBits(shot.constBits(), std::size_t(shot.sizeInBytes())), 16)}};
    }

    void addPairedDevice(const QVariantMap& m)
    {
        lan::PairedDevice d;
        d.id = m.value(QStringLiteral("id")).toString();
        d.name = m.value(QStringLiteral("name")).toString();
        const auto wire = [&](const char* key) { return m.value(QLatin1String(key)).toString().toStdString(); };
        d.os = lan::enumFromName<lan::DeviceOS>(wire("os")).value_or(lan::DeviceOS::unknown);
        d.deviceType = lan::enumFromName<lan::DeviceType>(wire("deviceType")).value_or(lan::DeviceType::unknown);
        d.lastSeen = QDateTime::currentDateTime().addSecs(-60 * m.value(QStringLiteral("minutesAgo")).toInt());
        app.service.pairedDevices << d;
    }

    test::AppProviders app;
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
};

} // namespace

int main(int argc, char** argv)
{
    return test::runQuickTests<Fixture>(argc, argv, "app_qml");
}

#include "app_qml_test_main.moc"
