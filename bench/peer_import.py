#!/usr/bin/env python3
"""The peer: an import of a board's listings as a sysop would write it,
with Python's own sqlite3 and nothing else, for bench/compare.

    peer_import.py TABLES_SQL INDEXES_SQL STAMP_SQL CACHE_SIZE     (run in the board)

It reads tarvick.prm and File_Areas, and for each area lists the download
directory once into a dict of case-folded names, reads the FILES.BBS,
stores a record and an index entry per listed file it finds, then reads
every listing again for the descriptions. One transaction, the filebase's
journal mode, page cache (CACHE_SIZE, as PRAGMA cache_size takes it) and
synced commit; the tables come from TABLES_SQL, the
indexes (made after the rows are in) from INDEXES_SQL.

It stores the rows tarvick stores, but for the dates: Python's stat has no
birth time on Linux, so its dates are those of the last write.
"""
import os
import sqlite3
import sys
import time

UPLOADER = b"System-Upload"
LINE_CAPACITY = 4095
MAX_NAME = 35
MAX_DESCRIPTION_FIELD = 3999
MAX_DESCRIPTION = 1023
MAX_SEARCH_PATH = 99


def read_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    data = data.split(b"\x1a", 1)[0].replace(b"\r", b"")
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [line.split(b"\0", 1)[0][: LINE_CAPACITY - 1] for line in lines]


def read_settings(path):
    settings = {}
    for line in read_lines(path):
        words = line.split()
        if len(words) >= 2 and not line.startswith(b";"):
            settings[words[0].decode("latin-1")] = words[1]
    return settings


def read_areas(path):
    areas, current, inside = [], {}, False
    for line in read_lines(path):
        words = line.split()
        if not words or line.startswith(b";"):
            continue
        if words[0] == b"AREABEGIN":
            inside = True
        elif words[0] == b"AREAEND" and inside:
            areas.append(dict(current))
            inside = False
        elif words[0] == b"DLPATH" and len(words) > 1:
            current["path"] = words[1]
        elif words[0] == b"NAME" and len(words) > 1:
            current["name"] = words[1]
    return areas


def number(text):
    text = text.strip()
    digits = b""
    for c in text:
        if 48 <= c <= 57:
            digits += bytes([c])
        else:
            break
    return int(digits) if digits else 0


def field(line, start, length=0):
    if start == 0 or start > len(line):
        return b""
    value = line[start - 1:]
    return value[:length] if length else value


def reflow(text):
    out, feeds = b"", 0
    for word in text.split(b" "):
        if not word:
            continue
        if not out:
            out = word[:MAX_DESCRIPTION]
            continue
        length = len(out) + 1 + len(word)
        due = 0
        while feeds + due < 7 and length + due >= 60 * (feeds + due + 1):
            due += 1
        if length + due > MAX_DESCRIPTION:
            break
        out += b" " + word + b"\n" * due
        feeds += due
    return out


def dos_words(seconds):
    t = time.localtime(seconds)
    if t.tm_year < 1980:
        return (1 << 5) | 1 | (80 << 9), 0
    if t.tm_year > 2107:
        return ((2107 - 1900) & 0x7F) << 9 | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29
    date = (((t.tm_year - 1900) & 0x7F) << 9) | (t.tm_mon << 5) | t.tm_mday
    return date, (t.tm_hour << 11) | (t.tm_min << 5) | (min(t.tm_sec, 59) // 2)


def list_directory(directory):
    """The directory's files by lower-case name, the first spelling in byte order."""
    files = {}
    try:
        entries = sorted(os.scandir(directory), key=lambda e: e.name.encode("utf-8", "surrogateescape"))
    except OSError:
        return files
    for entry in entries:
        if entry.name.startswith("."):
            continue
        key = entry.name.encode("utf-8", "surrogateescape").lower()
        if key not in files and entry.is_file():
            files[key] = entry
    return files


def run_script(db, script):
    # One statement at a time: executescript would commit first.
    for statement in script.split(";"):
        if statement.strip():
            db.execute(statement)


def main():
    tables, indexes, stamp = (open(p).read() for p in sys.argv[1:4])
    cache_size = int(sys.argv[4])
    prm = read_settings("tarvick.prm")
    name_start, name_length = number(prm.get("FILENAMESTART", b"0")), number(prm.get("FILENAMELEN", b"0"))
    count_start, count_length = number(prm.get("DLCOUNTERSTART", b"0")), number(prm.get("DLCOUNTERLEN", b"0"))
    description_start = number(prm.get("FDESCSTART", b"0"))
    areas = read_areas("File_Areas")

    db = sqlite3.connect("filebase.db", isolation_level=None)
    db.execute("PRAGMA journal_mode = WAL")
    db.execute("PRAGMA synchronous = FULL")
    db.execute("PRAGMA cache_size = %d" % cache_size)
    db.execute("BEGIN")
    run_script(db, tables)
    listings = []
    for path_index, area in enumerate(areas):
        path = area.get("path", b"")
        db.execute("INSERT INTO paths VALUES (?, ?)", (path_index, path))
        directory = path.replace(b"\\", b"/").decode("utf-8", "surrogateescape")
        files = list_directory(directory) if path else {}
        listing = files.get(b"files.bbs")
        listings.append(listing.path if listing else None)
        if listing is None:
            continue
        prefix = len(path) + (0 if path.endswith(b"\\") else 1)
        for line in read_lines(listing.path):
            name = field(line, name_start, name_length).rstrip(b" ")
            if len(name) > MAX_NAME or not name or name.startswith(b".") or b"/" in name or b"\\" in name:
                continue
            if prefix + len(name) > MAX_SEARCH_PATH:
                continue
            entry = files.get(name.lower())
            if entry is None:
                continue
            downloads = number(field(line, count_start + 1, count_length - 1)) if count_start else 0
            info = entry.stat()
            date, clock = dos_words(info.st_mtime)
            row = db.execute(
                "INSERT INTO files (name, area, path_index, uploader, date_word, time_word, size,"
                " downloads, downloadable, listed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 1)",
                (name, path_index + 1, path_index, UPLOADER, date, clock, min(info.st_size, 0xFFFFFFFF),
                 downloads)).lastrowid
            db.execute("INSERT INTO index_entries (name, area, date_word, time_word, file_id)"
                       " VALUES (?, ?, ?, ?, ?)", (name, path_index + 1, date, clock, row))
    run_script(db, indexes)
    for number_of_area, listing in enumerate(listings, start=1):
        if listing is None:
            continue
        latest = {}
        for name, row in db.execute("SELECT name, id FROM files WHERE area = ? ORDER BY id", (number_of_area,)):
            latest[bytes(name)] = row
        for line in read_lines(listing):
            name = field(line, name_start, name_length).rstrip(b" ")
            row = latest.get(name)
            if row is None:
                continue
            text = reflow(field(line, description_start)[:MAX_DESCRIPTION_FIELD])
            db.execute("INSERT INTO descriptions VALUES (?, ?) ON CONFLICT (file_id)"
                       " DO UPDATE SET description = excluded.description", (row, text))
    run_script(db, stamp)
    db.execute("COMMIT")
    db.close()


if __name__ == "__main__":
    main()
