#!/usr/bin/env python3
"""Writes the character kit's customization assets: the outline and see-through shaders, the toon ramp
texture, the two GUI skins of the panels, every material of the material sets (named by colour key and
set tag: "<Key>Uniform", "<Key>Face", "<Key>FaceT2", "<Key>VisorT<type>"), and two templates of a
customizable character (its seven model parts, mover, animator and movement controller), one carrying
the customization menu and one the customization debug panel, each with every material set and button
colour as its scene values.

The colours are computed here from a base colour per colour key, so the output is the same on every run.
Usage: scripts/make_customization_assets.py [ASSETS_FOLDER]   (default: assets)
"""

import json
import pathlib
import struct
import sys
import zlib

COLOURS = {
    "Black": (0.13, 0.13, 0.14),
    "Blue": (0.16, 0.34, 0.82),
    "Brown": (0.45, 0.28, 0.15),
    "Cyan": (0.10, 0.75, 0.85),
    "Green": (0.18, 0.66, 0.26),
    "Grey": (0.50, 0.50, 0.52),
    "Orange": (0.95, 0.52, 0.12),
    "Pink": (0.96, 0.52, 0.70),
    "Purple": (0.52, 0.26, 0.72),
    "Red": (0.80, 0.14, 0.14),
    "Tan": (0.82, 0.68, 0.50),
    "White": (0.93, 0.93, 0.92),
    "Yellow": (0.96, 0.85, 0.20),
}
VARIANTS = ["", "2", "Alt", "Alt2"]


def mix(a, b, t):
    return tuple(round(x + (y - x) * t, 3) for x, y in zip(a, b))


def variant_colour(base, variant):
    """Plain, darker ("2"), lighter ("Alt") and muted ("Alt2") versions of a base colour."""
    if variant == "":
        return tuple(round(c, 3) for c in base)
    if variant == "2":
        return mix(base, (0.0, 0.0, 0.0), 0.4)
    if variant == "Alt":
        return mix(base, (1.0, 1.0, 1.0), 0.35)
    return mix(base, (0.5, 0.5, 0.5), 0.5)


MAIN_KEYS = [(c + v, variant_colour(base, v)) for c, base in COLOURS.items() for v in VARIANTS]
SOLID_KEYS = MAIN_KEYS[:4] + [("BlackSolid", (0.0, 0.0, 0.0))] + MAIN_KEYS[4:]
SKIN_TONES = [("Tan" + ("" if i == 1 else str(i)), mix((0.98, 0.84, 0.72), (0.80, 0.58, 0.40), (i - 1) / 7))
              for i in range(1, 9)] + \
             [("Brown" + ("" if i == 1 else str(i)), mix((0.66, 0.45, 0.30), (0.28, 0.17, 0.10), (i - 1) / 7))
              for i in range(1, 9)]

# Visor types: the same colour, each type its own finish.
VISOR_FINISH = [
    lambda c: c,
    lambda c: mix(c, (0.0, 0.0, 0.0), 0.15),
    lambda c: mix(c, (1.0, 1.0, 1.0), 0.15),
    lambda c: mix(c, (0.0, 0.0, 0.0), 0.3),
    lambda c: mix(c, (1.0, 1.0, 1.0), 0.3),
]

SHADERS = {
    "kit_outline_standard": {"name": "Kit/Standard Outline", "lighting": "standard", "outline": True,
                             "properties": {"_Outline": {"type": "float", "default": 0.005}}},
    "kit_outline_standard_hq": {"name": "Kit/Standard Outline HQ", "lighting": "standard", "outline": True,
                                "properties": {"_Outline": {"type": "float", "default": 0.005}}},
    "kit_outline_toon": {"name": "Kit/Toon Outline", "lighting": "toon", "outline": True,
                         "properties": {"_Outline": {"type": "float", "default": 0.005},
                                        "_Ramp": {"type": "texture"}}},
    "kit_outline_toon_hq": {"name": "Kit/Toon Outline HQ", "lighting": "toon", "outline": True,
                            "properties": {"_Outline": {"type": "float", "default": 0.005},
                                           "_Ramp": {"type": "texture"}}},
    "kit_see_through": {"name": "Kit/See-through", "lighting": "standard", "transparent": True},
}
WEARING_SHADER = "shaders/kit_outline_standard_hq.json"


def member(key):
    return key[0].lower() + key[1:]


def format_json(data, indent=0):
    """Indented JSON with lists of numbers and small objects of scalars kept on one line."""
    pad = "  " * indent
    inner = "  " * (indent + 1)
    scalar = (int, float, str, bool, type(None))
    if isinstance(data, list) and all(isinstance(v, scalar) for v in data):
        return json.dumps(data, separators=(", ", ": "))
    if isinstance(data, dict) and len(data) <= 3 and all(isinstance(v, scalar) for v in data.values()):
        return json.dumps(data, separators=(", ", ": "))
    if isinstance(data, list):
        return "[\n" + ",\n".join(inner + format_json(v, indent + 1) for v in data) + "\n" + pad + "]"
    if isinstance(data, dict):
        items = (inner + json.dumps(k) + ": " + format_json(v, indent + 1) for k, v in data.items())
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    return json.dumps(data)


def write_json(path, data, compact=False):
    path.parent.mkdir(parents=True, exist_ok=True)
    text = json.dumps(data, separators=(", ", ": ")) if compact else format_json(data)
    path.write_text(text + "\n")


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a), each 0..255."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                     + chunk(b"IEND", b""))


def ramp(x, _y):
    """Three light bands from shade to full light."""
    level = 90 if x < 22 else 170 if x < 44 else 255
    return (level, level, level, 255)


# Material sets: scene field, folder, name of a key's material, keys, outline width, colour of a key.
SETS = [
    ("uniformMaterials", "uniform", lambda k: k + "Uniform", MAIN_KEYS, 0.01, lambda c: c),
    ("faceType1Materials", "face1", lambda k: k + "Face", SKIN_TONES, 0.006, lambda c: c),
    ("faceType2Materials", "face2", lambda k: k + "FaceT2", SOLID_KEYS, 0.006, lambda c: c),
] + [
    ("visorType%dMaterials" % t, "visor%d" % t, (lambda t: lambda k: k + "VisorT%d" % t)(t),
     SOLID_KEYS if t == 0 else MAIN_KEYS, 0.004, VISOR_FINISH[t])
    for t in range(5)
]


def material_path(folder, name):
    return "materials/kit/%s/%s.json" % (folder, name)


def write_materials(root):
    sets = {}
    for field, folder, name_of, keys, width, finish in SETS:
        record = {}
        for key, colour in keys:
            name = name_of(key)
            path = material_path(folder, name)
            write_json(root / path, {"shader": WEARING_SHADER, "color": list(finish(colour)) + [1.0],
                                     "floats": {"_Outline": width}}, compact=True)
            record[member(key)] = path
        sets[field] = record
    write_json(root / "materials/kit/outline_hq.json", {"shader": WEARING_SHADER}, compact=True)
    return sets


def panel_fields(sets):
    fields = {
        "defaultSkin": "skins/kit_panel.json",
        "customSkin": "skins/kit_grid.json",
        "mainButtonColors": {member(k): list(c) + [1.0] for k, c in MAIN_KEYS},
        "faceType1ButtonColors": {member(k): list(c) + [1.0] for k, c in SKIN_TONES},
    }
    fields.update(sets)
    fields.update({
        "standardOutlineShader": "shaders/kit_outline_standard.json",
        "standardOutlineMaterialHQ": "materials/kit/outline_hq.json",
        "toonOutlineShader": "shaders/kit_outline_toon.json",
        "toonOutlineShaderHQ": "shaders/kit_outline_toon_hq.json",
        "toonRamp": "textures/kit_toon_ramp.png",
        "transparentShader": "shaders/kit_see_through.json",
    })
    return fields


# The seven model parts: mesh, placement and starting material.
PARTS = [
    ("Body", "capsule", [0, 0.85, 0], [0, 0, 0], [0.7, 0.55, 0.55], material_path("uniform", "BlueUniform")),
    ("Face", "sphere", [0, 1.62, 0.02], [0, 0, 0], [0.42, 0.42, 0.42], material_path("face1", "Tan3Face")),
    ("Mask", "box", [0, 1.52, 0.21], [0, 0, 0], [0.34, 0.14, 0.06], material_path("uniform", "GreyUniform")),
    ("Hood", "sphere", [0, 1.68, -0.07], [0, 0, 0], [0.48, 0.46, 0.46], material_path("uniform", "Blue2Uniform")),
    ("Visor1", "box", [0, 1.66, 0.235], [0, 0, 0], [0.34, 0.07, 0.05], material_path("visor1", "BlackVisorT1")),
    ("Visor2", "box", [0, 1.81, 0.16], [0, 0, 0], [0.3, 0.05, 0.08], material_path("visor4", "BlackVisorT4")),
    ("Visor3", "cylinder", [0.22, 1.64, 0], [0, 0, 90], [0.07, 0.03, 0.07], material_path("visor2", "Black2VisorT2")),
]


def character_template(name, panel_type, fields):
    return {"object": {
        "name": name,
        "components": [
            {"type": "CharacterController", "center": [0, 1, 0], "radius": 0.4, "height": 2,
             "slopeLimit": 45, "stepOffset": 0.3, "skinWidth": 0.08},
            {"type": "Animator", "controller": "animators/kit_character.json"},
            {"type": "PlayerController"},
            dict({"type": panel_type}, **fields),
        ],
        "children": [
            {"name": part, "position": pos, "rotation": rot, "scale": scale,
             "components": [{"type": "Renderer", "mesh": mesh, "material": material}]}
            for part, mesh, pos, rot, scale, material in PARTS
        ],
    }}


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "assets")
    for file, shader in SHADERS.items():
        write_json(root / "shaders" / (file + ".json"), shader, compact=True)
    write_png(root / "textures/kit_toon_ramp.png", 64, 4, ramp)
    write_json(root / "skins/kit_panel.json", {
        "button": {"font_size": 20, "text_color": [1, 1, 1, 1]},
        "label": {"font_size": 16, "text_color": [1, 1, 1, 1]},
        "toggle": {"font_size": 14, "text_color": [1, 1, 1, 1]},
    })
    write_json(root / "skins/kit_grid.json", {"button": {"font_size": 13, "text_color": [1, 1, 1, 1]}})
    fields = panel_fields(write_materials(root))
    write_json(root / "templates/kit_customizable.json",
               character_template("Customizable Player", "CustomizationMenuScript", fields))
    write_json(root / "templates/kit_customizable_debug.json",
               character_template("Customizable Player", "CustomizationDebugScript", fields))


if __name__ == "__main__":
    main()
