#pragma once

#include <QString>

#include <optional>

namespace tavelo::usb {

// Path rules of a phone's storage: shell quoting, parents, and the mapping of a client's relative path onto the
// storage root without escaping it.
struct AndroidPath {
    // The phone's shared storage, where every client path is anchored.
    static QString storageRoot() { return QStringLiteral("/sdcard"); }

    // The text as one single-quoted shell word: every ' inside becomes '"'"' (close, a quoted quote, reopen).
    static QString shellQuote(const QString& text);

    // The folder holding `path`: one trailing "/" dropped (unless the path is one character), then everything
    // before the last "/" when it stands after the first character, else "/".
    static QString parentOf(const QString& path);

    // The last segment of `path` after one trailing "/" is dropped from a path longer than one character.
    static QString nameOf(const QString& path);

    // Whether `path` is `root` (one trailing "/" dropped unless it is one character) or lies below it.
    static bool isWithin(const QString& root, const QString& path);

    // The phone's shared storage ignores letter case: two paths name one entry when their keys are equal. The key is
    // the path in Unicode canonical decomposition (NFD) with Unicode full case folding, one trailing "/" dropped
    // unless it is one character. Qt folds simply (QString::toCaseFolded keeps "ß" and "ﬁ"), so the key folds,
    // upper-cases with Unicode's special casing ("ß" to "SS"), and folds again: "Straße" and "STRASSE" share a key,
    // as on Android's case-blind storage (ext4 or f2fs casefolding, NFD with full folding, under its FUSE layer);
    // older phones (sdcardfs) fold ASCII letters only. The key folds at least as much as either (a dotless "ı" also
    // meets "i"), so it never tells apart what the phone takes for one entry.
    static QString caseKey(const QString& path);
    // Whether `a` and `b` name the same entry on the phone's storage (their keys are equal).
    static bool sameEntry(const QString& a, const QString& b);
    // isWithin as the phone's storage compares names: by their keys.
    static bool isWithinIgnoringCase(const QString& root, const QString& path);

    // The absolute phone path of a client's percent-encoded relative path, under `root` (the file system's root,
    // the storage root on a phone): none for a malformed escape, invalid UTF-8, a control character, or a ".." that
    // would climb above the root.
    static std::optional<QString> resolve(const QString& relative, const QString& root = storageRoot());
};

} // namespace tavelo::usb
