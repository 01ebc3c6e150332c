"""Reads the site that fsys listing --format html --out DIR wrote and checks
it against what the filebase holds (fsys export --format json):

- every link of every page leads to a page of the site, or to an anchor
  that exists on it (links to other sites, as --link-base makes them, and
  the empty icon are left alone);
- every file of the filebase is on exactly one page of its area, with its
  name, and each area has as many pages as its files need;
- no page is larger than --max-bytes, and no page holds a script.

With --rendered DIR the pages are read from DIR instead (the DOM that a
browser rendered from each page, under the page's name), so that the links
and anchors are those the browser built. Exits 1, saying what is wrong."""
import argparse
import json
import os
import re
import sys

from page_parser import PageParser

PAGE = re.compile(r"(index|new)(-[0-9]+)?\.html|area-(-?[0-9]+)(-([0-9]+))?\.html|area--?[0-9]+\.sha256sums\.txt"
                  r"|style\.css|new\.xml|area--?[0-9]+\.xml")
MARK = ".fsys-site"
MARK_LINE = "fsys site: the pages fsys wrote here"


class Page(PageParser):
    def __init__(self):
        super().__init__()
        self.title = ""
        self.rows = []            # (row id, name shown) of each file row
        self._row = None
        self._name = None
        self._in_title = False

    def start(self, tag, a):
        if tag == "title":
            self._in_title = True
        if tag == "tr" and a.get("id", "").startswith("f"):
            self._row = a["id"]
        if tag == "td" and a.get("class") == "name" and self._row is not None:
            self._name = ""

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False
        if tag == "td" and self._name is not None:
            self.rows.append((self._row, self._name))
            self._name = None
            self._row = None

    def handle_data(self, data):
        if self._in_title:
            self.title += data
        if self._name is not None:
            self._name += data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("export")
    parser.add_argument("--page-size", type=int, default=500)
    parser.add_argument("--max-bytes", type=int, default=1 << 20)
    parser.add_argument("--rendered")
    parser.add_argument("--expect-pages", type=int, help="the number of area pages the site must have")
    args = parser.parse_args()

    with open(args.export, encoding="utf-8") as f:
        export = json.load(f)
    problems = []
    names = sorted(os.listdir(args.site))
    # The mark names the pages fsys wrote, and nothing else.
    if MARK in names:
        names.remove(MARK)
        with open(os.path.join(args.site, MARK), encoding="utf-8") as f:
            mark = f.read().split("\n")
        if mark[0] != MARK_LINE or sorted(n for n in mark[1:] if n) != names:
            problems.append(f"{MARK} does not name the site's pages")
    else:
        problems.append(f"the site has no {MARK}")
    for name in names:
        if not PAGE.fullmatch(name):
            problems.append(f"{name} is no page of a site")
        size = os.path.getsize(os.path.join(args.site, name))
        if size > args.max_bytes:
            problems.append(f"{name} has {size} bytes, more than {args.max_bytes}")

    pages = {}
    for name in names:
        if not name.endswith(".html"):
            continue
        path = os.path.join(args.rendered or args.site, name)
        with open(path, encoding="utf-8") as f:
            page = Page()
            page.feed(f.read())
        pages[name] = page
        if page.scripts:
            problems.append(f"{name} holds {page.scripts} script element(s)")
        if "injected" in page.ids or "INJECTED" in page.title:
            problems.append(f"{name}: a script from a description ran")

    for name, page in pages.items():
        for href in page.hrefs:
            if href.startswith(("http://", "https://")) or href == "data:,":
                continue
            target, _, anchor = href.partition("#")
            if target not in names:
                problems.append(f"{name} links to {href}, which is no page")
            elif anchor and anchor not in pages[target].ids:
                problems.append(f"{name} links to {href}, which has no such anchor")

    # Where each file is shown: the area pages' rows, by record id.
    shown = {}
    area_pages = {}
    for name, page in pages.items():
        m = PAGE.fullmatch(name)
        if not m or m.group(3) is None:
            continue
        area = int(m.group(3))
        area_pages[area] = area_pages.get(area, 0) + 1
        for row, text in page.rows:
            shown.setdefault(row, []).append((area, name, text))
    files_per_area = {}
    for f in export["files"]:
        files_per_area[f["area"]] = files_per_area.get(f["area"], 0) + 1
        places = shown.pop(f"f{f['id']}", [])
        if len(places) != 1:
            problems.append(f"file {f['id']} {f['name']!r} is on {len(places)} pages: {places}")
        elif places[0][0] != f["area"] or places[0][2] != f["name"]:
            problems.append(f"file {f['id']} {f['name']!r} of area {f['area']} is shown as {places[0]}")
    for row, places in shown.items():
        problems.append(f"a row {row} the filebase does not hold: {places}")
    for area, count in files_per_area.items():
        need = max(1, -(-count // args.page_size))
        if area_pages.get(area, 0) != need:
            problems.append(f"area {area} has {area_pages.get(area, 0)} pages for {count} files, not {need}")
    total = sum(area_pages.values())
    if args.expect_pages is not None and total != args.expect_pages:
        problems.append(f"{total} area pages, not {args.expect_pages}")

    for p in problems[:50]:
        print("check_site:", p, file=sys.stderr)
    if problems:
        return 1
    print(f"check_site: {len(pages)} pages, {total} of areas, {len(export['files'])} files, "
          f"largest {max(os.path.getsize(os.path.join(args.site, n)) for n in names)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
