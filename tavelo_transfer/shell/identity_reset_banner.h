#pragma once

#include "services/security/identity_service.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::shell {

// What the key-store notice shows for a notice and the repair result of this page (absent before any repair).
struct IdentityBannerContent {
    bool shown = false;
    QString title;
    QString message;
    bool repairButton = false;

    friend bool operator==(const IdentityBannerContent&, const IdentityBannerContent&) = default;
};

IdentityBannerContent identityBannerContent(
    std::optional<lan::IdentityNotice> notice, std::optional<bool> repairResult, const l10n::AppLocalizations& texts);

// The identity service's notice and its repair, as the banner reads them. `notice` is "", "repairNeeded",
// "keyStoreUnreadable" or "keyStoreCorrupt"; repairKeyStore() answers with repairFinished (false on any failure).
class IdentityNoticeSource : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString notice READ noticeName CONSTANT)
public:
    using Repair = std::function<QCoro::Task<bool>()>;

    IdentityNoticeSource(std::optional<lan::IdentityNotice> notice, Repair repair, QObject* parent = nullptr);
    // The service's notice, decided once; its repairKeyStore.
    static IdentityNoticeSource* forService(lan::IdentityService& service, QObject* parent = nullptr);

    std::optional<lan::IdentityNotice> notice() const { return _notice; }
    QString noticeName() const;
    Q_INVOKABLE void repairKeyStore();

Q_SIGNALS:
    void repairFinished(bool repaired);

private:
    QCoro::Task<void> _repair();

    std::optional<lan::IdentityNotice> _notice;
    Repair _repair_fn;
};

// The banner's state for QML (`IdentityResetBannerModel` of Tavelo.App): the row of the table for its source's
// notice, its repair result for the life of the page, in the installed texts. Without a source nothing is shown.
class IdentityResetBannerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool repairButton READ repairButton NOTIFY changed)
    Q_PROPERTY(bool repairing READ repairing NOTIFY changed)
public:
    explicit IdentityResetBannerModel(QObject* parent = nullptr);

    QObject* source() const { return _source; }
    void setSource(QObject* source);
    bool shown() const { return content().shown; }
    QString title() const { return content().title; }
    QString message() const { return content().message; }
    bool repairButton() const { return content().repairButton && !_repairing; }
    bool repairing() const { return _repairing; }
    std::optional<bool> repairResult() const { return _repairResult; }

    // After the user confirmed: runs the repair and keeps its result (ignored once the banner is gone).
    Q_INVOKABLE void repair();

Q_SIGNALS:
    void changed();

private:
    IdentityBannerContent content() const;
    void onRepairFinished(bool repaired);

    QPointer<IdentityNoticeSource> _source;
    std::optional<bool> _repairResult;
    bool _repairing = false;
};

} // namespace tavelo::shell
