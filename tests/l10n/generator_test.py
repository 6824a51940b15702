#!/usr/bin/env python3
"""The text generator accepts complete language files and refuses the faults that must stop the build."""

import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

GENERATOR = None
LANGUAGES = ["de", "en", "es", "fr", "nl", "pt"]

PARAMS = {"title": {}, "greeting": {"name": "text"}, "files": {"count": "int", "size": "text"},
          "bytes": {"count": "count", "number": "text"}}
TEXTS = {
    "title": "Title",
    "greeting": "Hello {name}",
    "files": {"zero": "0 files · {size}", "one": "1 file · {size}", "other": "{count} files · {size}"},
    "bytes": {"zero": "{number} bytes", "one": "{number} byte", "other": "{number} bytes"},
}


def run(params, tables):
    with tempfile.TemporaryDirectory() as tmp:
        data = Path(tmp) / "data"
        data.mkdir()
        (data / "params.json").write_text(json.dumps(params))
        for lang, texts in tables.items():
            (data / f"{lang}.json").write_text(json.dumps(texts))
        proc = subprocess.run([sys.executable, GENERATOR, "--class", "Texts", "--basename", "texts",
                               "--data-dir", str(data), "--out-dir", str(Path(tmp) / "out")],
                              capture_output=True, text=True)
        generated = (Path(tmp) / "out" / "texts.h").exists()
        return proc.returncode, proc.stderr, generated


def tables_with(lang, key, value):
    tables = {l: dict(TEXTS) for l in LANGUAGES}
    if value is None:
        del tables[lang][key]
    else:
        tables[lang][key] = value
    return tables


class GeneratorTest(unittest.TestCase):
    def test_complete_files_generate_the_class(self):
        code, err, generated = run(PARAMS, {l: TEXTS for l in LANGUAGES})
        self.assertEqual(code, 0, err)
        self.assertTrue(generated)

    def test_refusals(self):
        cases = [
            ("missing key", PARAMS, tables_with("fr", "greeting", None), "fr.json: key 'greeting' is missing"),
            ("missing placeholder", PARAMS, tables_with("nl", "greeting", "Hallo"),
             "nl.json: 'greeting': placeholder {name} is missing"),
            ("placeholder missing from one plural form", PARAMS,
             tables_with("de", "files", {"zero": "0 Dateien", "one": "1 Datei · {size}", "other": "{count} · {size}"}),
             "de.json: 'files' (zero): placeholder {size} is missing"),
            ("count missing from the other form", PARAMS,
             tables_with("es", "files", {"zero": "0 · {size}", "one": "1 · {size}", "other": "archivos · {size}"}),
             "es.json: 'files' (other): placeholder {count} is missing"),
            ("unknown placeholder", PARAMS, tables_with("pt", "title", "Título {x}"),
             "pt.json: 'title': unknown placeholder {x}"),
            ("undeclared key", PARAMS, tables_with("en", "extra", "Extra"),
             "en.json: key 'extra' is not declared in params.json"),
            ("empty text", PARAMS, tables_with("de", "title", ""), "de.json: 'title': empty text"),
            ("lone brace", PARAMS, tables_with("fr", "title", "Titre {"), "fr.json: 'title': lone '{'"),
            ("plural without its forms", PARAMS, tables_with("nl", "files", {"one": "1", "other": "{count} {size}"}),
             "nl.json: 'files': a plural text has exactly the forms zero, one and other"),
            ("plural of a key without a count", PARAMS,
             tables_with("en", "greeting", {"zero": "{name}", "one": "{name}", "other": "{name}"}),
             "en.json: 'greeting': a plural text needs exactly one integer parameter"),
            ("a count that picks the form shown", PARAMS,
             tables_with("fr", "bytes", {"zero": "{number} octet", "one": "{number} octet", "other": "{count} octets"}),
             "fr.json: 'bytes' (other): the \"count\" parameter {count} is not shown"),
            ("a count in a text without forms", PARAMS, tables_with("de", "bytes", "{number} Byte"),
             "de.json: 'bytes': a \"count\" parameter belongs to a plural text"),
        ]
        for name, params, tables, message in cases:
            with self.subTest(name):
                code, err, generated = run(params, tables)
                self.assertNotEqual(code, 0)
                self.assertIn(message, err)
                self.assertFalse(generated)

    def test_missing_language_file(self):
        tables = {l: TEXTS for l in LANGUAGES if l != "pt"}
        code, err, _ = run(PARAMS, tables)
        self.assertNotEqual(code, 0)
        self.assertIn("pt.json: missing", err)

    def test_plain_in_one_language_plural_in_another(self):
        tables = {l: dict(TEXTS) for l in LANGUAGES}
        tables["en"]["files"] = "{count} shared · {size}"
        code, err, _ = run(PARAMS, tables)
        self.assertEqual(code, 0, err)

    def test_doubled_braces_are_literal(self):
        code, err, _ = run(PARAMS, tables_with("en", "title", "{{title}}"))
        self.assertEqual(code, 0, err)


if __name__ == "__main__":
    GENERATOR = sys.argv.pop(1)
    unittest.main()
