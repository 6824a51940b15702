#include "identity_reset_banner.h"

#include "app_localizations.h"
#include "app_localizations_qml.h"
#include "format_utils.h"
#include "shell/providers.h"

namespace tavelo::shell {

using lan::IdentityNotice;

IdentityBannerContent identityBannerContent(
    std::optional<IdentityNotice> notice, std::optional<bool> repairResult, const l10n::AppLocalizations& texts)
{
    if (!notice)
        return {};
    switch (*notice) {
    case IdentityNotice::repairNeeded:
        return {true, texts.identityRepairTitle(), texts.identityRepairMessage(), false};
    case IdentityNotice::keyStoreUnreadable:
        return {true, texts.identityUnreadableTitle(), texts.identityUnreadableMessage(), false};
    case IdentityNotice::keyStoreCorrupt:
        if (!repairResult)
            return {true, texts.identityCorruptTitle(), texts.identityCorruptMessage(), true};
        if (!*repairResult)
            return {true, texts.identityCorruptTitle(), texts.identityCorruptRepairFailed(), true};
        return {true, texts.identityCorruptRepairedTitle(), texts.identityCorruptRepairedMessage(), false};
    }
    return {};
}

IdentityNoticeSource::IdentityNoticeSource(std::optional<IdentityNotice> notice, Repair repair, QObject* parent)
    : QObject(parent)
    , _notice(notice)
    , _repair_fn(std::move(repair))
{
}

IdentityNoticeSource* IdentityNoticeSource::forService(lan::IdentityService& service, QObject* parent)
{
    return new IdentityNoticeSource(
        service.identityNotice(), [&service]() { return service.repairKeyStore(); }, parent);
}

QString IdentityNoticeSource::noticeName() const
{
    if (!_notice)
        return {};
    switch (*_notice) {
    case IdentityNotice::keyStoreCorrupt:
        return QStringLiteral("keyStoreCorrupt");
    case IdentityNotice::keyStoreUnreadable:
        return QStringLiteral("keyStoreUnreadable");
    case IdentityNotice::repairNeeded:
        return QStringLiteral("repairNeeded");
    }
    return {};
}

void IdentityNoticeSource::repairKeyStore()
{
    (void)_repair();
}

QCoro::Task<void> IdentityNoticeSource::_repair()
{
    QPointer<IdentityNoticeSource> self(this);
    bool repaired = false;
    if (_repair_fn) {
        try {
            repaired = co_await _repair_fn();
        } catch (...) {
            repaired = false; // the repair reports failure as false; anything else counts as the same
        }
    }
    if (self)
        Q_EMIT self->repairFinished(repaired);
}

IdentityResetBannerModel::IdentityResetBannerModel(QObject* parent)
    : QObject(parent)
{
    if (auto* registry = Providers::installed()) {
        if (auto* texts = registry->texts())
            connect(texts, SIGNAL(languageChanged()), this, SIGNAL(changed()));
    }
}

void IdentityResetBannerModel::setSource(QObject* source)
{
    auto* typed = qobject_cast<IdentityNoticeSource*>(source);
    if (typed == _source)
        return;
    if (_source)
        disconnect(_source, nullptr, this, nullptr);
    _source = typed;
    if (_source)
        connect(_source, &IdentityNoticeSource::repairFinished, this, &IdentityResetBannerModel::onRepairFinished);
    Q_EMIT changed();
}

void IdentityResetBannerModel::repair()
{
    if (!_source || !content().repairButton || _repairing)
        return;
    _repairing = true;
    Q_EMIT changed();
    _source->repairKeyStore();
}

void IdentityResetBannerModel::onRepairFinished(bool repaired)
{
    if (!_repairing)
        return;
    _repairing = false;
    if (content().shown)
        _repairResult = repaired;
    Q_EMIT changed();
}

IdentityBannerContent IdentityResetBannerModel::content() const
{
    return identityBannerContent(_source ? _source->notice() : std::nullopt, _repairResult, format::installedTexts());
}

} // namespace tavelo::shell
