#!/usr/bin/env python3
"""The program's include graph between modules, and its check: no include runs upward.

    include_graph.py [--print] [--root DIR]

Reads every tracked C++ file of the program's folders (not tests/, not bench/), resolves its quoted includes to
files of the tree and maps both ends to their module. A module sits in a layer (LAYERS, bottom up); an include from
a module into a module of a higher layer is an upward arrow, and so is any cycle between modules. Exits 1 on either,
naming the files. --print writes the module graph (one "module -> dependencies" line per module).

The build enforces the same order (each module sees only its own and its dependencies' headers); this check also
catches what a build cannot see: a relative include ("../x.h") and an arrow between modules of the same layer that
would close a cycle.
"""
import argparse
import os
import re
import subprocess
import sys

# (folder prefix, module), longest prefix wins. Files of a folder not listed belong to the entry of the nearest
# listed parent folder.
MODULES = [
    ("tavelo_transfer/platform/", "platform"),
    ("tavelo_transfer/services/records/", "lan.records"),
    ("tavelo-adb/", "adb"),
    ("tavelo-transfer-core/", "native_core"),
    ("tavelo-transfer-core/include/", "core_interface"),
    ("tavelo_transfer/bridge/", "bridge"),
    ("tavelo_transfer/channels/", "channels"),
    ("tavelo_ui_kit/", "ui_kit"),
    ("tavelo_transfer/l10n/", "l10n"),
    ("tavelo_transfer/http/", "http"),
    ("tavelo_transfer/services/", "lan"),
    ("tavelo_transfer/services/security/", "lan.security"),
    ("tavelo_transfer/services/discovery/", "lan.discovery"),
    ("tavelo_transfer/services/connections/", "lan.connections"),
    ("tavelo_transfer/services/pairing/", "lan.pairing"),
    ("tavelo_transfer/services/transfers/", "lan.transfers"),
    ("tavelo_transfer/services/folders/", "lan.folders"),
    ("tavelo_transfer/services/texts/", "lan.texts"),
    ("tavelo_transfer/services/link_share/", "lan.link_share"),
    ("tavelo_transfer/app_common/", "app_common"),
    ("tavelo_transfer/shared/platform/", "shared_platform"),
    ("tavelo_transfer/usb/domain/", "usb.domain"),
    ("tavelo_transfer/usb/platform/", "usb.platform"),
    ("tavelo_transfer/usb/application/", "usb.application"),
    ("tavelo_transfer/usb/ui/", "usb.ui"),
    ("tavelo_transfer/features/", "features"),
    ("tavelo_transfer/shared/", "shared"),
    ("tavelo_transfer/shell/", "shell"),
    ("tavelo_transfer/main.cpp", "main"),
    ("tavelo_transfer/app_entry.h", "main"),
    ("host/", "host"),
]
# features/<name>/ and features/<name>/<sub>/ are modules of their own: "features.<name>[.<sub>]".
FEATURE_RE = re.compile(r"^tavelo_transfer/features/([^/]+)/(?:([^/]+)/)?")

# Bottom up. A module may include its own layer (without a cycle) and the layers below it.
LAYERS = [
    ("platform and records", ["platform", "lan.records", "ui_kit", "l10n", "channels", "core_interface"]),
    ("native core and ADB", ["adb", "native_core", "bridge"]),
    ("HTTP", ["http"]),
    ("engine", ["lan.security", "lan.discovery", "lan.connections", "lan.pairing", "lan.transfers", "lan.folders",
                "lan.texts", "lan.link_share", "lan"]),
    ("state holders", ["features.app_settings", "features.clipboard", "features.device_ring", "features.file_explorer",
                       "features.history", "features.sharing", "features.transfer", "shared_platform", "usb.domain",
                       "usb.platform", "usb.application"]),
    ("shell", ["shell"]),
    # The screens (QML modules and their C++ sides) plug into the shell's page registry and read its registry.
    ("screens", ["features.*", "usb.ui"]),
    ("main", ["main", "host"]),
]

# Where quoted includes are looked up, after the includer's own folder.
INCLUDE_ROOTS = ["tavelo_transfer", "tavelo_ui_kit/src", "tavelo-adb/src", "tavelo-transfer-core/include",
                 "tavelo-transfer-core/src", "host"]
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_DIRS = ["tavelo_transfer", "tavelo_ui_kit", "tavelo-adb", "tavelo-transfer-core", "host"]


def module_of(path):
    m = FEATURE_RE.match(path)
    if m:
        return "features." + m.group(1) + ("." + m.group(2) if m.group(2) else "")
    best = None
    for prefix, name in MODULES:
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, name)
    return best[1] if best else None


def layer_of(module):
    for index, (_, members) in enumerate(LAYERS):
        if module in members:
            return index
    for index, (_, members) in enumerate(LAYERS):
        if any(m.endswith(".*") and module.startswith(m[:-1]) for m in members):
            return index
    return None


def tracked_files(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "--", *SOURCE_DIRS], check=True, capture_output=True,
                         text=True).stdout.split()
    return [f for f in out if f.endswith((".h", ".cpp"))]


def resolve(includer, name, files, by_basename):
    here = os.path.normpath(os.path.join(os.path.dirname(includer), name))
    if here in files:
        return here
    for root in INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(root, name))
        if candidate in files:
            return candidate
    # A bare name reached through a module's private include folder (the QML type registrations' convention).
    if "/" not in name and len(by_basename.get(name, [])) == 1:
        return by_basename[name][0]
    return None


def find_cycles(edges):
    """The strongly connected components with more than one module (Tarjan)."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--print", action="store_true", help="print the module graph")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()

    files = set(tracked_files(args.root))
    by_basename = {}
    for f in files:
        by_basename.setdefault(os.path.basename(f), []).append(f)

    edges = {}  # module -> {module: [(includer, included)]}
    problems = []
    for f in sorted(files):
        source = module_of(f)
        if source is None:
            continue
        with open(os.path.join(args.root, f), encoding="utf-8", errors="replace") as handle:
            text = handle.read()
        for name in INCLUDE_RE.findall(text):
            target_file = resolve(f, name, files, by_basename)
            if target_file is None:
                continue  # a generated header or one of a library
            target = module_of(target_file)
            if name.startswith(".."):
                problems.append(f"relative include across folders: {f} includes \"{name}\"")
            if target is None or target == source:
                continue
            edges.setdefault(source, {}).setdefault(target, []).append((f, target_file))

    for source, targets in sorted(edges.items()):
        for target, uses in sorted(targets.items()):
            ls, lt = layer_of(source), layer_of(target)
            if ls is None or lt is None:
                problems.append(f"module without a layer: {source if ls is None else target}")
            elif lt > ls:
                for includer, included in uses:
                    problems.append(f"upward include ({LAYERS[ls][0]} -> {LAYERS[lt][0]}): {includer} includes "
                                    f"{included}")
    for cycle in find_cycles({s: set(t) for s, t in edges.items()}):
        lines = [f"include cycle between {', '.join(cycle)}:"]
        for source in cycle:
            for target in cycle:
                for includer, included in edges.get(source, {}).get(target, [])[:3]:
                    lines.append(f"    {includer} includes {included}")
        problems.append("\n".join(lines))

    if args.print:
        for index, (title, _) in enumerate(LAYERS):
            members = sorted({m for m in set(edges) | {t for ts in edges.values() for t in ts}
                              if layer_of(m) == index})
            print(f"# {title}")
            for m in members:
                print(f"{m} -> {', '.join(sorted(edges.get(m, {}))) or '(nothing)'}")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
