"""Reads the Atom feeds of a site that fsys listing --format html --out DIR
wrote, as a feed reader does (Debian's python3-feedparser), and checks them
against what the filebase holds (fsys export --format json):

- new.xml and every area-N.xml parse without complaint (no bozo flag);
- each holds the files of the last DAYS days of the board or its area,
  newest first, at most LIMIT of them, and each entry's link leads to its
  file's row on the area page that shows it (absolute under --site-url
  when given);
- each entry's content is its description as text: markup in it stays
  text, no control character reaches the feed;
- every page of the site links the board's feed, an area's pages their own;
- with --ids FILE the ids of all entries are written there (one "link id"
  a line, sorted) so that two runs can be compared.
Exits 1, saying what is wrong."""
import argparse
import datetime
import json
import os
import re
import sys

import feedparser

from page_parser import PageParser


def date_of(text):
    return datetime.date.fromisoformat(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("export")
    parser.add_argument("--days", type=int, default=30)
    parser.add_argument("--limit", type=int, default=100)
    parser.add_argument("--site-url")
    parser.add_argument("--ids")
    parser.add_argument("--expect-content", action="append", default=[],
                        help="NAME=TEXT: the entry of the file NAME has exactly TEXT as content")
    args = parser.parse_args()
    with open(args.export, encoding="utf-8") as f:
        files = json.load(f)["files"]
    today = datetime.date.today()
    problems = []
    ids = []
    names = sorted(os.listdir(args.site))

    feeds = {"new.xml": [f for f in files]}
    for f in files:
        feeds.setdefault(f"area-{f['area']}.xml", []).append(f)
    for name in names:
        if name.endswith(".xml") and name not in feeds:
            feeds[name] = []
    for feed_name, members in sorted(feeds.items()):
        path = os.path.join(args.site, feed_name)
        if not os.path.exists(path):
            problems.append(f"{feed_name} is missing")
            continue
        d = feedparser.parse(path)
        if d.bozo:
            problems.append(f"{feed_name}: the parser complains: {d.bozo_exception}")
            continue
        if d.version != "atom10":
            problems.append(f"{feed_name} is {d.version}, not Atom 1.0")
        new = [f for f in members if f.get("date")
               and 0 <= (today - date_of(f["date"])).days <= args.days]
        want = min(len(new), args.limit)
        if len(d.entries) != want:
            problems.append(f"{feed_name} has {len(d.entries)} entries, not {want}")
        by_id = {f"f{f['id']}": f for f in new}
        last = None
        for e in d.entries:
            link = e.link
            if args.site_url:
                if not link.startswith(args.site_url):
                    problems.append(f"{feed_name}: {link} is not under {args.site_url}")
                    continue
                link = link[len(args.site_url):]
            page, _, anchor = link.partition("#")
            f = by_id.get(anchor)
            if f is None:
                problems.append(f"{feed_name}: {e.link} names no new file")
                continue
            if not re.fullmatch(rf"area-{f['area']}(-[0-9]+)?\.html", page) or page not in names:
                problems.append(f"{feed_name}: {e.link} is not a page of area {f['area']}")
            else:
                p = PageParser()
                with open(os.path.join(args.site, page), encoding="utf-8") as h:
                    p.feed(h.read())
                if anchor not in p.ids:
                    problems.append(f"{feed_name}: {page} has no row {anchor}")
            when = e.updated_parsed
            if last is not None and when > last:
                problems.append(f"{feed_name}: {f['name']} is newer than the entry before it")
            last = when
            if not e.title.startswith(f["name"] + " \u00b7 Area " + str(f["area"])):
                problems.append(f"{feed_name}: entry title {e.title!r} does not name {f['name']}")
            content = e.content[0].value if "content" in e else ""
            if any(ord(c) < 32 and c != "\n" for c in content):
                problems.append(f"{feed_name}: {f['name']}'s content holds a control character")
            ids.append(f"{e.link} {e.id}")
        for expected in args.expect_content:
            name, _, text = expected.partition("=")
            for e in d.entries:
                if e.title.startswith(name + " \u00b7"):
                    got = e.content[0].value if "content" in e else ""
                    if got != text:
                        problems.append(f"{feed_name}: {name}'s content is {got!r}, not {text!r}")
        ids_seen = [e.id for e in d.entries]
        if len(set(ids_seen)) != len(ids_seen):
            problems.append(f"{feed_name}: two entries share an id")

    for name in names:
        if not name.endswith(".html"):
            continue
        p = PageParser()
        with open(os.path.join(args.site, name), encoding="utf-8") as h:
            p.feed(h.read())
        if "new.xml" not in p.hrefs:
            problems.append(f"{name} does not link the board's feed")
        m = re.fullmatch(r"area-(-?[0-9]+)(-[0-9]+)?\.html", name)
        if m and f"area-{m.group(1)}.xml" not in p.hrefs:
            problems.append(f"{name} does not link its area's feed")

    if args.ids:
        with open(args.ids, "w", encoding="utf-8") as h:
            h.write("\n".join(sorted(set(ids))) + "\n")
    for p in problems[:50]:
        print("check_feed:", p, file=sys.stderr)
    if problems:
        return 1
    print(f"check_feed: {len(feeds)} feeds, {len(ids)} entries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
