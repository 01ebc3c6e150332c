"""Reads the DOM that Chromium rendered from fsys listing's page and checks
it against what the filebase holds (fsys export) and the area file's names
and download paths: the title, every area's section and every file's row,
and every link: to an anchor of the page that exists, or to the file's
download under --link-base. Exits 1, saying what differs, when the page is
not right.
  check_rendered_page.py DOM EXPORT_JSON FILE_AREAS --title TITLE [--link-base URL]"""
import argparse
import json
import sys
from urllib.parse import quote

from page_parser import PageParser


class Page(PageParser):
    def __init__(self):
        super().__init__()
        self.title = None
        self.links = []           # href of each table-of-contents link
        self.sections = {}        # id -> {"heading": str, "rows": [{class: text}]}
        self._section = None
        self._text = None         # (kind, buffer) while inside a collected element
        self._row = None
        self._cell_class = None

    def start(self, tag, a):
        if tag == "title":
            self._text = ["title", ""]
        if tag == "a" and a.get("href", "").startswith("#"):
            self.links.append(a["href"][1:])
        if tag == "section":
            self._section = {"heading": "", "rows": []}
            self.sections[a.get("id", "")] = self._section
        if tag == "h2" and self._section is not None:
            self._text = ["h2", ""]
        if tag == "tr" and self._section is not None:
            self._row = {"id": a["id"]} if "id" in a else {}
        if tag == "a" and self._row is not None and "href" in a:
            self._row["href"] = a["href"]
        if tag == "td" and self._row is not None:
            self._cell_class = a.get("class", "") + ":" + a.get("data-label", "")
            self._text = ["td", ""]
            if "title" in a:
                self._row["title:" + a.get("data-label", "")] = a["title"]

    def handle_endtag(self, tag):
        if tag == "title" and self._text:
            self.title = self._text[1]
            self._text = None
        if tag == "h2" and self._text and self._section is not None:
            self._section["heading"] = self._text[1]
            self._text = None
        if tag == "td" and self._text and self._row is not None:
            self._row[self._cell_class] = self._text[1]
            self._text = None
        if tag == "tr" and self._row is not None:
            if len(self._row) > ("id" in self._row):
                self._section["rows"].append(self._row)
            self._row = None
        if tag == "section":
            self._section = None

    def handle_data(self, data):
        if self._text is not None:
            self._text[1] += data


def shown_description(text):
    """The description as the page shows it: without the blank that the
    import puts at the start of each line it breaks, nor line feeds at its end."""
    return text.replace("\n ", "\n").rstrip("\n")


def human_size(size):
    """Bytes as the page shows them: binary units with one decimal."""
    if size < 1024:
        return f"{size} B"
    value = size / 1024
    for unit in ["KiB", "MiB", "GiB", "TiB", "PiB"]:
        if value < 1023.95:
            return f"{value:.1f} {unit}"
        value /= 1024
    return f"{value:.1f} EiB"


def areas_of(path):
    """The NAME and DLPATH of each AREABEGIN block by area number, its place
    in the file (1, 2, ...)."""
    areas = []
    with open(path, "rb") as f:
        for raw in f.read().replace(b"\r", b"").split(b"\n"):
            words = raw.decode("cp437").split()
            if words[:1] == ["AREABEGIN"]:
                areas.append({"number": len(areas) + 1, "name": "", "path": ""})
            elif len(words) > 1 and areas and words[0] in ("NAME", "DLPATH"):
                areas[-1][{"NAME": "name", "DLPATH": "path"}[words[0]]] = words[1]
    return {a["number"]: a for a in areas}


def download_link(base, path, name):
    """The link a name must have: the base, the download path's segments
    and the name, each percent-encoded from the stored (CP437) bytes."""
    segments = [s for s in path.replace("\\", "/").split("/") if s not in ("", ".")]
    if segments and len(segments[0]) == 2 and segments[0][1] == ":":
        segments = segments[1:]
    link = base
    for segment in segments + [name]:
        link += ("" if link.endswith("/") else "/") + quote(segment.encode("cp437"), safe="-._~")
    return link


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dom")
    parser.add_argument("export")
    parser.add_argument("areas")
    parser.add_argument("--title", required=True)
    parser.add_argument("--link-base")
    args = parser.parse_args()
    with open(args.dom, encoding="utf-8") as f:
        page = Page()
        page.feed(f.read())
    with open(args.export, encoding="utf-8") as f:
        export = json.load(f)
    areas = areas_of(args.areas)
    problems = []

    if page.title != args.title:
        problems.append(f"title is {page.title!r}: a script changed it, or the page is wrong")
    if page.scripts:
        problems.append(f"the page holds {page.scripts} script element(s)")
    if "injected" in page.ids:
        problems.append("a script from a description ran: it added #injected")

    for number, name in ((n, a["name"]) for n, a in areas.items()):
        section = page.sections.get(f"area-{number}")
        if section is None:
            problems.append(f"area {number} {name} has no section")
            continue
        if section["heading"] != f"Area {number} \u00b7 {name}":
            problems.append(f"area {number}: heading {section['heading']!r}")
        if f"area-{number}" not in page.links:
            problems.append(f"area {number} is not in the table of contents")
    for link in page.links:
        if link not in page.sections:
            problems.append(f"the contents link to #{link}, which is no section")
    # Every link leads to an anchor of the page or to a file's download.
    downloads = set()
    if args.link_base:
        downloads = {download_link(args.link_base, areas[f["area"]]["path"], f["name"])
                     for f in export["files"] if f["area"] in areas and areas[f["area"]]["path"]}
    for href in page.hrefs:
        if href.startswith("#"):
            if href[1:] not in page.ids:
                problems.append(f"a link to {href}, which is no anchor of the page")
        elif href not in downloads:
            problems.append(f"a link to {href}, which is no file's download")

    rows_by_area = {k: list(v["rows"]) for k, v in page.sections.items()}
    for f in export["files"]:
        rows = rows_by_area.get(f"area-{f['area']}", [])
        expected = {
            "id": f"f{f['id']}",
            "name:": f["name"],
            "n:Size": human_size(f["size"]),
            "title:Size": f"{f['size']} byte" + ("" if f["size"] == 1 else "s"),
            "d:Date": f["date"],
            "n:Downloads": str(f["downloads"]),
            "desc:": shown_description(f["description"] or ""),
        }
        if args.link_base and areas.get(f["area"], {}).get("path"):
            expected["href"] = download_link(args.link_base, areas[f["area"]]["path"], f["name"])
        if expected in rows:
            rows.remove(expected)
        else:
            problems.append(f"area {f['area']}: no row shows {expected}; rows are {rows}")
    for section, rows in rows_by_area.items():
        for row in rows:
            problems.append(f"{section}: a row the filebase does not hold: {row}")

    descriptions = [r.get("desc:", "") for s in page.sections.values() for r in s["rows"]]
    for text in ["<script>document.title='INJECTED';",
                 "Tom & Jerry &amp; \"double\" and 'single' quotes",
                 "\u2554\u2550\u2550\u2557 box \u2551\u2502 drawing \u255a\u2550\u2550\u255d caf\u00e9"]:
        if not any(text in d.replace("\n", "") for d in descriptions):
            problems.append(f"no description shows {text!r} as text")
    if not any(r.get("name:") == "\u2554\u2550\u2557.ZIP" for s in page.sections.values()
               for r in s["rows"]):
        problems.append("the CP437 name \u2554\u2550\u2557.ZIP is not shown")

    for p in problems:
        print("check_rendered_page:", p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
