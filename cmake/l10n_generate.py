#!/usr/bin/env python3
"""Generates a text table class from one JSON file per language.

Input folder:
  params.json   every key in order, each with its parameters and their types: {"key": {"name": "int"|"text"|"count"}};
                a "count" is an integer that only picks the plural form: no text shows it (another parameter
                spells the number, for example with its digits grouped)
  <lang>.json   one per language: {"key": "text with {name}"} or, for a plural text,
                {"key": {"zero": "...", "one": "...", "other": "... {count} ..."}}

Checks (any failure stops the build with one line per problem):
  - every language has exactly the keys of params.json;
  - every text uses only declared parameters and uses each of them (the zero and one forms of a plural text may
    leave out the counted parameter, which they spell in); "{{" and "}}" stand for literal braces;
  - a plural text belongs to a key with exactly one integer parameter ("int" or "count"), and has the three forms;
    a "count" parameter belongs to a plural text and appears in none of its forms;
  - no text is empty.

Output: <basename>.h/.cpp (the class, one accessor per key, and one subclass per language) and
<basename>_qml.h/.cpp (a QObject with one property per plain key and one invokable per composed key).
"""

import argparse
import json
import re
import sys
from pathlib import Path

LANGUAGES = ["de", "en", "es", "fr", "nl", "pt"]
FORMS = ["zero", "one", "other"]
KEY_RE = re.compile(r"^[a-z][A-Za-z0-9]*$")
TOKEN_RE = re.compile(r"\{\{|\}\}|\{([A-Za-z][A-Za-z0-9]*)\}|[{}]")


class DataError(Exception):
    pass


def load_json(path, errors):
    def no_duplicates(pairs):
        seen = {}
        for k, v in pairs:
            if k in seen:
                errors.append(f"{path}: key '{k}' appears twice")
            seen[k] = v
        return seen

    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f, object_pairs_hook=no_duplicates)
    except FileNotFoundError:
        errors.append(f"{path}: missing")
    except json.JSONDecodeError as e:
        errors.append(f"{path}: not valid JSON: {e}")
    return None


def split_pieces(text, params, where, errors):
    """Splits a text into fixed pieces and parameter places: [(str, None) | (None, index)]."""
    pieces = []
    literal = []
    pos = 0
    for m in TOKEN_RE.finditer(text):
        literal.append(text[pos:m.start()])
        pos = m.end()
        token = m.group(0)
        if token == "{{":
            literal.append("{")
        elif token == "}}":
            literal.append("}")
        elif m.group(1) is not None:
            name = m.group(1)
            if name not in params:
                errors.append(f"{where}: unknown placeholder {{{name}}}")
                continue
            if "".join(literal):
                pieces.append(("".join(literal), None))
            literal = []
            pieces.append((None, list(params).index(name)))
        else:
            errors.append(f"{where}: lone '{token}' (write '{token}{token}' for a literal brace)")
    literal.append(text[pos:])
    if "".join(literal):
        pieces.append(("".join(literal), None))
    return pieces


def check_placeholders(pieces, params, required, where, errors):
    used = {list(params)[i] for _, i in pieces if i is not None}
    for name in required:
        if name not in used:
            errors.append(f"{where}: placeholder {{{name}}} is missing")


def load_tables(data_dir):
    errors = []
    data_dir = Path(data_dir)
    params = load_json(data_dir / "params.json", errors)
    if params is None:
        raise DataError("\n".join(errors))
    for key, ps in params.items():
        if not KEY_RE.match(key):
            errors.append(f"params.json: '{key}' is not a valid key name")
        if not isinstance(ps, dict) or any(t not in ("int", "text", "count") for t in ps.values()):
            errors.append(f"params.json: '{key}': parameters must map names to \"int\" or \"text\"")
    if errors:
        raise DataError("\n".join(errors))

    tables = {}
    for lang in LANGUAGES:
        texts = load_json(data_dir / f"{lang}.json", errors)
        if texts is None:
            continue
        for key in params:
            if key not in texts:
                errors.append(f"{lang}.json: key '{key}' is missing")
        for key in texts:
            if key not in params:
                errors.append(f"{lang}.json: key '{key}' is not declared in params.json")
        table = {}
        for key, value in texts.items():
            if key not in params:
                continue
            ps = params[key]
            where = f"{lang}.json: '{key}'"
            if isinstance(value, str):
                if value == "":
                    errors.append(f"{where}: empty text")
                if "count" in ps.values():
                    errors.append(f"{where}: a \"count\" parameter belongs to a plural text")
                pieces = split_pieces(value, ps, where, errors)
                check_placeholders(pieces, ps, list(ps), where, errors)
                table[key] = {"plural": None, "forms": {"other": pieces}}
            elif isinstance(value, dict):
                ints = [n for n, t in ps.items() if t in ("int", "count")]
                if len(ints) != 1:
                    errors.append(f"{where}: a plural text needs exactly one integer parameter")
                    continue
                if sorted(value) != sorted(FORMS) or not all(isinstance(v, str) for v in value.values()):
                    errors.append(f"{where}: a plural text has exactly the forms zero, one and other")
                    continue
                forms = {}
                for form in FORMS:
                    fw = f"{where} ({form})"
                    if value[form] == "":
                        errors.append(f"{fw}: empty text")
                    pieces = split_pieces(value[form], ps, fw, errors)
                    required = [n for n, t in ps.items() if t != "count" and (form == "other" or n != ints[0])]
                    check_placeholders(pieces, ps, required, fw, errors)
                    if any(i is not None and ps[list(ps)[i]] == "count" for _, i in pieces):
                        errors.append(f"{fw}: the \"count\" parameter {{{ints[0]}}} is not shown")
                    forms[form] = pieces
                table[key] = {"plural": list(ps).index(ints[0]), "forms": forms}
            else:
                errors.append(f"{where}: a text is a string or an object of plural forms")
        tables[lang] = table
    if errors:
        raise DataError("\n".join(errors))
    return params, tables


def cpp_string(s):
    out = []
    for ch in s:
        c = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "?":
            out.append("\\?")
        elif 0x20 <= c < 0x7F:
            out.append(ch)
        elif c < 0x20 or c == 0x7F:
            out.append(f"\\x{c:02x}\"u\"")
        elif c <= 0xFFFF:
            out.append(f"\\u{c:04X}")
        else:
            out.append(f"\\U{c:08X}")
    return 'u"' + "".join(out) + '"'


def utf16_length(s):
    return len(s.encode("utf-16-le")) // 2


def cpp_type(kind):
    return "qint64" if kind in ("int", "count") else "const QString&"


def signature(ps):
    return ", ".join(f"{cpp_type(t)} {n}" for n, t in ps.items())


def generate(cls, namespace, basename, params, tables, out_dir):
    out_dir = Path(out_dir)
    keys = list(params)
    plain = [k for k in keys if not params[k]]
    composed = [k for k in keys if params[k]]
    lang_classes = {lang: cls + lang.capitalize() for lang in LANGUAGES}

    h = []
    h.append("#pragma once\n// Generated from the language files; do not edit.\n")
    h.append('#include "l10n/text_runtime.h"\n\n#include <QString>\n\n#include <memory>\n')
    h.append(f"namespace {namespace} {{\n")
    h.append(f"// The texts of one language: one accessor per plain text, one operation per composed text.")
    h.append(f"// Immutable; share it freely.")
    h.append(f"class {cls} {{\npublic:")
    h.append(f"    static constexpr int kKeyCount = {len(keys)};\n")
    h.append(f"    virtual ~{cls}() = default;\n")
    h.append("    // The language's code: one of de, en, es, fr, nl, pt.")
    h.append("    const QString& localeName() const { return _localeName; }\n")
    for k in keys:
        if params[k]:
            h.append(f"    QString {k}({signature(params[k])}) const;")
        else:
            h.append(f"    QString {k}() const;")
    h.append("\nprotected:")
    h.append(f"    {cls}(const char* localeName, const detail::Entry* table);\n")
    h.append("private:\n    QString _localeName;\n    const detail::Entry* _table;\n};\n")
    for lang in LANGUAGES:
        lc = lang_classes[lang]
        h.append(f"class {lc} final : public {cls} {{\npublic:\n    {lc}();\n}};\n")
    h.append(f"// The table of a locale's language (\"de\", \"pt_BR\", ...); throws UnsupportedLocaleError for any")
    h.append(f"// other language.")
    h.append(f"std::shared_ptr<const {cls}> lookup{cls}(const QString& locale);\n")
    h.append(f"// The delegate the root installs: supports the six languages, loads at once, never reloads.")
    h.append(f"struct {cls}Delegate {{")
    h.append(f"    static bool isSupported(const QString& locale) {{ return isSupportedLocale(locale); }}")
    h.append(f"    static std::shared_ptr<const {cls}> load(const QString& locale) {{ return lookup{cls}(locale); }}")
    h.append(f"    static bool shouldReload() {{ return false; }}")
    h.append("};\n")
    h.append(f"}}  // namespace {namespace}\n")
    (out_dir / f"{basename}.h").write_text("\n".join(h), encoding="utf-8")

    c = []
    c.append(f"// Generated from the language files; do not edit.\n#include \"{basename}.h\"\n")
    c.append(f"namespace {namespace} {{\n\nnamespace {{\n\nusing detail::Entry;\nusing detail::Piece;\n")
    for lang in LANGUAGES:
        entries = []
        for ki, k in enumerate(keys):
            t = tables[lang][k]
            form_refs = []
            for form in FORMS:
                pieces = t["forms"].get(form)
                if pieces is None:
                    form_refs.append("{nullptr, 0}")
                    continue
                name = f"{lang}_{ki}_{form}"
                items = ", ".join(
                    f"{{{cpp_string(s)}, {utf16_length(s)}, -1}}" if s is not None else f"{{nullptr, 0, {p}}}"
                    for s, p in pieces)
                c.append(f"constexpr Piece {name}[] = {{{items}}};")
                form_refs.append(f"{{{name}, {len(pieces)}}}")
            plural = t["plural"]
            entries.append(f"    {{{{{', '.join(form_refs)}}}, {'true' if plural is not None else 'false'}, "
                           f"{plural if plural is not None else -1}}},  // {k}")
        c.append(f"\nconstexpr Entry k{lang.capitalize()}[] = {{\n" + "\n".join(entries) + "\n};\n")
    c.append("}  // namespace\n")
    c.append(f"{cls}::{cls}(const char* localeName, const detail::Entry* table)")
    c.append("    : _localeName(QString::fromLatin1(localeName)), _table(table)\n{\n}\n")
    for lang in LANGUAGES:
        c.append(f"{lang_classes[lang]}::{lang_classes[lang]}() : {cls}(\"{lang}\", k{lang.capitalize()}) {{}}\n")
    for ki, k in enumerate(keys):
        ps = params[k]
        if not ps:
            c.append(f"QString {cls}::{k}() const\n{{\n    return detail::plainText(_table[{ki}]);\n}}\n")
            continue
        args = ", ".join(f"QString::number({n})" if t in ("int", "count") else n for n, t in ps.items())
        ints = [n for n, t in ps.items() if t in ("int", "count")]
        count = ints[0] if len(ints) == 1 else "0"
        c.append(f"QString {cls}::{k}({signature(ps)}) const\n{{\n"
                 f"    return detail::composeText(_table[{ki}], _localeName, {{{args}}}, {count});\n}}\n")
    c.append(f"std::shared_ptr<const {cls}> lookup{cls}(const QString& locale)\n{{")
    c.append("    const QString code = languageCodeOf(locale);")
    for lang in LANGUAGES:
        c.append(f"    if (code == QLatin1String(\"{lang}\")) {{\n        return std::make_shared<const {lang_classes[lang]}>();\n    }}")
    c.append(f"    throw UnsupportedLocaleError(\"{cls}\", locale);\n}}\n")
    c.append(f"}}  // namespace {namespace}\n")
    (out_dir / f"{basename}.cpp").write_text("\n".join(c), encoding="utf-8")

    q = []
    qcls = cls + "Qml"
    q.append("#pragma once\n// Generated from the language files; do not edit.\n")
    q.append(f'#include "{basename}.h"\n\n#include <QObject>\n#include <QtQml/qqmlregistration.h>\n\n#include <memory>\n')
    q.append(f"namespace {namespace} {{\n")
    q.append(f"// The texts for QML in the language of the setting `language`: every binding that reads a text is")
    q.append(f"// evaluated again when the language changes.")
    q.append(f"class {qcls} : public QObject {{\n    Q_OBJECT\n    QML_ANONYMOUS")
    q.append("    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)")
    q.append("    Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)")
    for k in plain:
        q.append(f"    Q_PROPERTY(QString {k} READ {k} NOTIFY languageChanged)")
    q.append("\npublic:")
    q.append(f"    explicit {qcls}(QObject* parent = nullptr);\n")
    q.append("    // The chosen language, resolved against the supported list (English when not supported).")
    q.append("    QString language() const { return _texts->localeName(); }")
    q.append("    void setLanguage(const QString& setting);")
    q.append("    QString localeName() const { return _texts->localeName(); }")
    q.append(f"    // The text object in use; operations bound to it keep its language.")
    q.append(f"    const std::shared_ptr<const {cls}>& texts() const {{ return _texts; }}\n")
    for k in plain:
        q.append(f"    QString {k}() const {{ return _texts->{k}(); }}")
    for k in composed:
        ps = params[k]
        names = ", ".join(ps)
        q.append(f"    Q_INVOKABLE QString {k}({signature(ps)}) const {{ return _texts->{k}({names}); }}")
    q.append("\nQ_SIGNALS:\n    void languageChanged();\n")
    q.append(f"private:\n    std::shared_ptr<const {cls}> _texts;\n}};\n")
    q.append(f"}}  // namespace {namespace}\n")
    (out_dir / f"{basename}_qml.h").write_text("\n".join(q), encoding="utf-8")

    qc = []
    qc.append(f"// Generated from the language files; do not edit.\n#include \"{basename}_qml.h\"\n")
    qc.append(f"namespace {namespace} {{\n")
    qc.append(f"{qcls}::{qcls}(QObject* parent) : QObject(parent), _texts(lookup{cls}(QStringLiteral(\"en\"))) {{}}\n")
    qc.append(f"void {qcls}::setLanguage(const QString& setting)\n{{")
    qc.append("    const QString language = resolveLanguageSetting(setting);")
    qc.append("    if (language == _texts->localeName()) {\n        return;\n    }")
    qc.append(f"    _texts = lookup{cls}(language);")
    qc.append("    Q_EMIT languageChanged();\n}\n")
    qc.append(f"}}  // namespace {namespace}\n")
    (out_dir / f"{basename}_qml.cpp").write_text("\n".join(qc), encoding="utf-8")


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--class", dest="cls", required=True)
    ap.add_argument("--namespace", default="tavelo::l10n")
    ap.add_argument("--basename", required=True)
    ap.add_argument("--data-dir", required=True)
    ap.add_argument("--out-dir")
    ap.add_argument("--check-only", action="store_true")
    args = ap.parse_args(argv)
    try:
        params, tables = load_tables(args.data_dir)
    except DataError as e:
        for line in str(e).splitlines():
            print(f"l10n error: {args.data_dir}/{line}", file=sys.stderr)
        return 1
    if not args.check_only:
        Path(args.out_dir).mkdir(parents=True, exist_ok=True)
        generate(args.cls, args.namespace, args.basename, params, tables, args.out_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
