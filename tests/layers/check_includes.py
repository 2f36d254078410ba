#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own (docs/architecture.md), or when a
front end reaches past the engine's face.

A file may include headers of lower layers and of its own layer; the most specific folder or file
prefix below decides a file's layer. Of the engine's layers, the front ends (the wizard in ui/ and the
console in setup/) include only the face, engine/, and the log. Run from the project's root.
"""
import pathlib
import re
import sys

LAYERS = [  # (path prefix, layer, rank): a file includes only lower ranks and its own layer
    ("log/", "log", 0),
    ("fs/", "fs", 0),
    ("monolith/", "monolith", 1),
    ("model/", "model", 1),
    ("resources/", "resources", 1),
    ("install/", "install rules", 2),
    ("install/transaction/", "transaction", 3),
    ("install/payload/", "payload", 3),
    ("install/installed/", "installed", 3),
    ("runs/", "runs", 4),
    ("engine/", "engine", 5),
    ("ui/", "ui", 6),
    ("setup/", "setup", 6),
    ("app/", "app", 7),
]
FOLDERS = sorted({prefix.split("/")[0] for prefix, _, _ in LAYERS})

ENGINE_RANK = 5      # engine/ and everything below it
FRONT_ENDS = ("ui/", "setup/")
FACE = ("engine/", "log/")

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def layer_of(path):
    matches = [entry for entry in LAYERS if path.startswith(entry[0])]
    return max(matches, key=lambda entry: len(entry[0]))[1:] if matches else None


def main():
    problems = []

    sources = sorted(s for folder in FOLDERS for s in pathlib.Path(folder).glob("**/*") if s.suffix in (".h", ".cpp"))

    for source in sources:
        path = source.as_posix()
        layer, rank = layer_of(path)

        for header in INCLUDE.findall(source.read_text(encoding="utf-8")):
            target = layer_of(header)

            if target is not None and target[1] >= rank and target[0] != layer:
                problems.append(f"{path} includes {header}, of the layer '{target[0]}', not below '{layer}'")
            elif (path.startswith(FRONT_ENDS) and target is not None and target[1] <= ENGINE_RANK
                  and not header.startswith(FACE)):
                problems.append(f"{path} includes {header}, past the engine's face (engine/ and log/)")

    print("\n".join(problems) if problems else "every include points down")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
