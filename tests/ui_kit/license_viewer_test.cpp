/*
 * Checks how the third-party licence text becomes the list on the licence page. The text is parsed
 * into entries, _mergeEntries turns those into one package per first name with an id drawn from
 * the paragraphs, and _visible filters the packages by search words and family chip. The first
 * tests run on the committed licence file, the middle ones feed small made-up lists to the static
 * steps, and the last one drives a whole State from a registry. That one needs the event loop to
 * turn, because the loaded result reaches the state as a posted event.
 */
#include "widgets/tavelo_license_viewer_state.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QThreadPool>

#include <stdexcept>

using namespace tavelo;
using namespace tavelo::kit;

using State = TaveloLicenseViewerState;

namespace {

// Gives an empty string when the file cannot be opened, so callers don't see the failure here.
// They have to check for a non-empty result or an exact count, as the two file-based tests below
// do.
QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// TAVELO_SOURCE_DIR must expand to a quoted string, since it is joined to the path as adjacent
// literals at compile time.
const QString kLicenseFile = QStringLiteral(TAVELO_SOURCE_DIR "/assets/licenses/THIRD_PARTY_LICENSES.txt");

// Wraps plain texts as paragraphs with indent 0, for the cases where only the words matter. Cases
// that test the indent or centring write the pairs out themselves.
QList<LicenseParagraph> paragraphs(std::initializer_list<QString> texts)
{
    QList<LicenseParagraph> out;
    for (const QString& t : texts)
        out.append({t, 0});
    return out;
}

// The chip an id is filed under.
QString chipOf(const QString& id)
{
    for (const QString& family :
        {QStringLiteral("MIT"), QStringLiteral("Apache-2.0"), QStringLiteral("BSD"), QStringLiteral("MPL")}) {
        // Asks the same rule that the page's filter uses, so a change to the families shows up
        // here too. "Apache" and "Apache-2.0" both land under Apache-2.0, and an id that none of
        // the four accepts falls through to Other.
        if (State::_matchesFamily(id, family))
            return family;
    }
    return QStringLiteral("Other");
}

} // namespace

TEST(LicenseViewer, CommittedLicenceFileHasEveryLibraryWithItsIdAndChip)
{
    const QList<LicenseEntry> entries = parseThirdPartyLicenses(readFile(kLicenseFile));
    const QList<State::PackageEntry> packages = State::_mergeEntries(entries);
    // Merging makes the list shorter when two blocks share a first package name or when a block
    // names no package. Equal sizes therefore show that neither happens in the committed file.
    ASSERT_EQ(packages.size(), entries.size()) << "one block per library";

    struct Expected {
        const char* name;
        // The id after normalizing, not the wording of the file. LGPL libraries carry no version
        // here because normalizing drops it.
        const char* id;
        // Ids without a chip of their own, such as LGPL and BSL-1.0, are expected under Other.
        const char* chip;
    };
    const Expected expected[] = {
        {"qt6-base", "LGPL", "Other"},
        {"qt6-declarative", "LGPL", "Other"},
        {"qt6-svg", "LGPL", "Other"},
        {"openssl", "Apache-2.0", "Apache-2.0"},
        {"qcoro", "MIT", "MIT"},
        {"nlohmann-json", "MIT", "MIT"},
        {"qtkeychain", "BSD-2-Clause", "BSD"},
        {"libusb-1.0", "LGPL", "Other"},
        {"libqrencode", "LGPL", "Other"},
        {"boost", "BSL-1.0", "Other"},
        {"icu", "MIT", "MIT"},
    };
    // Merged names are unique, so the same count together with a hit for each expected name below
    // means the two sets are equal. It also catches an unreadable file, where the comparison of 0
    // with 0 above would pass.
    ASSERT_EQ(packages.size(), std::size(expected));
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const auto it = std::find_if(packages.begin(), packages.end(),
            [&](const State::PackageEntry& p) { return p.name == QLatin1String(e.name); });
        // Has to be an ASSERT: the lines below dereference the iterator, which must not happen at
        // the end of the list.
        ASSERT_NE(it, packages.end());
        EXPECT_EQ(it->licenseId, QLatin1String(e.id));
        EXPECT_EQ(chipOf(it->licenseId), QLatin1String(e.chip));
        EXPECT_GT(it->paragraphs.size(), 2) << "laid out in paragraphs, not one block";
        // The SPDX id, the copyright lines, then the licence text itself, not just a pointer to it.
        QString text;
        for (const LicenseParagraph& p : it->paragraphs)
            text += p.text + u'\n';
        EXPECT_GT(text.size(), 900);
        EXPECT_TRUE(text.contains(u"Copyright", Qt::CaseInsensitive));
    }
}

// Every third-party library that CMake links into the deliverables has its licence block.
TEST(LicenseViewer, EveryLinkedLibraryHasALicenceEntry)
{
    // One CMake target per line. Skipping empty parts keeps the final line break from adding an
    // empty target, which no package could match.
    const QStringList linked = readFile(QStringLiteral(TAVELO_LINKED_LIBRARIES_FILE)).split(u'\n', Qt::SkipEmptyParts);
    // Without this, a missing or empty list would let the loop below run zero times and the test
    // pass with nothing compared.
    ASSERT_FALSE(linked.isEmpty());
    // Collects all the package names of a block, not just the first one it is shown under, so a
    // library listed second in a shared block still counts as licensed.
    QStringList licensed;
    for (const LicenseEntry& e : parseThirdPartyLicenses(readFile(kLicenseFile)))
        licensed += e.packages;

    const QStringList qtBase = {QStringLiteral("Core"), QStringLiteral("Gui"), QStringLiteral("Network"),
        QStringLiteral("DBus"), QStringLiteral("Concurrent"), QStringLiteral("Platform")};
    // Maps a CMake target to the package name used in the licence file, or to an empty string if
    // it knows none. The target is taken by value because the suffix is cut off in place:
    // "Qt6::CorePrivate" becomes "Qt6::Core", then module "Core", then qt6-base.
    const auto packageOf = [&](QString target) -> QString {
        if (target.endsWith(u"Private"))
            target.chop(7);
        // The five characters of "Qt6::" are cut off to get the module. "Qt6Keychain::" does not
        // start with them, since its fourth character is not a colon, so it goes on to the prefix
        // table.
        if (target.startsWith(u"Qt6::")) {
            const QString module = target.mid(5);
            if (qtBase.contains(module))
                return QStringLiteral("qt6-base");
            // Matched by prefix so that a module such as QuickControls2 is covered without being
            // listed.
            if (module.startsWith(u"Qml") || module.startsWith(u"Quick"))
                return QStringLiteral("qt6-declarative");
            if (module == u"Svg")
                return QStringLiteral("qt6-svg");
            // An unknown Qt module ends here with no package, so the test reports it instead of
            // filing it under one of the Qt packages by guess.
            return {};
        }
        // The two PkgConfig rows include the library's own name because they share a namespace. No
        // prefix here is the start of another, so the order of the rows does not matter.
        const std::pair<const char*, const char*> byPrefix[] = {
            {"QCoro6::", "qcoro"},
            {"OpenSSL::", "openssl"},
            {"nlohmann_json::", "nlohmann-json"},
            {"Qt6Keychain::", "qtkeychain"},
            {"PkgConfig::LIBUSB", "libusb-1.0"},
            {"PkgConfig::QRENCODE", "libqrencode"},
            {"Boost::", "boost"},
            {"ICU::", "icu"},
        };
        for (const auto& [prefix, package] : byPrefix) {
            if (target.startsWith(QLatin1String(prefix)))
                return QString::fromLatin1(package);
        }
        return {};
    };
    for (const QString& target : linked) {
        const QString package = packageOf(target);
        EXPECT_FALSE(package.isEmpty()) << target.toStdString()
                                        << ": a new library; add its block with scripts/gen-third-party-licenses.py "
                                           "and its row to this test";
        // Passes for an empty package so that an unknown target is reported once, by the check
        // above, and not a second time with a blank name.
        EXPECT_TRUE(package.isEmpty() || licensed.contains(package))
            << target.toStdString() << " needs " << package.toStdString();
    }
}

// Runs _extractLicenseId over spelled-out ids, titles and sentences. Small differences in wording
// count: "BSD-3-Clause" keeps its clause number, while "BSD 3-Clause License" gives plain BSD. A
// text that yields nothing gives an empty id, not a guess.
TEST(LicenseViewer, LicenceIdFromTheFirstNonEmptyParagraph)
{
    // The run of x keeps "MIT" away from the start of the text, so only the keyword search could
    // find it. 109 + 12 characters is one over the limit, and mid(1) in the table drops a single x
    // to land exactly on 120.
    const QString longText = QString(109, u'x') + QStringLiteral(" MIT License"); // 121 characters
    struct Case {
        QList<LicenseParagraph> paragraphs;
        const char* id;
    } cases[] = {
        {paragraphs({"MIT License\n\nPermission is hereby granted"}), "MIT"},
        {paragraphs({"The MIT License (MIT)"}), "MIT"}, // keyword row
        {paragraphs({"  ", "Apache License, Version 2.0"}), "Apache"}, // the pattern takes only the word
        {paragraphs({"Apache-2.0"}), "Apache-2.0"},
        {paragraphs({"apache 2"}), "Apache-2.0"},
        {paragraphs({"BSD-3-Clause"}), "BSD-3-Clause"},
        {paragraphs({"BSD 3-Clause License"}), "BSD"},
        {paragraphs({"zlib License"}), "ZLIB"},
        {paragraphs({"MPL-2.0"}), "MPL-2.0"},
        {paragraphs({"GPL-2.0-only"}), "GPL-2.0"},
        {paragraphs({"LGPL-2.1-or-later"}), "LGPL"},
        {paragraphs({"AGPL"}), "AGPL-3.0"},
        {paragraphs({"BSL-1.0"}), "BSL-1.0"},
        {paragraphs({"cc0-1.0"}), "CC0"},
        {paragraphs({"MITx License"}), ""}, // no word boundary after MIT, and no keyword
        {paragraphs({"MIT\u00e9"}), "MIT"}, // "\\b" is ASCII: a letter beyond ASCII is no word character
        {{{longText, 0}}, ""}, // over 120 characters: no keyword search
        {{{longText.mid(1), 0}}, "MIT"}, // 120: searched
        {paragraphs({"Licensed under the Apache License version 2"}), "Apache-2.0"},
        {paragraphs({"Mozilla Public License 2.0"}), "MPL-2.0"},
        {paragraphs({"Modified BSD (3-clause)"}), "BSD-3-Clause"},
        {paragraphs({"New BSD, 3-clause"}), "BSD-3-Clause"},
        {paragraphs({"Simplified BSD 2-clause"}), "BSD-2-Clause"},
        {paragraphs({"ISC License"}), "ISC"},
        {paragraphs({"This is The Unlicense"}), "Unlicense"},
        {paragraphs({"Proprietary"}), ""},
        {paragraphs({" ", ""}), ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // The list may be empty, and last() must not be called on an empty list, so that case gets
        // a fixed label.
        SCOPED_TRACE(c.paragraphs.isEmpty() ? std::string("(none)") : c.paragraphs.last().text.toStdString());
        EXPECT_EQ(State::_extractLicenseId(c.paragraphs), QLatin1String(c.id));
    }
}

// Normalizing treats the families differently: GPL keeps its version, LGPL loses it, and AGPL and
// BSL gain one when none is given. Zlib and unlicense come out in capitals. The sentence "This is
// The Unlicense" in the test above gives "Unlicense" instead, so code that compares ids must
// expect both spellings.
TEST(LicenseViewer, NormalizedIds)
{
    const std::pair<const char*, const char*> cases[] = {
        {"apache", "Apache"},
        {"Apache 2", "Apache-2.0"},
        {"mpl", "MPL"},
        {"MPL2", "MPL-2.0"},
        {"bsd", "BSD"},
        {"BSD-2", "BSD-2-Clause"},
        {"bsd 3", "BSD-3-Clause"},
        {"gpl", "GPL"},
        {"GPL-3.0", "GPL-3.0"},
        {"GPL2", "GPL-2.0"},
        {"lgpl-3.0", "LGPL"},
        {"AGPL", "AGPL-3.0"},
        {"bsl", "BSL-1.0"},
        {"mit", "MIT"},
        {"Zlib", "ZLIB"},
        {"unlicense", "UNLICENSE"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(State::_normalizeLicenseId(QString::fromLatin1(in)), QLatin1String(out)) << in;
}

// The first table fixes the rule for each chip. MIT ignores case but wants the whole id, so MIT-0
// is not in it, while BSD takes ids with a clause number as well. Other accepts an empty id, and a
// chip name that is not known filters nothing, just like All.
TEST(LicenseViewer, FamiliesAndSearch)
{
    const std::tuple<const char*, const char*, bool> families[] = {
        {"MIT", "MIT", true},
        {"mit", "MIT", true},
        {"MIT-0", "MIT", false},
        {"Apache", "Apache-2.0", true},
        {"Apache-2.0", "Apache-2.0", true},
        {"BSD", "BSD", true},
        {"BSD-3-Clause", "BSD", true},
        {"MPL-2.0", "MPL", true},
        {"", "Other", true},
        {"MIT", "Other", false},
        {"apache", "Other", false},
        {"LGPL", "Other", true},
        {"LGPL", "All", true},
        {"", "All", true},
        {"", "no such chip", true},
        {"ZLIB", "MIT", false},
    };
    for (const auto& [id, family, passes] : families)
        EXPECT_EQ(State::_matchesFamily(QString::fromLatin1(id), QString::fromLatin1(family)), passes)
            << id << " under " << family;

    // The paragraphs stay empty because the searches below are expected to match on name and id
    // alone.
    const QList<State::PackageEntry> entries = {
        {"apache-commons", {}, "MIT"},
        {"b-lib", {}, "Apache-2.0"},
        {"c-lib", {}, "BSD-3-Clause"},
        {"d-lib", {}, ""},
        {"e-lib", {}, "MPL-2.0"},
        {"f-lib", {}, "LGPL"},
    };
    const auto names = [](const QList<State::PackageEntry>& list) {
        QStringList out;
        for (const State::PackageEntry& e : list)
            out << e.name;
        return out;
    };
    // " Apache " finds the id Apache-2.0 and the name that contains "apache", in the entries' order.
    EXPECT_EQ(names(State::_visible(entries, QStringLiteral(" Apache "), QStringLiteral("All"))),
        QStringList({"apache-commons", "b-lib"}));
    // An empty query lets every name through, which leaves the chip to decide: d-lib has no id and
    // f-lib has one without a chip.
    EXPECT_EQ(names(State::_visible(entries, {}, QStringLiteral("Other"))), QStringList({"d-lib", "f-lib"}));
    // Search and chip must both accept a package. "lib" alone would match five of these names, and
    // the BSD chip leaves one.
    EXPECT_EQ(names(State::_visible(entries, QStringLiteral("lib"), QStringLiteral("BSD"))), QStringList({"c-lib"}));
    EXPECT_TRUE(State::_visible(entries, QStringLiteral("nothing"), QStringLiteral("All")).isEmpty());
}

// Covers how registry entries collapse into packages: which name is shown, what is skipped, and
// where the id of a joined package comes from.
TEST(LicenseViewer, MergeByFirstPackageName)
{
    const QList<LicenseEntry> registry = {
        {{"zeta"}, paragraphs({"Proprietary words"})},
        {{"Alpha", "Beta"}, paragraphs({"MIT"})}, // shown only under Alpha
        {{}, paragraphs({"Apache-2.0"})}, // no package: skipped
        {{"zeta"}, paragraphs({"BSD-2-Clause"})}, // same package: paragraphs added, first non-empty id
        {{"zeta"}, paragraphs({"ISC"})},
        {{"beta2"}, {{"Apache-2.0", 1}}},
    };
    const QList<State::PackageEntry> merged = State::_mergeEntries(registry);
    // Six entries become three packages: one is dropped for having no name, and the three zeta
    // entries are joined into one.
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(merged[0].name, "Alpha"); // sorted by lower-cased name
    EXPECT_EQ(merged[1].name, "beta2");
    // The indent of 1 has to survive the merge, since rendering depends on it.
    EXPECT_EQ(merged[1].paragraphs, QList<LicenseParagraph>({{"Apache-2.0", 1}}));
    EXPECT_EQ(merged[2].name, "zeta");
    // The first zeta block yields no id, so the second one supplies it, and ISC in the third comes
    // too late to replace it.
    EXPECT_EQ(merged[2].licenseId, "BSD-2-Clause");
    // The paragraphs are joined in registry order, and the block without an id keeps its text.
    EXPECT_EQ(merged[2].paragraphs, paragraphs({"Proprietary words", "BSD-2-Clause", "ISC"}));
}

TEST(LicenseViewer, PlainAndRichRendering)
{
    // In plain text a level of indent is two spaces, so level 2 gives four. Centring leaves no
    // mark there, and paragraphs are set apart by a blank line.
    const QList<LicenseParagraph> abc = {{"A", 0}, {"B", 2}, {"C", LicenseParagraph::kCentred}};
    EXPECT_EQ(State::_renderPlain(abc), "A\n\n    B\n\nC");
    // Trailing spaces and line breaks are trimmed, so copied text does not end in blank lines.
    EXPECT_EQ(State::_renderPlain({{"x  \n", 0}}), "x");
    EXPECT_EQ(State::_renderPlain({}), "");

    // The first paragraph holds characters that mean something in HTML. Left as they are, the
    // licence's own "<b>" would be taken as a tag and vanish from the page.
    const QString rich = State::_renderRich({{"<b>1 & 2</b>", 1}, {"Title", LicenseParagraph::kCentred}});
    EXPECT_TRUE(rich.contains(u"&lt;b&gt;1 &amp; 2&lt;/b&gt;")) << "the text is escaped";
    EXPECT_TRUE(rich.contains(u"margin-left:14px")) << rich.toStdString();
    EXPECT_TRUE(rich.contains(u"align=\"center\"") && rich.contains(u"font-weight:600"));
}

TEST(LicenseViewer, StateLoadsOffTheGuiThreadAndKeepsTheSelection)
{
    // Declared before the state that is given its address, so it is destroyed after it. The
    // failing registry further down is placed before its state for the same reason.
    LicenseRegistry registry;
    registry.addCollector([] {
        return QList<LicenseEntry>{{{"one"}, paragraphs({"MIT"})}, {{"two"}, paragraphs({"Apache-2.0"})}};
    });
    State state;
    state.setRegistry(&registry);
    // The state counts as loading from the start, before load() is called, so the page never
    // presents an unread registry as an empty one.
    EXPECT_TRUE(state.loading());
    EXPECT_EQ(state.countChipText(), "0 packages");
    QSignalSpy changed(&state, &State::stateChanged);
    state.load();
    // Waiting runs the event loop, which delivers the worker's result to the state. The 10 seconds
    // are just an upper limit.
    ASSERT_TRUE(changed.wait(10000));
    EXPECT_FALSE(state.loading());
    EXPECT_EQ(state.countChipText(), "2 packages");
    EXPECT_EQ(state.footerText(), "2 packages");
    EXPECT_EQ(state.emptyStateLine(), "2 open-source packages power this app");

    // Selected before the chip is set, so the chip then hides the selected package. The selection
    // is looked up in the full list, not in the visible one.
    state.setSelected(QStringLiteral("one"));
    state.setFamily(QStringLiteral("Apache-2.0"));
    EXPECT_EQ(state.visibleEntries()->count(), 1);
    EXPECT_EQ(state.footerText(), "1 of 2");
    EXPECT_EQ(state.selectedEntry().value(QStringLiteral("name")).toString(), "one") << "filtered out, still selected";
    EXPECT_EQ(state.selectedEntry().value(QStringLiteral("paragraphCountText")).toString(), "1 paragraph");
    // With words in the search box the message quotes them. Once the query is empty again the
    // message speaks of the filter instead.
    state.setQuery(QStringLiteral("zzz"));
    EXPECT_EQ(state.noMatchText(), "No packages match \"zzz\"");
    state.setQuery({});
    EXPECT_EQ(state.noMatchText(), "No packages match this filter");
    state.setSelected({});
    EXPECT_TRUE(state.selectedEntry().isEmpty());
    EXPECT_EQ(state.copiedMessage(QStringLiteral("one")), "Copied \"one\" license to clipboard");

    // A registry that fails while being read leaves the page loading.
    LicenseRegistry failing;
    failing.addCollector([]() -> QList<LicenseEntry> { throw std::runtime_error("unreadable"); });
    State broken;
    broken.setRegistry(&failing);
    QSignalSpy brokenChanged(&broken, &State::stateChanged);
    broken.load();
    // No signal is expected, so there is nothing to wait for. Letting the pool finish and then
    // delivering posted events makes sure that a wrongly sent result would have arrived before the
    // checks below.
    QThreadPool::globalInstance()->waitForDone(); // the result is posted to the state before the worker returns
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(broken.loading());
    EXPECT_EQ(brokenChanged.count(), 0);
}
