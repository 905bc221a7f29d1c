#!/usr/bin/python3
"""The catalogue reader and tools/make-levels on copies of the catalogue: a seventh category
reaches the scene list, the start screen, the category menu and its levels; a start grid that
puts a button off the canvas is refused; a broken catalogue is refused naming file and line."""

import copy
import importlib.machinery
import importlib.util
import json
import os
import sys
import unittest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools")
sys.path.insert(0, TOOLS)
import catalogue as catalogue_file  # noqa: E402


def load_make_levels():
    loader = importlib.machinery.SourceFileLoader("make_levels", os.path.join(TOOLS, "make-levels"))
    spec = importlib.util.spec_from_loader("make_levels", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


make_levels = load_make_levels()
SHIPPED = os.path.join(TOOLS, "..", "assets", "catalogue.json")


def shipped_text():
    with open(SHIPPED, encoding="utf-8") as f:
        return f.read()


def with_robots(levels=5):
    """The shipped catalogue's text with a seventh category, "robots", of `levels` new levels
    after the last scene, drawn with the cartoon animals' pictures."""
    value = json.loads(shipped_text())
    first = len(value["scenes"]) + 1
    for index in range(first, first + levels):
        value["scenes"].append({"operation": f"Loadlevel__{index}", "scene": f"robot_{index}"})
    value["categories"].append({"name": "robots", "first": first, "last": first + levels - 1,
                                "picture": "cat", "operation": "Load_robot_leveles",
                                "field": "Randon_robot_leveles"})
    return json.dumps(value, indent=2), first


def sizes_with_robots():
    sizes = make_levels.read_json("assets/sprites/pieces.json")
    for key, size in list(sizes.items()):
        folder, picture = key.split("/", 1)
        if folder == "animals":
            sizes[f"robots/{picture}"] = copy.deepcopy(size)
    return sizes


def buttons(scene):
    """Name -> (operations its click calls, canvas box) of every top-level object's button."""
    found = {}
    for o in scene["objects"]:
        for c in o["components"]:
            if c["type"] == "Button":
                _, area, _, _, _ = next(make_levels.scene_buttons([o]))
                found[o["name"]] = ([call.get("op") for call in c.get("onClick", [])], area)
    return found


class SeventhCategory(unittest.TestCase):
    def test_one_row_reaches_the_scene_list_the_menus_and_the_levels(self):
        text, first = with_robots()
        catalogue = catalogue_file.parse(text, "copy.json")
        files = make_levels.all_files(catalogue, sizes_with_robots())

        names = files["assets/scenes/scenes.json"]["scenes"]
        for index in range(first, first + 5):
            self.assertEqual(names[index], f"robot_{index}")  # at its build index
        menu = buttons(files["assets/scenes/main nemu.json"])
        self.assertIn("robots button", menu)
        op, area = menu["robots button"]
        self.assertEqual(op, ["Load_robot_leveles"])
        self.assertTrue(0 <= area[0] and area[2] <= 1920 and 0 <= area[1] and area[3] <= 1080,
                        area)
        pages = files["assets/scenes/scroller main menu.json"]["objects"]
        pages = next(o for o in pages if o["name"] == "pages")["children"]
        self.assertEqual([p["name"] for p in pages][-2:], ["robots page", "board page"])
        # Each level of the new category has the controller of its place.
        for place in range(1, 6):
            scene = files[f"assets/scenes/robot_{first + place - 1}.json"]
            types = [c["type"] for o in scene["objects"] for c in o["components"]]
            self.assertIn(catalogue["controllers"][place - 1], types)

    def test_the_shipped_catalogue_gives_the_committed_start_grid(self):
        self.assertEqual(make_levels.start_grid(6),
                         [(540, 500), (960, 500), (1380, 500), (540, 860), (960, 860),
                          (1380, 860)])


class StartGrid(unittest.TestCase):
    def test_a_grid_with_a_button_off_the_canvas_is_refused(self):
        text, _ = with_robots()
        catalogue = catalogue_file.parse(text, "copy.json")
        columns = make_levels.start_grid_columns
        make_levels.start_grid_columns = lambda count: 3  # a third row, below the canvas
        try:
            with self.assertRaises(SystemExit) as refused:
                make_levels.all_files(catalogue, sizes_with_robots())
        finally:
            make_levels.start_grid_columns = columns
        self.assertIn('main nemu: the button "robots button" falls off the 1920 x 1080 canvas',
                      str(refused.exception))


class BrokenCatalogue(unittest.TestCase):
    def refused(self, text):
        with self.assertRaises(catalogue_file.CatalogueError) as e:
            catalogue_file.parse(text, "cat.json")
        return str(e.exception)

    def test_each_fault_is_named_with_file_and_line(self):
        shipped = shipped_text()
        lines = shipped.split("\n")
        def line_of(text):
            return next(i for i, line in enumerate(lines) if text in line) + 1
        pandas = line_of('"name": "pandas"')
        letters = line_of('"name": "letters"')
        cases = [
            (shipped.replace('"Level_40"}', '"Level_40"},'), f"cat.json:{line_of('Level_40') + 1}:3: Expecting value"),
            (shipped.replace('"first": 30, "last": 33', '"first": 29, "last": 33'),
             f"cat.json:{pandas}: category \"pandas\": build index 29 is already a level of "
             "\"dragons\""),
            (shipped.replace('"first": 30, "last": 33', '"first": 30, "last": 41'),
             f"cat.json:{pandas}: category \"pandas\": its levels 30 to 41 must lie within"),
            (shipped.replace('"first": 30, "last": 33', '"first": 30, "last": 33, "last": 34'),
             f"cat.json:{pandas}: the key \"last\" is given twice"),
            (shipped.replace('"Load_Panda_leveles"', '"Load-Panda"'),
             f"cat.json:{pandas}: \"operation\" must be a C++ name"),
            (shipped.replace('"Load_Panda_leveles"', '"Loadlevel__31"'),
             f"cat.json:{pandas}: the operation \"Loadlevel__31\" is already on line"),
            (shipped.replace(', "Levelseveninvole"', ''),
             f"cat.json:{letters}: category \"letters\": 7 levels, but only 6 controllers"),
            (shipped.replace('"scene": "level__33"', '"scene": "level__33", "kind": 1'),
             "unknown key \"kind\""),
        ]
        for text, expected in cases:
            with self.subTest(expected=expected):
                self.assertIn(expected, self.refused(text))

    def test_the_shipped_catalogue_reads(self):
        catalogue = catalogue_file.load(SHIPPED)
        self.assertEqual(len(catalogue["scenes"]), 40)
        self.assertEqual([c["page"] for c in catalogue["categories"]][:2],
                         ["letters page", "numbers page"])


if __name__ == "__main__":
    unittest.main()
