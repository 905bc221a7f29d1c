#!/usr/bin/python3
"""The game's catalogue, assets/catalogue.json: read it, check it, and write it as C++.

The catalogue holds the scenes of the level manager in build-index order (build index 1 is the
first row) with the scene operation that loads each, the categories with the build indices of
their first and last levels, and the level controller classes in the order of the place they
serve in a category. Everything else follows from it: a category's menu page and start-screen
button, and the routing (the level after each one is the next of its category, the last one
leads back to the first).

tools/make-levels reads it through load(); the build writes the C++ table with

    tools/catalogue.py --header OUT [--catalogue FILE]

A catalogue that does not hold is refused with "FILE:LINE: why" (exit 1).
"""

import json
import json.decoder
import json.scanner
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DEFAULT_PATH = os.path.join(ROOT, "assets", "catalogue.json")

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")
SCENE_NAME = re.compile(r"[A-Za-z0-9_() -]+\Z")
CATEGORY_NAME = re.compile(r"[a-z][a-z0-9_-]*\Z")  # also a folder under assets/sprites/

ROW_KEYS = {
    "scenes": {"operation": str, "scene": str},
    "categories": {"name": str, "first": int, "last": int, "picture": str, "operation": str,
                   "field": str},
}


class CatalogueError(Exception):
    pass


class Row(dict):
    """A JSON object that knows the line it starts on."""
    line = 0


def _decoder(path):
    decoder = json.JSONDecoder()

    def parse_object(s_and_end, strict, scan_once, object_hook, object_pairs_hook, memo=None):
        text, start = s_and_end
        pairs, end = json.decoder.JSONObject(s_and_end, strict, scan_once, None, list, memo)
        row = Row()
        row.line = text.count("\n", 0, start) + 1
        for key, value in pairs:
            if key in row:
                raise CatalogueError(f"{path}:{row.line}: the key \"{key}\" is given twice")
            row[key] = value
        return row, end

    decoder.parse_object = parse_object
    decoder.scan_once = json.scanner.py_make_scanner(decoder)
    return decoder


def _check_row(path, table, row):
    where = f"{path}:{row.line}"
    if not isinstance(row, Row):
        raise CatalogueError(f"{path}: every row of \"{table}\" must be an object")
    keys = ROW_KEYS[table]
    for key in row:
        if key not in keys:
            raise CatalogueError(f"{where}: unknown key \"{key}\" in a row of \"{table}\"")
    for key, kind in keys.items():
        if key not in row:
            raise CatalogueError(f"{where}: a row of \"{table}\" needs \"{key}\"")
        value = row[key]
        if not isinstance(value, kind) or isinstance(value, bool):
            raise CatalogueError(f"{where}: \"{key}\" must be "
                                 f"{'a whole number' if kind is int else 'a string'}")
    for key in ("operation", "field"):
        if key in row and not IDENTIFIER.match(row[key]):
            raise CatalogueError(f"{where}: \"{key}\" must be a C++ name, not \"{row[key]}\"")


def _unique(path, rows, key, what):
    seen = {}
    for row in rows:
        if row[key] in seen:
            raise CatalogueError(f"{path}:{row.line}: {what} \"{row[key]}\" is already on line "
                                 f"{seen[row[key]]}")
        seen[row[key]] = row.line


def parse(text, path):
    """The catalogue in `text`, read from `path` (named in messages), checked and completed."""
    try:
        value = _decoder(path).decode(text)
    except json.JSONDecodeError as e:
        raise CatalogueError(f"{path}:{e.lineno}:{e.colno}: {e.msg}") from None
    if not isinstance(value, Row):
        raise CatalogueError(f"{path}: the catalogue must be an object")
    for key in value:
        if key not in ("scenes", "categories", "controllers"):
            raise CatalogueError(f"{path}:{value.line}: unknown key \"{key}\"")
    for key in ("scenes", "categories", "controllers"):
        if not isinstance(value.get(key), list) or not value[key]:
            raise CatalogueError(f"{path}:{value.line}: \"{key}\" must be a list that is not "
                                 "empty")
    scenes, categories, controllers = value["scenes"], value["categories"], value["controllers"]
    for table in ("scenes", "categories"):
        for row in value[table]:
            _check_row(path, table, row)
    for row in scenes:
        if not SCENE_NAME.match(row["scene"]):
            raise CatalogueError(f"{path}:{row.line}: the scene name \"{row['scene']}\" may hold "
                                 "only letters, digits, spaces and _ ( ) -")
    for name in controllers:
        if not isinstance(name, str) or not IDENTIFIER.match(name):
            raise CatalogueError(f"{path}:{value.line}: a controller must be a C++ class name, "
                                 f"not {json.dumps(name)}")
    if len(set(controllers)) < len(controllers):
        raise CatalogueError(f"{path}:{value.line}: a controller is listed twice")
    _unique(path, scenes, "scene", "the scene")
    _unique(path, scenes + categories, "operation", "the operation")
    _unique(path, categories, "name", "the category")
    _unique(path, categories, "field", "the field")
    taken = {}
    for row in categories:
        where = f"{path}:{row.line}: category \"{row['name']}\""
        if not CATEGORY_NAME.match(row["name"]):
            raise CatalogueError(f"{where}: a name holds only small letters, digits, _ and -")
        first, last = row["first"], row["last"]
        if not 1 <= first <= last <= len(scenes):
            raise CatalogueError(f"{where}: its levels {first} to {last} must lie within the "
                                 f"scenes, build indices 1 to {len(scenes)}, first to last")
        if last - first + 1 > len(controllers):
            raise CatalogueError(f"{where}: {last - first + 1} levels, but only "
                                 f"{len(controllers)} controllers to serve them")
        for index in range(first, last + 1):
            if index in taken:
                raise CatalogueError(f"{where}: build index {index} is already a level of "
                                     f"\"{taken[index]}\"")
            taken[index] = row["name"]
        row["page"] = f"{row['name']} page"        # its page in the category menu
        row["button"] = f"{row['name']} button"    # its button on the start screen
    return {"scenes": scenes, "categories": categories, "controllers": controllers}


def load(path=DEFAULT_PATH):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except (OSError, UnicodeDecodeError) as e:
        raise CatalogueError(f"{path}: cannot read the file ({e})") from None
    return parse(text, path)


def scene_at(catalogue, index):
    """The scene row at a build index (1 is the first)."""
    return catalogue["scenes"][index - 1]


def header(catalogue, source):
    """The catalogue as a C++ header."""
    def quoted(s):
        return json.dumps(s)  # the names hold no character that C++ reads otherwise
    lines = [
        f"// Written by tools/catalogue.py from {source}: edit that file, not this one.",
        "#pragma once",
        "",
        "// X(operation, build index) for each scene of the catalogue.",
        "#define ZIBBLE_SCENE_OPERATIONS(X) \\",
    ]
    lines += [f"    X({s['operation']}, {i}) \\" for i, s in enumerate(catalogue["scenes"], 1)]
    lines += [
        "",
        "// X(operation, field, position) for each category: the operation that opens it and the",
        "// level manager's field that keeps the build index it drew last.",
        "#define ZIBBLE_CATEGORY_OPERATIONS(X) \\",
    ]
    lines += [f"    X({c['operation']}, {c['field']}, {i}) \\"
              for i, c in enumerate(catalogue["categories"])]
    lines += [
        "",
        "namespace zibble {",
        "",
        "inline constexpr CatalogueScene kCatalogueScenes[] = {",
    ]
    lines += [f"    {{{quoted(s['operation'])}, {quoted(s['scene'])}}},"
              for s in catalogue["scenes"]]
    lines += ["};", "", "inline constexpr CatalogueCategory kCatalogueCategories[] = {"]
    lines += [f"    {{{quoted(c['name'])}, {quoted(c['operation'])}, {quoted(c['page'])}, "
              f"{c['first']}, {c['last']}}}," for c in catalogue["categories"]]
    lines += ["};", "", "inline constexpr std::string_view kCatalogueControllers[] = {"]
    lines += [f"    {quoted(name)}," for name in catalogue["controllers"]]
    lines += [
        "};",
        "",
        "inline constexpr Catalogue kCatalogue{kCatalogueScenes, kCatalogueCategories,",
        "                                      kCatalogueControllers};",
        "",
        "}  // namespace zibble",
        "",
    ]
    return "\n".join(lines)


def main():
    args = sys.argv[1:]
    path = DEFAULT_PATH
    if len(args) == 4 and args[2] == "--catalogue":
        path = args[3]
        args = args[:2]
    if len(args) != 2 or args[0] != "--header":
        print("usage: tools/catalogue.py --header OUT [--catalogue FILE]", file=sys.stderr)
        sys.exit(2)
    try:
        catalogue = load(path)
    except CatalogueError as e:
        sys.exit(f"catalogue: {e}")
    text = header(catalogue, os.path.relpath(path, ROOT))
    out = args[1]
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
