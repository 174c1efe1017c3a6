#!/usr/bin/env python3
"""Makes the embedded fonts in resources/ once; not a build step.

    apt-get install python3-fonttools python3-brotli
    npm pack @fontsource/monaspace-krypton      (in a temporary folder, then unpack it)
    apt-get download fonts-cherrybomb && dpkg-deb -x fonts-cherrybomb_*.deb cherrybomb
    /usr/bin/python3 tools/fonts/make_fonts.py --monaspace <unpacked>/package \
        --title <cherrybomb>/usr/share/fonts/opentype/cherrybomb/CherryBomb-Regular.otf \
        --title-copyright <cherrybomb>/usr/share/doc/fonts-cherrybomb/copyright --out resources

Monaspace Krypton: the WOFF2 files are only unpacked. The sfnt tables stay byte for byte as
published, so the files keep their reserved name (changing the outline format would make them a
Modified Version, which the licence forbids to carry the name "Monaspace").

Title face: Cherry Bomb has no reserved name, so its Modified Version here is cut down to Latin,
turned into TrueType outlines (JUCE's non-FreeType back ends prefer them) and renamed "PaintCans".
"""

import argparse
import pathlib

from fontTools import subset
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable, woff2

MONASPACE_FACES = {
    "Regular": "monaspace-krypton-latin-400-normal.woff2",
    "Bold": "monaspace-krypton-latin-700-normal.woff2",
    "Italic": "monaspace-krypton-latin-400-italic.woff2",
}

TITLE_FAMILY = "PaintCans"
# Basic Latin, Latin-1, general punctuation, the euro sign.
TITLE_UNICODES = "U+0020-007E,U+00A0-00FF,U+2010-2027,U+2030-203A,U+20AC"


def unpack_monaspace(package: pathlib.Path, out: pathlib.Path) -> None:
    for style, name in MONASPACE_FACES.items():
        target = out / f"MonaspaceKryptonFrozen{style}.ttf"
        woff2.decompress(str(package / "files" / name), str(target))
        print(f"{target.name}: {family_of(target)}")
    licence = (package / "LICENSE").read_text()
    (out / "MonaspaceKrypton-OFL.txt").write_text(licence)


def cubic_to_quadratic(font: TTFont) -> None:
    glyph_order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyf = newTable("glyf")
    glyf.glyphOrder = glyph_order
    glyf.glyphs = {}
    for name in glyph_order:
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(pen, max_err=1.0, reverse_direction=True))
        glyf.glyphs[name] = pen.glyph()
    font["loca"] = newTable("loca")
    font["glyf"] = glyf
    del font["CFF "]
    glyf.compile(font)

    hmtx = font["hmtx"]
    for name, glyph in glyf.glyphs.items():
        if hasattr(glyph, "xMin"):
            hmtx[name] = (hmtx[name][0], glyph.xMin)

    maxp = newTable("maxp")
    maxp.tableVersion = 0x00010000
    maxp.maxZones = 1
    for field in ("maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
        setattr(maxp, field, 0)
    font["maxp"] = maxp

    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = glyph_order
    font["head"].glyphDataFormat = 0
    font.sfntVersion = "\000\001\000\000"


def rename_family(font: TTFont, family: str) -> None:
    names = font["name"]
    postscript = family.replace(" ", "")
    for record in list(names.names):
        if record.nameID in (16, 17):
            names.removeNames(nameID=record.nameID)
    for platform, encoding, language in ((3, 1, 0x409), (1, 0, 0)):
        names.setName(family, 1, platform, encoding, language)
        names.setName("Regular", 2, platform, encoding, language)
        names.setName(f"{family} Regular", 3, platform, encoding, language)
        names.setName(f"{family} Regular", 4, platform, encoding, language)
        names.setName(f"{postscript}-Regular", 6, platform, encoding, language)
    # The trademark and vendor entries belong to the original only.
    for name_id in (7, 8, 9, 11, 12):
        names.removeNames(nameID=name_id)


def ofl_text_from_debian_copyright(copyright_file: pathlib.Path) -> str:
    """The OFL body of a Debian copyright file's "License: OFL-1.1" paragraph, unindented."""
    body, inside = [], False
    for line in copyright_file.read_text().splitlines():
        if line.startswith("License: OFL-1.1"):
            inside = True
            continue
        if inside:
            if not line.startswith(" "):
                break
            body.append("" if line.strip() == "." else line[1:])
    return "\n".join(body).strip() + "\n"


def make_title_font(source: pathlib.Path, out: pathlib.Path, copyright_file: pathlib.Path) -> None:
    font = TTFont(str(source))
    notice = font["name"].getDebugName(0)
    options = subset.Options()
    options.legacy_kern = True
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=subset.parse_unicodes(TITLE_UNICODES))
    subsetter.subset(font)
    if "FFTM" in font:
        del font["FFTM"]
    cubic_to_quadratic(font)
    rename_family(font, TITLE_FAMILY)
    target = out / "TitleFont.ttf"
    font.save(str(target))
    print(f"{target.name}: {family_of(target)}")
    (out / "TitleFont-OFL.txt").write_text(
        f"{notice}\n\nPaintCans is a Modified Version of Cherry Bomb under the licence below.\n\n"
        + ofl_text_from_debian_copyright(copyright_file))


def family_of(path: pathlib.Path) -> str:
    names = TTFont(str(path))["name"]
    return f"{names.getDebugName(1)} / {names.getDebugName(2)}"


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--monaspace", type=pathlib.Path, required=True,
                        help="the unpacked @fontsource/monaspace-krypton package folder")
    parser.add_argument("--title", type=pathlib.Path, required=True,
                        help="CherryBomb-Regular.otf from Debian's fonts-cherrybomb")
    parser.add_argument("--title-copyright", type=pathlib.Path, required=True,
                        help="usr/share/doc/fonts-cherrybomb/copyright from the same package")
    parser.add_argument("--out", type=pathlib.Path, required=True)
    args = parser.parse_args()
    args.out.mkdir(parents=True, exist_ok=True)
    unpack_monaspace(args.monaspace, args.out)
    make_title_font(args.title, args.out, args.title_copyright)


if __name__ == "__main__":
    main()
