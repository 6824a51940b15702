#!/usr/bin/env python3
"""Writes assets/licenses/THIRD_PARTY_LICENSES.txt from the Debian copyright files of the libraries that the
three deliverables link.

Usage: scripts/gen-third-party-licenses.py [--doc-dir /usr/share/doc] [--out assets/licenses/THIRD_PARTY_LICENSES.txt]

The output is committed (minimal images drop /usr/share/doc) and reviewed like code. Rerun it when a library is
added to the link (tests/platform/linked_licenses_test.cpp fails until its block is here).

Each block is a header piece and a body piece, each preceded by a line of 80 "=":
  header: "USED-BY: <name>@<Debian version>"
  body:   the SPDX id on the first line (the licence viewer files the block under its chip by it), the copyright
          lines of the copyright file's "Files: *" stanza, then the full text of every licence that stanza names,
          taken from its "License:" stanza and from the common-licenses file that stanza points to.
"""

import argparse
import os
import re
import subprocess
import sys

SEPARATOR = "=" * 80 + "\n"

# name shown in the viewer, the Debian package whose version and copyright file are read, the SPDX id, and for
# copyright files that are not machine-readable the licence files to include.
LIBRARIES = [
    {"name": "qt6-base", "deb": "libqt6core6", "spdx": "LGPL-3.0-only OR GPL-2.0-only"},
    {"name": "qt6-declarative", "deb": "libqt6qml6", "spdx": "LGPL-3.0-only OR GPL-2.0-only"},
    {"name": "qt6-svg", "deb": "libqt6svg6", "spdx": "LGPL-3.0-only OR GPL-2.0-only"},
    {"name": "openssl", "deb": "libssl3", "spdx": "Apache-2.0"},
    {"name": "qcoro", "deb": "libqcoro6core0", "spdx": "MIT"},
    {"name": "nlohmann-json", "deb": "nlohmann-json3-dev", "spdx": "MIT"},
    {"name": "qtkeychain", "deb": "libqt6keychain1", "spdx": "BSD-2-Clause"},
    {"name": "libusb-1.0", "deb": "libusb-1.0-0", "spdx": "LGPL-2.1-or-later", "common": ["LGPL-2.1"]},
    {"name": "libqrencode", "deb": "libqrencode4", "spdx": "LGPL-2.1-or-later"},
    {"name": "boost", "deb": "libboost1.74-dev", "spdx": "BSL-1.0"},
    {"name": "icu", "deb": "libicu72", "spdx": "MIT"},
]

COMMON_LICENSES = "/usr/share/common-licenses"


def deb_version(package):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package], capture_output=True, text=True, check=True)
    return out.stdout.strip()


def stanzas(text):
    """The paragraphs of a Debian copyright file as lists of (field, first line, continuation lines)."""
    result = []
    for para in re.split(r"\n[ \t]*\n", text):
        fields = []
        for line in para.split("\n"):
            if line.startswith("#"):
                continue
            m = re.match(r"^([A-Za-z-]+):[ \t]?(.*)$", line)
            if m and not line[0].isspace():
                fields.append([m.group(1), m.group(2).strip(), []])
            elif fields and line[:1].isspace():
                fields[-1][2].append(line)
        if fields:
            result.append(fields)
    return result


def field(stanza, name):
    for f in stanza:
        if f[0].lower() == name.lower():
            return f
    return None


def continuation_text(lines):
    """A field's continuation lines as text: the leading blank removed, a lone "." an empty line."""
    out = []
    for line in lines:
        s = line[1:] if line[:1] in (" ", "\t") else line
        out.append("" if s.strip() == "." else s.rstrip())
    return "\n".join(out).strip("\n")


def common_license(name):
    path = os.path.join(COMMON_LICENSES, name)
    with open(path, encoding="utf-8") as f:
        return f.read().strip("\n")


def referenced_common_licenses(text):
    return re.findall(r"/usr/share/common-licenses/([A-Za-z0-9.+-]+[A-Za-z0-9+])", text)


def licence_texts(paras, files_star, lib):
    """The full texts of the licences the "Files: *" stanza names, in order, each under a heading."""
    lic = field(files_star, "License")
    names = [n.strip() for n in re.split(r"\s+(?:or|and)\s+", lic[1]) if n.strip()]
    inline = continuation_text(lic[2])
    parts = []
    for name in names:
        text = inline
        if not text:
            for p in paras:
                f = p[0]
                if f[0] == "License" and f[1] == name and f[2]:
                    text = continuation_text(f[2])
                    break
        if not text and os.path.exists(os.path.join(COMMON_LICENSES, name)):
            text = common_license(name)
        if not text:
            sys.exit(f"{lib['name']}: no text for licence {name}")
        parts.append(f"License: {name}\n\n{text}")
        for ref in referenced_common_licenses(text):
            parts.append(f"Full text of {ref}:\n\n{common_license(ref)}")
        inline = ""  # an inline text belongs to the field as a whole
    return parts


def dep5_body(lib, text):
    paras = stanzas(text)
    files_star = next((p for p in paras if (field(p, "Files") or ["", ""])[1] == "*"), None)
    if files_star is None:
        sys.exit(f"{lib['name']}: no \"Files: *\" stanza")
    cr = field(files_star, "Copyright")
    lines = [cr[1]] + [l.strip() for l in cr[2]]
    copyright_text = "\n".join("Copyright: " + l for l in lines if l)
    return [copyright_text] + licence_texts(paras, files_star, lib)


def free_form_body(lib, text):
    """A copyright file that is not machine-readable: its "Copyright:" paragraph and the named common licences."""
    m = re.search(r"^Copyright:\n((?:[ \t]+.*\n)+)", text, re.M)
    if not m:
        sys.exit(f"{lib['name']}: no Copyright paragraph")
    copyright_text = "\n".join(l.strip() for l in m.group(1).splitlines() if l.strip())
    parts = [copyright_text]
    for name in lib["common"]:
        parts.append(f"Full text of {name}:\n\n{common_license(name)}")
    return parts


def block(lib, doc_dir):
    with open(os.path.join(doc_dir, lib["deb"], "copyright"), encoding="utf-8") as f:
        text = f.read().replace("\r\n", "\n")
    parts = free_form_body(lib, text) if "common" in lib else dep5_body(lib, text)
    body = "\n\n".join([lib["spdx"]] + parts).strip() + "\n"
    # The reader splits at 80 "=" and a line feed wherever they stand, so no text may hold that run.
    body = re.sub(r"={80,}", lambda m: "-" * len(m.group(0)), body)
    header = f"USED-BY: {lib['name']}@{deb_version(lib['deb'])}\n"
    return SEPARATOR + header + SEPARATOR + body


def main():
    ap = argparse.ArgumentParser()
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--doc-dir", default="/usr/share/doc")
    ap.add_argument("--out", default=os.path.join(root, "assets/licenses/THIRD_PARTY_LICENSES.txt"))
    args = ap.parse_args()
    out = ("Licences of the third-party libraries linked into Tavelo Transfer.\n"
           "Written by scripts/gen-third-party-licenses.py from the Debian copyright files; do not edit.\n")
    for lib in LIBRARIES:
        out += block(lib, args.doc_dir)
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(out)


if __name__ == "__main__":
    main()
