#include "widgets/tavelo_license_viewer_state.h"

#include "tavelo_ui_kit_log.h"

#include <QFutureWatcher>
#include <QHash>
#include <QRegularExpression>
#include <QtConcurrent>

#include <algorithm>
#include <exception>

namespace tavelo::kit {

namespace {

constexpr int kIndentPx = 14;
constexpr int kParagraphGapPx = 12;

// Rows of the keyword search: every word of a row must be in the lower-cased text.
struct KeywordRow {
    QStringList words;
    const char* id;
};
const KeywordRow kKeywordRows[] = {
    {{QStringLiteral("mit license")}, "MIT"},
    {{QStringLiteral("apache license"), QStringLiteral("2")}, "Apache-2.0"},
    {{QStringLiteral("mozilla public license"), QStringLiteral("2")}, "MPL-2.0"},
    {{QStringLiteral("bsd"), QStringLiteral("3-clause")}, "BSD-3-Clause"},
    {{QStringLiteral("bsd"), QStringLiteral("2-clause")}, "BSD-2-Clause"},
    {{QStringLiteral("isc license")}, "ISC"},
    {{QStringLiteral("the unlicense")}, "Unlicense"},
};

} // namespace

TaveloLicenseViewerState::TaveloLicenseViewerState(QObject* parent)
    : QObject(parent)
    , _registry(&LicenseRegistry::instance())
    , _visibleRows({"name", "licenseId"}, "name", this)
{
    // Before the views hear of the change: a selection or a query keeps the rows that stay.
    connect(this, &TaveloLicenseViewerState::stateChanged, this, [this] {
        QList<QVariantMap> rows;
        for (const PackageEntry& e : _visible(_entries, _query, _family))
            rows.append(QVariantMap{{QStringLiteral("name"), e.name}, {QStringLiteral("licenseId"), e.licenseId}});
        _visibleRows.setRows(rows);
    });
}

void TaveloLicenseViewerState::load()
{
    if (_started)
        return;
    _started = true;
    using Result = std::optional<QList<PackageEntry>>;
    const LicenseRegistry* registry = _registry;
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher] {
        watcher->deleteLater();
        Result result = watcher->result();
        if (result)
            _loaded(std::move(*result));
    });
    watcher->setFuture(QtConcurrent::run([registry]() -> Result {
        try {
            return _mergeEntries(registry->collect());
        } catch (const std::exception& e) {
            qCWarning(lcTaveloUiKit).noquote() << "[licenses] reading the licence registry failed:" << e.what();
            return std::nullopt;
        }
    }));
}

void TaveloLicenseViewerState::_loaded(QList<PackageEntry> entries)
{
    _entries = std::move(entries);
    _loading = false;
    Q_EMIT stateChanged();
}

QString TaveloLicenseViewerState::copiedMessage(const QString& name) const
{
    return QStringLiteral("Copied \"%1\" license to clipboard").arg(name);
}

void TaveloLicenseViewerState::setQuery(const QString& query)
{
    if (query == _query)
        return;
    _query = query;
    Q_EMIT stateChanged();
}

void TaveloLicenseViewerState::setFamily(const QString& family)
{
    if (family == _family)
        return;
    _family = family;
    Q_EMIT stateChanged();
}

void TaveloLicenseViewerState::setSelected(const QString& name)
{
    if (name == _selected)
        return;
    _selected = name;
    Q_EMIT stateChanged();
}

std::optional<TaveloLicenseViewerState::PackageEntry> TaveloLicenseViewerState::_selectedEntry() const
{
    if (_selected.isEmpty())
        return std::nullopt;
    for (const PackageEntry& e : _entries) {
        if (e.name == _selected)
            return e;
    }
    return std::nullopt;
}

QVariantMap TaveloLicenseViewerState::selectedEntry() const
{
    const std::optional<PackageEntry> e = _selectedEntry();
    if (!e)
        return {};
    return {
        {QStringLiteral("name"), e->name},
        {QStringLiteral("licenseId"), e->licenseId},
        {QStringLiteral("paragraphCount"), int(e->paragraphs.size())},
        {QStringLiteral("paragraphCountText"),
            _countText(e->paragraphs.size(), QStringLiteral("paragraph"), QStringLiteral("paragraphs"))},
        {QStringLiteral("plainText"), _renderPlain(e->paragraphs)},
        {QStringLiteral("richText"), _renderRich(e->paragraphs)},
    };
}

QString TaveloLicenseViewerState::_countText(qsizetype count, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : many);
}

QString TaveloLicenseViewerState::countChipText() const
{
    return _countText(_entries.size(), QStringLiteral("package"), QStringLiteral("packages"));
}

QString TaveloLicenseViewerState::footerText() const
{
    const qsizetype shown = _visible(_entries, _query, _family).size();
    if (shown == _entries.size())
        return countChipText();
    return QStringLiteral("%1 of %2").arg(shown).arg(_entries.size());
}

QString TaveloLicenseViewerState::noMatchText() const
{
    if (_query.isEmpty())
        return QStringLiteral("No packages match this filter");
    return QStringLiteral("No packages match \"%1\"").arg(_query);
}

QString TaveloLicenseViewerState::emptyStateLine() const
{
    return QStringLiteral("%1 open-source %2 this app")
        .arg(_entries.size())
        .arg(_entries.size() == 1 ? QStringLiteral("package powers") : QStringLiteral("packages power"));
}

QStringList TaveloLicenseViewerState::families()
{
    return {QStringLiteral("All"), QStringLiteral("MIT"), QStringLiteral("Apache-2.0"), QStringLiteral("BSD"),
        QStringLiteral("MPL"), QStringLiteral("Other")};
}

QList<TaveloLicenseViewerState::PackageEntry> TaveloLicenseViewerState::_mergeEntries(
    const QList<LicenseEntry>& registryEntries)
{
    QList<PackageEntry> out; // insertion order
    QHash<QString, qsizetype> index;
    for (const LicenseEntry& entry : registryEntries) {
        if (entry.packages.isEmpty())
            continue;
        const QString& key = entry.packages.first();
        const QString id = _extractLicenseId(entry.paragraphs);
        const auto it = index.constFind(key);
        if (it == index.constEnd()) {
            index.insert(key, out.size());
            out.append({key, entry.paragraphs, id});
            continue;
        }
        PackageEntry& existing = out[*it];
        existing.paragraphs += entry.paragraphs;
        if (existing.licenseId.isEmpty() && !id.isEmpty())
            existing.licenseId = id;
    }
    std::stable_sort(out.begin(), out.end(), [](const PackageEntry& a, const PackageEntry& b) {
        return a.name.toLower() < b.name.toLower(); // by character codes
    });
    return out;
}

QString TaveloLicenseViewerState::_extractLicenseId(const QList<LicenseParagraph>& paragraphs)
{
    QString text;
    for (const LicenseParagraph& p : paragraphs) {
        text = p.text.trimmed();
        if (!text.isEmpty())
            break;
    }
    if (text.isEmpty())
        return {};
    // "\b" is an ASCII word boundary: without the Unicode option PCRE counts only [A-Za-z0-9_] as word characters.
    static const QRegularExpression kLeadingId(
        QStringLiteral("^(MIT|BSD-?[123]?(?:-Clause)?|Apache(?:[ -]?2(?:\\.0)?)?|MPL-?2?(?:\\.0)?|ISC|Unlicense|CC0|"
                       "GPL-?[23]?(?:\\.0)?|LGPL-?[23]?(?:\\.0)?|AGPL-?[3]?(?:\\.0)?|Zlib|BSL-?1?(?:\\.0)?)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = kLeadingId.match(text);
    if (m.hasMatch())
        return _normalizeLicenseId(m.captured(1));
    if (text.size() > kKeywordSearchLimit)
        return {};
    const QString lower = text.toLower();
    for (const KeywordRow& row : kKeywordRows) {
        if (std::all_of(row.words.begin(), row.words.end(), [&](const QString& w) { return lower.contains(w); }))
            return QString::fromLatin1(row.id);
    }
    return {};
}

QString TaveloLicenseViewerState::_normalizeLicenseId(const QString& text)
{
    const QString t = text.toUpper().replace(u' ', u'-');
    if (t.startsWith(u"APACHE"))
        return t.contains(u'2') ? QStringLiteral("Apache-2.0") : QStringLiteral("Apache");
    if (t.startsWith(u"MPL"))
        return t.contains(u'2') ? QStringLiteral("MPL-2.0") : QStringLiteral("MPL");
    if (t.startsWith(u"BSD")) {
        if (t.contains(u'3'))
            return QStringLiteral("BSD-3-Clause");
        return t.contains(u'2') ? QStringLiteral("BSD-2-Clause") : QStringLiteral("BSD");
    }
    if (t.startsWith(u"GPL")) {
        if (t.contains(u'3'))
            return QStringLiteral("GPL-3.0");
        return t.contains(u'2') ? QStringLiteral("GPL-2.0") : QStringLiteral("GPL");
    }
    if (t.startsWith(u"LGPL"))
        return QStringLiteral("LGPL");
    if (t.startsWith(u"AGPL"))
        return QStringLiteral("AGPL-3.0");
    if (t.startsWith(u"BSL"))
        return QStringLiteral("BSL-1.0");
    return t;
}

bool TaveloLicenseViewerState::_matchesFamily(const QString& licenseId, const QString& family)
{
    const QString u = licenseId.toUpper();
    const bool mit = u == u"MIT";
    const bool apache = u.startsWith(u"APACHE");
    const bool bsd = u.startsWith(u"BSD");
    const bool mpl = u.startsWith(u"MPL");
    if (family == u"MIT")
        return mit;
    if (family == u"Apache-2.0")
        return apache;
    if (family == u"BSD")
        return bsd;
    if (family == u"MPL")
        return mpl;
    if (family == u"Other")
        return !mit && !apache && !bsd && !mpl;
    return true; // "All" and any other text
}

QList<TaveloLicenseViewerState::PackageEntry> TaveloLicenseViewerState::_visible(
    const QList<PackageEntry>& entries, const QString& query, const QString& family)
{
    const QString q = query.trimmed().toLower();
    QList<PackageEntry> out;
    for (const PackageEntry& e : entries) {
        if (!_matchesFamily(e.licenseId, family))
            continue;
        if (!q.isEmpty() && !e.name.toLower().contains(q) && !e.licenseId.toLower().contains(q))
            continue;
        out.append(e);
    }
    return out;
}

QString TaveloLicenseViewerState::_renderPlain(const QList<LicenseParagraph>& paragraphs)
{
    QString out;
    for (const LicenseParagraph& p : paragraphs) {
        if (p.indent > 0)
            out += QString(2 * p.indent, u' ');
        out += p.text;
        out += QStringLiteral("\n\n");
    }
    qsizetype end = out.size();
    while (end > 0 && out.at(end - 1).isSpace())
        --end;
    out.truncate(end);
    return out;
}

QString TaveloLicenseViewerState::_renderRich(const QList<LicenseParagraph>& paragraphs)
{
    QString html;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const LicenseParagraph& p = paragraphs[i];
        const bool centred = p.indent == LicenseParagraph::kCentred;
        const int margin = centred ? 0 : kIndentPx * std::max(0, p.indent);
        const int gap = i + 1 < paragraphs.size() ? kParagraphGapPx : 0;
        html += QStringLiteral(
            "<p style=\"white-space:pre-wrap; line-height:155%; margin-top:0; margin-bottom:%1px; margin-left:%2px;"
            "%3\"%4>%5</p>")
                    .arg(gap)
                    .arg(margin)
                    .arg(centred ? QStringLiteral(" font-weight:600;") : QString())
                    .arg(centred ? QStringLiteral(" align=\"center\"") : QString())
                    .arg(p.text.toHtmlEscaped());
    }
    return html;
}

} // namespace tavelo::kit
