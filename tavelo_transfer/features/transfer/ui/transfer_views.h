#pragma once

#include "features/transfer/active_transfer_summary.h"
#include "services/records/models.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::transfer {

// The texts of a language; English for a code the tables do not have.
std::shared_ptr<const l10n::AppLocalizations> textsOf(const QString& language);

// The rules of the title bar's transfer chip, headless.
struct TransferCountChipView {
    // The chip's one line: "Sending · 42% · 1.5 MB/s", "3 transfers · 10%", "Waiting for Laptop",
    // "2 transfers · Waiting", "Preparing · 0%" (parts joined with " · ").
    static QString labelOf(const l10n::AppLocalizations& texts, const ActiveTransferSummary& summary);
    // The chip's tooltip: the label, a line break and the hint that a click opens the transfers page.
    static QString tooltipOf(const l10n::AppLocalizations& texts, const ActiveTransferSummary& summary);
    // The direction glyph: "arrow_up" for a send, "arrow_down" for a receive, "transfers" for both ways.
    static QString iconOf(const ActiveTransferSummary& summary);
};

// The rules of the incoming-transfer dialog, headless.
struct IncomingTransferDialog {
    // "3 files · 1.2 MB": the number of files and the offer's total size.
    static QString summary(const lan::IncomingTransfer& offer, const l10n::AppLocalizations& texts);
};

// The rules above for the views, as the singleton `TransferViews` of Tavelo.Transfer, in the given language (one
// of the texts' codes; Providers.texts.language). Arguments a function does not need (the summary's revision) make
// a binding follow what they stand for.
//   text: TransferViews.chipLabel(summary, summary.revision, Providers.texts.language)
class TransferViewsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TransferViews)
    QML_SINGLETON
    // Whether the chip's bar may run while transfers wait; off, it stands at 0.
    Q_PROPERTY(bool animationsEnabled READ animationsEnabled WRITE setAnimationsEnabled NOTIFY animationsEnabledChanged)
public:
    using QObject::QObject;
    bool animationsEnabled() const { return _animationsEnabled; }
    void setAnimationsEnabled(bool enabled)
    {
        if (enabled == _animationsEnabled)
            return;
        _animationsEnabled = enabled;
        Q_EMIT animationsEnabledChanged();
    }
    // `summary` is a TransferSummaryModel (Providers.transferSummary); an empty label for anything else.
    Q_INVOKABLE QString chipLabel(QObject* summary, int revision, const QString& language) const;
    Q_INVOKABLE QString chipTooltip(QObject* summary, int revision, const QString& language) const;
    Q_INVOKABLE QString chipIcon(QObject* summary, int revision) const;
    // `offer` as offerToVariant makes it (files, totalSize).
    Q_INVOKABLE QString offerSummary(const QVariantMap& offer, const QString& language) const;

Q_SIGNALS:
    void animationsEnabledChanged();

private:
    bool _animationsEnabled = true;
};

} // namespace tavelo::transfer
