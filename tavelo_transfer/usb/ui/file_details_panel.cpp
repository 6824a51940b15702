#include "file_details_panel.h"

#include "usb_l10n.h"

#include "app_localizations.h"

#include <QFontDatabase>

namespace tavelo::usb {

FileDetailsPanelModel::FileDetailsPanelModel(QObject* parent)
    : QObject(parent)
    , _texts(l10n::lookupAppLocalizations(QStringLiteral("en")))
    , _detailsText(usb_l10n::fileDetailsText(_texts))
{
}

FileDetailsPanelModel::~FileDetailsPanelModel() = default;

QString FileDetailsPanelModel::language() const
{
    return _texts->localeName();
}

void FileDetailsPanelModel::setLanguage(const QString& setting)
{
    const QString language = l10n::resolveLanguageSetting(setting);
    if (language == _texts->localeName())
        return;
    _texts = l10n::lookupAppLocalizations(language);
    _detailsText = usb_l10n::fileDetailsText(_texts);
    _rebuild();
}

QVariant FileDetailsPanelModel::entry() const
{
    return _entry ? QVariant::fromValue(*_entry) : QVariant();
}

void FileDetailsPanelModel::setEntry(const QVariant& entry)
{
    std::optional<AndroidFsEntry> next;
    if (entry.metaType() == QMetaType::fromType<AndroidFsEntry>())
        next = entry.value<AndroidFsEntry>();
    if (next == _entry)
        return;
    _entry = std::move(next);
    _rebuild();
}

void FileDetailsPanelModel::setChildCount(qint64 count)
{
    if (count == _childCount)
        return;
    _childCount = count;
    Q_EMIT changed();
}

QString FileDetailsPanelModel::sizeText() const
{
    if (!_entry)
        return {};
    if (!_entry->isDirectory)
        return _details.size.value_or(QString());
    return _childCount < 0 ? _texts->usbCalculating() : FileDetails::formatChildCount(_childCount, _detailsText);
}

QString FileDetailsPanelModel::fixedFontFamily() const
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

void FileDetailsPanelModel::_rebuild()
{
    _details = _entry ? FileDetails::of(*_entry, _detailsText) : FileDetails{};
    Q_EMIT changed();
}

} // namespace tavelo::usb
