"""What every check of a listing page reads from it, whatever else it
looks for: the ids that a link's anchor may name, the links themselves,
and the script elements (a page of fsys listing holds none, so any one
came from a description)."""
from html.parser import HTMLParser


class PageParser(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.ids = set()
        self.scripts = 0
        self.hrefs = []           # href of every link

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if "id" in a:
            self.ids.add(a["id"])
        if tag == "script":
            self.scripts += 1
        if tag in ("a", "link") and "href" in a:
            self.hrefs.append(a["href"])
        self.start(tag, a)

    def start(self, tag, a):
        """What a checker reads more of a start tag, `a` its attributes."""
