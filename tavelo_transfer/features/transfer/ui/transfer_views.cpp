/*
 * Builds the texts and icon names for the title bar's transfer chip and for the incoming-transfer
 * dialog. The QML methods unpack the object or map they are given, look up the texts of the
 * language on each call and hand both to the static functions, which hold the wording rules and
 * need no view. Nothing is cached between calls, so a new language or summary takes effect at the
 * next call.
 */
#include "features/transfer/ui/transfer_views.h"

#include "app_localizations.h"
#include "features/transfer/transfer_notifier.h"
#include "shell/format_utils.h"

#include <QStringList>
#include <QVariantList>

namespace tavelo::transfer {

namespace {

const QString kSeparator = QStringLiteral(" · ");

// Gives null for a null object as well as for another type. The pointer leads into the model, so
// use it only within the current call.
const ActiveTransferSummary* summaryOf(QObject* object)
{
    const auto* model = qobject_cast<const TransferSummaryModel*>(object);
    return model ? &model->value() : nullptr;
}

} // namespace

std::shared_ptr<const l10n::AppLocalizations> textsOf(const QString& language)
{
    // An unknown language code shows up as an exception from the lookup. If the lookup of "en"
    // throws as well, that exception reaches the caller.
    try {
        return l10n::lookupAppLocalizations(language);
    } catch (const std::exception&) {
        return l10n::lookupAppLocalizations(QStringLiteral("en"));
    }
}

QString TransferCountChipView::labelOf(const l10n::AppLocalizations& texts, const ActiveTransferSummary& summary)
{
    const QString count = texts.transferChipCount(summary.count);
    const QString percent = texts.transferChipPercent(summary.percent());
    QStringList parts;
    switch (summary.phase) {
    case ActivePhase::moving:
        // The direction stands in for the count only when there is no more than one transfer and
        // its direction is known. Two sends therefore show the count, and the speed part is left
        // out at 0.
        if (summary.count <= 1 && summary.direction == lan::TransferDirection::send)
            parts << texts.transferChipSending();
        else if (summary.count <= 1 && summary.direction == lan::TransferDirection::receive)
            parts << texts.transferChipReceiving();
        else
            parts << count;
        parts << percent;
        if (summary.speed > 0)
            parts << format::formatSpeed(summary.speed);
        break;
    case ActivePhase::waiting:
        // The text with the peer's name is complete by itself, so it is returned without joining.
        // A single transfer with no name, or an empty one, gets the count and the waiting word
        // instead.
        if (summary.count == 1 && summary.peerName && !summary.peerName->isEmpty())
            return texts.transferChipWaitingFor(*summary.peerName);
        parts << count << texts.transferChipWaiting();
        break;
    case ActivePhase::preparing:
        // A single transfer shows no count here: one at 5% gives two parts, while three give the
        // count, the word and the percentage.
        if (summary.count > 1)
            parts << count;
        parts << texts.transferChipPreparing() << percent;
        break;
    }
    return parts.join(kSeparator);
}

QString TransferCountChipView::tooltipOf(const l10n::AppLocalizations& texts, const ActiveTransferSummary& summary)
{
    // Reusing labelOf keeps the tooltip's first line equal to the chip's text.
    return labelOf(texts, summary) + u'\n' + texts.transferChipOpenHint();
}

QString TransferCountChipView::iconOf(const ActiveTransferSummary& summary)
{
    if (summary.direction == lan::TransferDirection::send)
        return QStringLiteral("arrow_up");
    if (summary.direction == lan::TransferDirection::receive)
        return QStringLiteral("arrow_down");
    return QStringLiteral("transfers");
}

QString IncomingTransferDialog::summary(const lan::IncomingTransfer& offer, const l10n::AppLocalizations& texts)
{
    return texts.incomingTransferFilesInfo(offer.files.size(), format::formatFileSize(offer.totalSize));
}

QString TransferViewsQml::chipLabel(QObject* summary, int, const QString& language) const
{
    const ActiveTransferSummary* s = summaryOf(summary);
    return s ? TransferCountChipView::labelOf(*textsOf(language), *s) : QString();
}

QString TransferViewsQml::chipTooltip(QObject* summary, int, const QString& language) const
{
    const ActiveTransferSummary* s = summaryOf(summary);
    return s ? TransferCountChipView::tooltipOf(*textsOf(language), *s) : QString();
}

QString TransferViewsQml::chipIcon(QObject* summary, int) const
{
    const ActiveTransferSummary* s = summaryOf(summary);
    // For an object that is not a summary model, the icon comes from a default summary, while the
    // label and tooltip are empty.
    return TransferCountChipView::iconOf(s ? *s : ActiveTransferSummary{});
}

QString TransferViewsQml::offerSummary(const QVariantMap& offer, const QString& language) const
{
    // Only the fields that the summary reads are filled in. A missing key turns into an empty
    // string, an empty list or 0. The total is taken from the offer and not added up, so files of
    // 1 and 2 bytes with a totalSize of 10 show 10 bytes.
    lan::IncomingTransfer t;
    const QVariantList files = offer.value(QStringLiteral("files")).toList();
    for (const QVariant& f : files)
        t.files.append(lan::FileEntry{.relativePath = f.toMap().value(QStringLiteral("relativePath")).toString(),
            .size = f.toMap().value(QStringLiteral("size")).toLongLong()});
    t.totalSize = offer.value(QStringLiteral("totalSize")).toLongLong();
    return IncomingTransferDialog::summary(t, *textsOf(language));
}

} // namespace tavelo::transfer
