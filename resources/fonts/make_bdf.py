#!/usr/bin/env python3
"""Turns a font drawn as text grids (system.txt, dialog.txt, dialogbold.txt) into BDF.

Usage: make_bdf.py SOURCE.txt OUTPUT.bdf     writes OUTPUT.bdf
       make_bdf.py --check SOURCE.txt OUTPUT.bdf
                                            fails when OUTPUT.bdf is not what SOURCE.txt gives

Source format, one statement per line; a line starting with '#' between glyphs is a comment:
  font NAME             the BDF font name
  ascent N / descent N  the character cell: N rows above the baseline, N below
  pitch fixed N         every glyph must be N columns wide
  pitch proportional    each glyph's width is its advance
  default N             DEFAULT_CHAR, drawn for characters the font lacks
  bold-from FILE        start from FILE's glyphs, each made bold by overprinting it one pixel
                        to the right and widening its advance by one; glyphs drawn in this
                        file replace the derived ones
  char N [note]         a glyph for character N (decimal or 0x hex), followed by exactly
                        ascent + descent rows of '#' (ink) and '.' (none), all the same width
"""
import os
import sys


class FontSource:
    def __init__(self):
        self.name = None
        self.ascent = None
        self.descent = None
        self.fixed = None  # the pitch when fixed, else None
        self.default = None
        self.glyphs = {}  # code -> list of row strings


def fail(path, line_no, what):
    sys.exit(f"{path}:{line_no}: {what}")


def read_source(path):
    font = FontSource()
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i].strip()
        i += 1
        if not line or line.startswith("#"):
            continue
        words = line.split()
        key = words[0]
        if key == "font":
            font.name = words[1]
        elif key in ("ascent", "descent", "default"):
            setattr(font, key, int(words[1], 0))
        elif key == "pitch":
            font.fixed = int(words[2]) if words[1] == "fixed" else None
        elif key == "bold-from":
            base = read_source(os.path.join(os.path.dirname(path), words[1]))
            font.ascent, font.descent = base.ascent, base.descent
            font.default = base.default
            font.glyphs = {code: embolden(rows) for code, rows in base.glyphs.items()}
        elif key == "char":
            code = int(words[1], 0)
            if font.ascent is None or font.descent is None:
                fail(path, i, "char before ascent and descent")
            height = font.ascent + font.descent
            rows = [r.strip() for r in lines[i:i + height]]
            if len(rows) != height or any(not r or set(r) - {"#", "."} for r in rows):
                fail(path, i, f"char {code} needs {height} rows of '#' and '.'")
            if len({len(r) for r in rows}) != 1:
                fail(path, i, f"char {code} has rows of different widths")
            if font.fixed is not None and len(rows[0]) != font.fixed:
                fail(path, i, f"char {code} is not {font.fixed} wide")
            font.glyphs[code] = rows
            i += height
        else:
            fail(path, i, f"unknown statement '{key}'")
    return font


def embolden(rows):
    """The glyph overprinted one pixel to its right, one column wider."""
    out = []
    for row in rows:
        wide = row + "."
        shifted = "." + row
        out.append("".join("#" if a == "#" or b == "#" else "." for a, b in zip(wide, shifted)))
    return out


def bdf(font):
    height = font.ascent + font.descent
    out = []
    max_width = max(len(rows[0]) for rows in font.glyphs.values())
    out.append("STARTFONT 2.1")
    out.append("COMMENT Drawn for Fendash; generated from the text grids by make_bdf.py.")
    out.append(f"FONT {font.name}")
    out.append(f"SIZE {height} 96 96")
    out.append(f"FONTBOUNDINGBOX {max_width} {height} 0 {-font.descent}")
    props = [
        f"FONT_ASCENT {font.ascent}",
        f"FONT_DESCENT {font.descent}",
        f'SPACING "{"C" if font.fixed else "P"}"',
    ]
    if font.default is not None:
        props.append(f"DEFAULT_CHAR {font.default}")
    out.append(f"STARTPROPERTIES {len(props)}")
    out.extend(props)
    out.append("ENDPROPERTIES")
    out.append(f"CHARS {len(font.glyphs)}")
    for code in sorted(font.glyphs):
        rows = font.glyphs[code]
        advance = len(rows[0])
        inked = [y for y, r in enumerate(rows) if "#" in r]
        cols = [x for r in rows for x, c in enumerate(r) if c == "#"]
        out.append(f"STARTCHAR U+{code:04X}")
        out.append(f"ENCODING {code}")
        out.append(f"SWIDTH {advance * 72000 // (height * 96)} 0")
        out.append(f"DWIDTH {advance} 0")
        if not inked:
            out.append("BBX 0 0 0 0")
            out.append("BITMAP")
        else:
            top, bottom = inked[0], inked[-1]
            left, right = min(cols), max(cols)
            width = right - left + 1
            out.append(f"BBX {width} {bottom - top + 1} {left} {font.ascent - 1 - bottom}")
            out.append("BITMAP")
            digits = (width + 7) // 8 * 2
            for r in rows[top:bottom + 1]:
                bits = r[left:right + 1].ljust(digits * 4, ".")
                value = int(bits.replace("#", "1").replace(".", "0"), 2)
                out.append(f"{value:0{digits}X}")
        out.append("ENDCHAR")
    out.append("ENDFONT")
    return "\n".join(out) + "\n"


def main(argv):
    check = argv[1:2] == ["--check"]
    args = argv[2:] if check else argv[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    text = bdf(read_source(args[0]))
    if check:
        with open(args[1], encoding="ascii") as f:
            if f.read() != text:
                sys.exit(f"{args[1]} is out of date: run make_bdf.py {args[0]} {args[1]}")
        return
    with open(args[1], "w", encoding="ascii") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
