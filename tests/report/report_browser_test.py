#!/usr/bin/env python3
"""The report page in a real browser: Debian's chromium, headless, driven by
chromium-driver through Selenium. The demo's report is made by the real
relvanta-extract; what the page draws is checked against the joins of the
import file the same run wrote.

Usage: report_browser_test.py RELVANTA_EXTRACT CREATE_DEMO_SCRIPT DRIVER_WRAPPER
"""

import collections
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

import headless_chromium
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

EXTRACT = None
CREATE_DEMO = None
DRIVER_WRAPPER = None  # preloaded, it makes the driver one without SQLColumns
HOSTILE = "</script><img src=x onerror=alert(1)>"
HOSTILE_RELATION = '<b>"&amp;\\N'
LONG_NAME = "long_" + "x" * 70000  # bytes of a type name, which the import file takes
HUB = 200  # children more of table_ticket
FAR = 60  # tables beyond them
WAIT = 30  # seconds, for a page to be drawn


def start_browser(profile):
    if not headless_chromium.chromium_path():
        raise unittest.SkipTest("chromium is not installed (./dev setup installs it)")
    return headless_chromium.start(profile, {"goog:loggingPrefs": {"performance": "ALL", "browser": "ALL"}})


class ImportFile:
    """The statements of an import file, as written: relations (name, child,
    parent, join), the joins they state (the same child, parent and join are
    one join, named by every relation that states it) and the primary keys."""

    def __init__(self, path):
        with open(path, "rb") as f:
            text = f.read().decode("utf-8")
        self.relations, self.keys = [], []
        for statement in text.split("\r\n\r\n"):
            lines = statement.split("\r\n")
            if lines[0].startswith("CREATE REL "):
                self.relations.append((lines[0][len("CREATE REL "):], lines[1][len("CHI "):],
                                       lines[2][len("PAR "):], "\n".join(lines[3:])))
            elif lines[0].startswith("CREATE PK "):
                self.keys.append(lines[0][len("CREATE PK "):])
        self.joins = collections.OrderedDict()
        for name, child, parent, join in self.relations:
            self.joins.setdefault((child, parent, join), []).append(name)
        self.tables = {t for child, parent, _ in self.joins for t in (child, parent)}

    def named(self, last_part):
        matches = [t for t in self.tables if t.endswith("." + last_part)]
        assert len(matches) == 1, matches
        return matches[0]

    def distances(self, table):
        distance, frontier = {table: 0}, [table]
        while frontier:
            following = []
            for child, parent, _ in self.joins:
                for here, there in ((child, parent), (parent, child)):
                    if here in frontier and there not in distance:
                        distance[there] = distance[here] + 1
                        following.append(there)
            frontier = following
        return distance

    def graph(self, table, depth):
        """The tables within `depth` joins of `table`, and the joins the
        graph draws: from a table at distance k to one at k + 1 (k < depth),
        and the table's self-joins; as a count of PARENT->CHILD titles."""
        distance = {t: d for t, d in self.distances(table).items() if d <= depth}
        edges = collections.Counter()
        for child, parent, _ in self.joins:
            ends = {distance.get(child), distance.get(parent)}
            if (child == parent == table) or (None not in ends and len(ends) == 2 and
                                              abs(distance[child] - distance[parent]) == 1):
                edges["%s->%s" % (parent, child)] += 1
        return set(distance), edges


class Report:
    """A run of relvanta-extract --report on the demo database, changed by
    `prepare`; with `previous`, the demo's own file is the previous file;
    `env`, what the run's environment adds."""

    def __init__(self, folder, prepare=None, previous=False, env=None):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["bash", CREATE_DEMO, folder], check=True)
        self.output = os.path.join(folder, "clfy2qvr.txt")
        self.page = os.path.join(folder, "report.html")
        self.database = os.path.join(folder, "relvanta-demo.db")
        self.env = env or {}
        if previous:
            self.extract()
        if prepare:
            with sqlite3.connect(self.database) as db:
                prepare(db)
        self.extract()
        self.file = ImportFile(self.output)

    def columns(self, table):
        """The database's own columns of a table of the file, as PRAGMA
        table_info gives them: (name, declared type, nullable); None when
        the table list (the demo's sysobjects, as the table list reads it
        for MS SQL) does not list it (a link table may be listed as
        table_mtm_...)."""
        last = table.split(".")[-1]
        with sqlite3.connect(self.database) as db:
            listed = {name for name, in db.execute("SELECT name FROM sysobjects WHERE xtype = 'U' AND name LIKE"
                                                   " 'table_%' AND name NOT LIKE 'table_x_%_qvr'")}
            for name in (last, "table_" + last):
                if name in listed:
                    return [(n, t, "no" if notnull else "yes") for n, t, notnull in
                            db.execute("SELECT name, type, \"notnull\" FROM pragma_table_info(?)", (name,))]
        return None

    def comments(self):
        """The dictionary's comments by relation name."""
        with sqlite3.connect(self.database) as db:
            return dict(db.execute("SELECT rel_name, comments FROM adp_sch_rel_info WHERE comments <> ''"))

    def extract(self):
        env = dict(os.environ, ODBCINI=os.path.join(self.folder, "odbc.ini"), **self.env)
        run = subprocess.run([EXTRACT, "--dsn", "RelvantaDemo", "--db-type", "MS SQL", "--owner", "dbo",
                              "--alias", "Clarify", "--output", self.output, "--report", self.page, "--quiet"],
                             env=env, capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            raise AssertionError("relvanta-extract failed (%d): %s" % (run.returncode, run.stderr))

    def url(self, fragment=""):
        return "file://" + self.page + fragment


def add_hostile_tables(db):
    db.execute("INSERT INTO adp_sch_rel_info VALUES (108, ?, 1, ?, 9001, 0, 'hostile2ticket', NULL, 0, NULL, NULL)",
               (HOSTILE_RELATION, HOSTILE))
    db.execute('CREATE TABLE "table_%s" (objid INTEGER)' % HOSTILE.replace('"', '""'))
    db.execute("INSERT INTO adp_sch_rel_info VALUES (108, 'ticket2long', 1, ?, 9002, 0, 'long2ticket', NULL, 0,"
               " NULL, NULL)", (LONG_NAME,))


def add_hub(db):
    """table_ticket with HUB children more, each of them the parent of three
    of FAR tables: beyond the hub, joins that cross one another."""
    db.executemany("INSERT INTO adp_tbl_name_map VALUES (?, 'hub', ?)", [(5000 + i, "hub_%d" % i) for i in range(HUB)])
    rows = [(108, "ticket2hub_%d" % i, "hub_%d" % i, "hub_%d2ticket" % i) for i in range(HUB)]
    rows += [(5000 + i, "hub_%d2far_%d" % (i, k), "far_%d" % k, "far_%d2hub_%d" % (k, i))
             for i in range(HUB) for k in {i * 7 % FAR, (i * 13 + 5) % FAR, (i * 3 + 11) % FAR}]
    db.executemany("INSERT INTO adp_sch_rel_info VALUES (?, ?, 1, ?, 9100, 0, ?, NULL, 0, NULL, NULL)", rows)


# Records each text #found shows with the page's state at that moment.
WATCH_FOUND = """
window.foundStates = [];
new MutationObserver(() => window.foundStates.push([document.getElementById("found").textContent,
  document.documentElement.dataset.state, document.getElementById("canvas").textContent]))
  .observe(document.getElementById("found"), {childList: true, characterData: true, subtree: true});
"""

# Each edge label's text boxes, and each self-loop's path box, in the page's pixels.
LABEL_BOXES = """
const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
return [...document.querySelectorAll("#graph g.edge")].map((edge) => {
  const [parent, child] = edge.querySelector("title").textContent.split("->");
  return [parent === child, [...edge.querySelectorAll("text")].map(box), [...edge.querySelectorAll("path")].map(box)];
});
"""


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class ReportPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="relvanta-report-test.")
        cls.demo = Report(os.path.join(cls.folder, "demo"))
        cls.hostile = Report(os.path.join(cls.folder, "hostile"), add_hostile_tables, previous=True)
        cls.hub = Report(os.path.join(cls.folder, "hub"), add_hub)
        # The wrapper is preloaded ahead of a sanitizer's runtime, when the
        # program has one.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        cls.without_columns = Report(os.path.join(cls.folder, "without-columns"),
                                     env={"LD_PRELOAD": DRIVER_WRAPPER, "RELVANTA_COLUMNS": "absent",
                                          "ASAN_OPTIONS": asan})
        cls.browser = start_browser(os.path.join(cls.folder, "profile"))

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def open(self, url):
        self.browser.get("about:blank")
        self.browser.get_log("performance")
        self.browser.get_log("browser")
        self.browser.get(url)
        self.wait_until_drawn()

    def state(self):
        return self.browser.find_element(By.TAG_NAME, "html").get_attribute("data-state")

    def wait_until_drawn(self):
        try:
            WebDriverWait(self.browser, WAIT).until(lambda b: self.state() in ("ready", "error"))
        except TimeoutException:
            self.fail("the page was not drawn: data-state is %r" % self.state())
        self.assertEqual(self.state(), "ready",
                         self.browser.find_element(By.TAG_NAME, "html").get_attribute("data-message"))

    def wait_for_table(self, name):
        WebDriverWait(self.browser, WAIT).until(
            lambda b: b.find_element(By.ID, "table-name").text == name and self.state() == "ready")

    def script(self, source, *arguments):
        return self.browser.execute_script(source, *arguments)

    def drawn(self):
        """The graph's nodes (their titles) and edges (title and label)."""
        nodes = self.script("return [...document.querySelectorAll('#graph g.node > title')].map(t => t.textContent)")
        edges = self.script("return [...document.querySelectorAll('#graph g.edge')].map(e => [e.querySelector("
                            "'title').textContent, [...e.querySelectorAll('text')].map(t => t.textContent)])")
        return nodes, edges

    def assert_graph(self, report, table, depth):
        nodes, edges = self.drawn()
        want_nodes, want_edges = report.file.graph(table, depth)
        self.assertEqual(len(nodes), len(set(nodes)), "one g.node per table")
        self.assertEqual(set(nodes), want_nodes)
        self.assertEqual(collections.Counter(title for title, _ in edges), want_edges)

    def rows(self, heading):
        """The rows of the table under the heading that starts with `heading`."""
        return self.script("""
            const h = [...document.querySelectorAll('#details h3')].find(h => h.textContent.startsWith(arguments[0]));
            const table = h.nextElementSibling;
            return [h.textContent, table.tagName === 'TABLE' ? [...table.querySelectorAll('tbody tr')].map(
              r => [...r.cells].map(c => c.textContent)) : []];""", heading)

    def test_the_graph_is_the_tables_star_and_the_joins_outward(self):
        for last_part, depth in (("table_ticket", 1), ("table_ticket", 2), ("table_queue", 1)):
            with self.subTest(table=last_part, depth=depth):
                table = self.demo.file.named(last_part)
                self.open(self.demo.url("#table=%s&depth=%d" % (last_part, depth)))
                self.assertEqual(self.browser.find_element(By.ID, "table-name").text, table)
                self.assert_graph(self.demo, table, depth)
        # The name as the file writes it selects the same.
        ticket = self.demo.file.named("table_ticket")
        self.open(self.demo.url("#table=%s&depth=1" % ticket))
        self.assert_graph(self.demo, ticket, 1)

    def shown_table(self):
        """What the selected table's part shows: its columns (each row's
        cells, links' titles and classes, every page of them) or the note in
        their place, and its joins as child and as parent (each row's join
        and comments)."""
        while self.browser.find_elements(By.CSS_SELECTOR, "#details table.columns button.more"):
            self.browser.find_element(By.CSS_SELECTOR, "#details table.columns button.more").click()
        return self.script("""
            const details = document.getElementById('details');
            const list = details.querySelector('table.columns');
            const joins = (heading) => {
              const h = [...details.querySelectorAll('h3')].find(h => h.textContent.startsWith(heading));
              const table = h.nextElementSibling;
              return table.tagName !== 'TABLE' ? [] : [...table.querySelectorAll('tbody tr')].map(r =>
                [r.cells[0].textContent, [...r.querySelectorAll('td.comments div')].map(d => d.textContent)]);
            };
            return {
              columns: list ? [...list.querySelectorAll('tbody tr')].map(r => [[...r.cells].map(c => c.textContent),
                [...r.querySelectorAll('a')].map(a => a.title), r.className]) : null,
              note: list ? null : details.querySelector('.columns-note').textContent,
              child: joins('Joins as child'), parent: joins('Joins as parent')};""")

    def test_each_table_lists_its_columns_as_the_database_has_them(self):
        """Every table of the demo's report, against PRAGMA table_info of the
        demo's database: its columns; the primary key and the join columns
        marked, each a link to the joined table; the join rows marked where
        they name a column the table lacks; the dictionary's comments."""
        demo, file = self.demo, self.demo.file
        comments = demo.comments()
        short = lambda name: name.split(".")[-1]  # noqa: E731
        self.open(demo.url("#table=table_ticket&depth=1"))
        tables = self.script("return JSON.parse(document.getElementById('report-data').textContent).tables")
        keyed = {k.replace(".table_mtm_", ".mtm_") for k in file.keys}

        def lacks(table, column):
            """The page's mark of a column the table is listed without."""
            columns = demo.columns(table)
            missing = columns is not None and column.lower() not in {name.lower() for name, _, _ in columns}
            return " (no such column)" if missing else ""

        missing_seen = 0
        for table in tables:
            with self.subTest(table=table):
                self.script("location.hash = arguments[0]", "#table=" + table + "&depth=1")
                self.wait_for_table(table)
                shown = self.shown_table()
                columns = demo.columns(table)
                if columns is None:
                    self.assertEqual(shown["note"],
                                     "The catalogue gives no columns for this table: the table list does not list it.")
                else:
                    self.assertEqual([(cells[0], cells[1], cells[3]) for cells, _, _ in shown["columns"]], columns)
                    for cells, _, _ in shown["columns"]:
                        size = re.fullmatch(r"\w+\((\d+)\)", cells[1])
                        if size:
                            self.assertEqual(cells[2], size.group(1), cells)
                # The marks each column should have, in the order the page says them.
                marks = collections.defaultdict(list)
                if table in keyed:
                    marks["objid"].append(("primary key", []))
                wanted_rows = {"child": [], "parent": []}
                for (child, parent, join), names in file.joins.items():
                    if table not in (child, parent):
                        continue
                    focus = re.fullmatch(r"\(objid = (.*),\n(.*) = (.*)\);", join)
                    column = focus.group(1) if focus else re.fullmatch(r"\(objid = (.*)\);", join).group(1)
                    text = "%s.%s%s \u2192 %s.objid%s" % (short(child), column, lacks(child, column), short(parent),
                                                          lacks(parent, "objid"))
                    if focus:
                        text += ", %s.%s%s = %s" % (short(child), focus.group(3), lacks(child, focus.group(3)),
                                                   focus.group(2))
                    said = [comments.get(name) for name in names]
                    said = ([said[0]] if said[0] and len(set(said)) == 1
                            else ["%s: %s" % (n, c) for n, c in zip(names, said) if c])
                    wanted_rows["child" if child == table else "parent"].append([text, said])
                    missing_seen += text.count("(no such column)")
                    if child != table:
                        continue
                    linked = [] if parent == table else [parent]
                    marks[column.lower()].append(("\u2192 %s.objid" % short(parent), linked))
                    if focus:
                        marks[focus.group(3).lower()].append(
                            ("= %s for the join \u2192 %s" % (focus.group(2), short(parent)), linked))
                as_parent = sum(1 for child, parent, _ in file.joins if parent == table)
                if as_parent:
                    marks["objid"].append(("parent of %d join%s" % (as_parent, "s"[:as_parent - 1]), []))
                self.assertEqual(shown["child"], wanted_rows["child"])
                self.assertEqual(shown["parent"], wanted_rows["parent"])
                if columns is None:
                    continue
                for cells, links, classes in shown["columns"]:
                    want = marks.get(cells[0].lower(), [])
                    self.assertEqual(cells[4], "; ".join(text for text, _ in want), cells)
                    self.assertEqual(links, [t for _, ts in want for t in ts], cells)
                    self.assertEqual("key" in classes.split(), table in keyed and cells[0] == "objid", cells)
        self.assertGreater(missing_seen, 5, "the demo's joins naming columns their tables lack")
        # A join column's link opens the joined table.
        self.open(demo.url("#table=table_ticket&depth=1"))
        row = self.browser.find_element(By.XPATH, "//table[contains(@class, 'columns')]//tr[td[1] = 'ticket2account']")
        self.assertIn("join", row.get_attribute("class").split())
        row.find_element(By.TAG_NAME, "a").click()
        self.wait_for_table(file.named("table_account"))

    def test_a_report_without_the_catalogues_columns_says_why(self):
        unavailable = "The catalogue's columns could not be read for this report: The driver does not offer SQLColumns"
        with open(self.without_columns.page, "rb") as f:
            page = f.read()
        not_read = os.path.join(self.without_columns.folder, "not-read.html")
        marker = b'"catalogue":{"state":"unavailable","reason":"The driver does not offer SQLColumns"'
        self.assertIn(marker, page)
        with open(not_read, "wb") as f:
            f.write(page.replace(marker, b'"catalogue":{"state":"not read","reason":""'))
        for url, note in ((self.without_columns.url(), unavailable),
                          ("file://" + not_read, "The catalogue's columns were not read for this report: "
                                                 "the run did not ask the database for them")):
            with self.subTest(note=note):
                self.open(url)
                counts = self.browser.find_elements(By.CSS_SELECTOR, "#overview dl.counts > *")
                self.assertIn(["Columns", note], [[a.text, b.text] for a, b in zip(counts[::2], counts[1::2])])
                self.browser.find_element(By.ID, "search").send_keys("objid")
                self.assertEqual(self.browser.find_element(By.ID, "found").text,
                                 "Matching \u201cobjid\u201d: 0 tables, 0 relations")
                self.script("location.hash = '#table=table_campaign&depth=1'")
                self.wait_for_table(self.without_columns.file.named("table_campaign"))
                self.assertEqual(self.shown_table()["note"], note)
                self.assertEqual(self.browser.find_elements(By.CSS_SELECTOR, "#details .missing"), [])

    def test_one_join_is_one_row_with_its_tables_columns_and_relations(self):
        ticket = self.demo.file.named("table_ticket")
        self.open(self.demo.url("#table=table_ticket&depth=1"))
        as_child = [k for k in self.demo.file.joins if k[0] == ticket]
        as_parent = [k for k in self.demo.file.joins if k[1] == ticket and k[0] != ticket]
        heading, rows = self.rows("Joins as child")
        self.assertEqual(heading, "Joins as child: %d" % len(as_child))
        self.assertIn(["table_ticket.ticket2account \u2192 table_account.objid", "simple",
                       "account2ticket / ticket2account"], [row[:3] for row in rows])
        heading, rows = self.rows("Joins as parent")
        self.assertEqual(heading, "Joins as parent: %d" % len(as_parent))
        kinds = {row[0]: row[1] for row in rows}
        self.assertEqual(kinds["mtm_skill2_ticket25.ticket2skill_required \u2192 table_ticket.objid"],
                         "many-to-many with table_skill through mtm_skill2_ticket25")
        # A focus join names its type column; a link table listed as table_mtm_... is one table.
        child, parent, join = next(k for k in self.demo.file.joins if "\n" in k[2])
        self.open(self.demo.url("#table=%s&depth=1" % child))
        column, type_id, type_column = re.fullmatch(r"\(objid = (.*),\n(.*) = (.*)\);", join).groups()
        short = lambda name: name.split(".")[-1]  # noqa: E731
        self.assertIn([short(child) + "." + column + " \u2192 " + short(parent) + ".objid, " + short(child) + "." +
                       type_column + " = " + type_id, "focus"], [row[:2] for row in self.rows("Joins as child")[1]])
        self.open(self.demo.url("#table=table_mtm_technician13_vehicle4&depth=1"))
        self.assertEqual(self.browser.find_element(By.ID, "table-name").text,
                         self.demo.file.named("mtm_technician13_vehicle4"))
        self.assertEqual(self.browser.find_element(By.ID, "also").text,
                         "Also written as CLARIFY.dbo.table_mtm_technician13_vehicle4")
        self.assertIn("COLS (objid)", self.browser.find_element(By.ID, "details").text)

    def test_the_graph_opens_readable_centred_on_the_table(self):
        self.open(self.demo.url("#table=table_ticket&depth=2"))
        sizes = self.script("return [...document.querySelectorAll('#graph svg text')].map(t => "
                            "parseFloat(t.getAttribute('font-size')) * t.getScreenCTM().a)")
        self.assertGreater(len(sizes), 50)
        self.assertGreaterEqual(min(sizes), 10, "CSS pixels of the smallest text")
        graph, node = self.script("""
            const r = (e) => e.getBoundingClientRect();
            const g = document.getElementById('graph');
            const selected = [...document.querySelectorAll('#graph g.node')].find(g => g.querySelector('title').textContent.endsWith('.table_ticket'));
            return [[r(g).left + g.clientWidth / 2, r(g).top + g.clientHeight / 2], [r(selected).left + r(selected).width / 2, r(selected).top + r(selected).height / 2]];""")
        self.assertAlmostEqual(graph[0], node[0], delta=20)
        self.assertAlmostEqual(graph[1], node[1], delta=20)
        edges = self.script(LABEL_BOXES)
        labels = [(i, b) for i, (_, texts, _) in enumerate(edges) for b in texts]
        loops = [b for loop, _, paths in edges if loop for b in paths]
        for i, a in labels:
            self.assertFalse([b for k, b in labels if k != i and overlap(a, b)], "labels that run through each other")
            self.assertFalse([b for b in loops if overlap(a, b)], "a label running through a self-loop")
        # The whole graph, and back.
        self.browser.find_element(By.ID, "whole-graph").click()
        self.assertTrue(self.script("const g = document.getElementById('graph'), s = g.querySelector('svg');"
                                    "return s.clientWidth <= g.clientWidth && s.clientHeight <= g.clientHeight"))
        ActionChains(self.browser).send_keys_to_element(self.browser.find_element(By.ID, "graph"), "1").perform()
        self.assertGreaterEqual(min(self.script("return [...document.querySelectorAll('#graph svg text')].map(t =>"
                                                " parseFloat(t.getAttribute('font-size')) * t.getScreenCTM().a)")), 10)
        # Saved as SVG: the same tables.
        downloads = os.path.join(self.folder, "downloads")
        os.makedirs(downloads, exist_ok=True)
        self.browser.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
        self.browser.find_element(By.ID, "save-svg").click()
        saved = os.path.join(downloads, "table_ticket.svg")
        WebDriverWait(self.browser, WAIT).until(lambda b: os.path.exists(saved))
        svg = ElementTree.parse(saved).getroot()
        titles = [g.find("{http://www.w3.org/2000/svg}title").text
                  for g in svg.iter("{http://www.w3.org/2000/svg}g") if g.get("class") == "node"]
        self.assertEqual(sorted(titles), sorted(self.drawn()[0]))

    def test_a_hub_draws_the_nearest_tables_lists_the_rest_and_answers_while_it_is_laid_out(self):
        ticket = self.hub.file.named("table_ticket")
        self.open(self.hub.url())
        self.script(WATCH_FOUND)
        self.browser.find_element(By.ID, "search").click()
        # A keystroke straight after the graph is asked for, as a person types
        # (through the DevTools protocol, which waits for no navigation).
        self.script("location.hash = '#table=table_ticket&depth=2'")
        WebDriverWait(self.browser, WAIT, poll_frequency=0.01).until(lambda b: self.state() == "drawing")
        self.browser.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": "keyDown", "key": "h", "text": "h"})
        self.browser.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": "keyUp", "key": "h"})
        self.wait_for_table(ticket)
        answered = [s for s in self.script("return window.foundStates") if "\u201ch\u201d" in s[0]]
        self.assertTrue(answered, "the search did not answer")
        self.assertEqual(answered[0][1], "drawing", "the search answered only once the graph was drawn")
        self.assertRegex(answered[0][2], r"^Drawing \d+ tables\u2026$")
        nodes, edges = self.drawn()
        distance = self.hub.file.distances(ticket)
        within = {t for t, d in distance.items() if d <= 2}
        self.assertLess(len(nodes), len(within))
        # The nearest: none drawn farther than one left out.
        self.assertLessEqual(max(distance[t] for t in nodes), min(distance[t] for t in within - set(nodes)))
        self.assertEqual(set(nodes) - {end for title, _ in edges for end in title.split("->")}, set(),
                         "a table drawn without its join")
        # Every table left out, as a link.
        part = self.browser.find_element(By.ID, "left-out")
        while part.find_elements(By.CSS_SELECTOR, "button.more"):
            part.find_element(By.CSS_SELECTOR, "button.more").click()
        listed = self.script("return [...document.querySelectorAll('#left-out a')].map(a => a.title)")
        self.assertEqual(sorted(listed), sorted(within - set(nodes)))
        self.assertIn("At distance 2: %d tables" % len(listed), part.text)

    def test_a_name_of_70000_bytes_is_shortened_in_the_graph_and_whole_elsewhere(self):
        long_table = self.hostile.file.named("table_" + LONG_NAME)
        for fragment in ("#table=table_ticket&depth=1", "#table=table_%s&depth=1" % LONG_NAME):
            with self.subTest(fragment=fragment[:30]):
                self.open(self.hostile.url(fragment))
                nodes, _ = self.drawn()
                self.assertIn(long_table, nodes)
                label = self.script("return [...document.querySelectorAll('#graph g.node')].find(g => g.querySelector("
                                    "'title').textContent === arguments[0]).querySelector('text').textContent",
                                    long_table)
                self.assertLessEqual(len(label), 40)
                self.assertEqual([e for e in self.browser.get_log("browser") if e["level"] == "SEVERE"], [])
        self.assertEqual(self.browser.find_element(By.ID, "table-name").text, long_table)

    def test_without_a_fragment_the_overview(self):
        self.open(self.hostile.url())
        file = self.hostile.file
        overview = self.browser.find_element(By.ID, "overview")
        self.assertTrue(overview.is_displayed())
        self.assertFalse(self.browser.find_element(By.ID, "table").is_displayed())
        counts = dict(zip(*[iter(e.text for e in overview.find_elements(By.CSS_SELECTOR, "dl.counts > *"))] * 2))
        self.assertEqual(counts["Joins"], "%d (%d relationship statements)" % (len(file.joins), len(file.relations)))
        joined = collections.Counter()
        for child, parent, _ in file.joins:
            joined[child] += 1
            if parent != child:
                joined[parent] += 1
        most = overview.find_element(By.CSS_SELECTOR, "ol.names li")
        top = joined.most_common(1)[0][1]
        self.assertEqual(most.text.split(" ")[-2:], [str(top), "joins"])
        most = most.find_element(By.TAG_NAME, "a")
        self.assertIn(most.get_attribute("title"), [t for t, n in joined.items() if n == top])
        # Tables in no join: the primary keys' tables that no join names (a
        # link table's table_mtm_... is its mtm_... table).
        unjoined = {k for k in file.keys if k.replace(".table_mtm_", ".mtm_") not in file.tables}
        links = self.script("const h = [...document.querySelectorAll('#overview h3')].find(h => h.textContent"
                            ".startsWith('Tables in no join'));"
                            "return [h.textContent, [...h.nextElementSibling.querySelectorAll('a')].map(a => a.title)]")
        self.assertEqual(links, ["Tables in no join: %d" % len(unjoined), sorted(unjoined)])
        # The findings name their tables as links; the changes are the two relations added.
        findings = overview.find_element(By.XPATH, ".//summary[starts-with(., 'Relationship statements naming')]")
        findings.click()
        findings = findings.find_element(By.XPATH, "..")
        self.assertIn(file.named("table_" + LONG_NAME),
                      [a.get_attribute("title") for a in findings.find_elements(By.TAG_NAME, "a")])
        self.assertIn("Changes since the previous file: 3", overview.text)  # and the hostile table's key
        self.assertEqual(self.script("return [...document.querySelectorAll('#overview summary')].map(s => s.textContent)"
                                     ".filter(t => t.startsWith('Relationship statements added'))"),
                         ["Relationship statements added: 2"])
        title = most.get_attribute("title")
        most.click()
        self.wait_for_table(title)

    def test_search_by_relation_name_and_keyboard_only(self):
        self.open(self.demo.url())
        actions = lambda *keys: ActionChains(self.browser).send_keys(*keys).perform()  # noqa: E731
        active = lambda: self.script("const e = document.activeElement; return [e.id, e.tagName, e.dataset.table]")  # noqa: E731
        actions(Keys.TAB, Keys.TAB)
        self.assertEqual(active()[0], "search")
        actions("ticket2queue")
        wanted = sorted(name for name, *_ in self.demo.file.relations if "ticket2queue" in name)
        columns = sorted(name for table in self.demo.file.tables for name, _, _ in self.demo.columns(table) or []
                         if "ticket2queue" in name)
        results = self.script("return [...document.querySelectorAll('#list .row')].map(r => [r.querySelector('mark')"
                              ".textContent, r.firstChild.textContent + r.querySelector('mark').textContent + "
                              "r.querySelector('mark').nextSibling.textContent])")
        self.assertEqual(sorted(name for _, name in results), sorted(wanted + columns))
        self.assertEqual({mark for mark, _ in results}, {"ticket2queue"})
        self.assertEqual(self.browser.find_element(By.ID, "found").text,
                         "Matching \u201cticket2queue\u201d: 0 tables, %d relation%s, %d column%s" %
                         (len(wanted), "s"[:len(wanted) - 1], len(columns), "s"[:len(columns) - 1]))
        actions(Keys.ARROW_DOWN, Keys.ENTER)
        ticket = self.demo.file.named("table_ticket")
        self.wait_for_table(ticket)
        highlighted = self.browser.find_element(By.CSS_SELECTOR, "#details tr.highlight").text
        self.assertIn("table_ticket.ticket2queue \u2192 table_queue.objid", highlighted)
        actions(Keys.ESCAPE)  # the whole index again
        # Into the graph, to a table beside the selected one, and open it.
        for _ in range(30):
            actions(Keys.TAB)
            if active()[1] == "g" and self.script("return document.activeElement.querySelector('title')"
                                                  ".textContent") != ticket:
                break
        else:
            self.fail("no table of the graph takes the focus")
        target = self.script("return document.activeElement.querySelector('title').textContent")
        actions(Keys.ENTER)
        self.wait_for_table(target)
        # Its row in the index is in view.
        self.assertTrue(self.script("""
            const row = [...document.querySelectorAll('#list .row.selected')].find(r => r.title === arguments[0]);
            const l = document.getElementById('list').getBoundingClientRect(), r = row.getBoundingClientRect();
            return r.top >= l.top && r.bottom <= l.bottom;""", target))

    def test_search_by_column_name(self):
        self.open(self.demo.url())
        search = self.browser.find_element(By.ID, "search")
        # objid: a column of every table the database has it in.
        search.send_keys("objid")
        having = [t for t in self.script("return JSON.parse(document.getElementById('report-data').textContent).tables")
                  if "objid" in [name for name, _, _ in self.demo.columns(t) or []]]
        self.assertEqual(self.browser.find_element(By.ID, "found").text,
                         "Matching \u201cobjid\u201d: 0 tables, 0 relations, %d columns" % len(having))
        # A column no relation names, found and opened with its row first and marked.
        search.clear()
        search.send_keys("shelf_code", Keys.ENTER)
        self.assertEqual(self.browser.find_element(By.ID, "found").text,
                         "Matching \u201cshelf_code\u201d: 0 tables, 0 relations, 1 column")
        self.assertEqual([r.text for r in self.browser.find_elements(By.CSS_SELECTOR, "#list .row")],
                         ["shelf_code column of table_stock0place"])
        self.wait_for_table(next(k for k in self.demo.file.keys if k.endswith(".table_stock0place")))
        self.assertEqual([name for name, _, _ in self.demo.columns("table_stock0place")][1], "shelf_code")
        first = self.browser.find_element(By.CSS_SELECTOR, "#details table.columns tbody tr")
        self.assertEqual((first.text.split(" ")[0], first.get_attribute("class")), ("shelf_code", "highlight"))

    def test_a_hostile_name_is_text_and_runs_nothing(self):
        self.browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                     {"source": "window.alert = () => { document.documentElement.dataset.alerted = 1 }"})
        hostile = self.hostile.file.named("table_" + HOSTILE)
        self.open(self.hostile.url("#table=table_ticket&depth=1"))
        self.assertEqual(self.browser.find_elements(By.TAG_NAME, "img"), [])
        self.assertIsNone(self.browser.find_element(By.TAG_NAME, "html").get_attribute("data-alerted"))
        nodes, edges = self.drawn()
        self.assertIn(hostile, nodes)
        self.assertIn(HOSTILE_RELATION, [line for _, label in edges for line in label])
        self.browser.find_element(By.ID, "search").send_keys("onerror")
        rows = self.browser.find_elements(By.CSS_SELECTOR, "#list .row")
        self.assertEqual([(r.text, r.get_attribute("title")) for r in rows], [("table_" + HOSTILE, hostile)])
        rows[0].click()
        self.wait_for_table(hostile)
        self.assertEqual(self.browser.find_elements(By.TAG_NAME, "img"), [])
        self.assert_graph(self.hostile, hostile, 1)
        self.assertIsNone(self.browser.find_element(By.TAG_NAME, "html").get_attribute("data-alerted"))

    def test_no_network_request_is_made(self):
        self.browser.execute_cdp_cmd("Network.enable", {})
        self.browser.execute_cdp_cmd("Network.emulateNetworkConditions",
                                     {"offline": True, "latency": 0, "downloadThroughput": 0, "uploadThroughput": 0})
        try:
            self.open(self.demo.url("#table=table_ticket&depth=2"))
            self.browser.find_element(By.ID, "search").send_keys("ticket")
            self.browser.find_elements(By.CSS_SELECTOR, "#list .row")[0].click()
            WebDriverWait(self.browser, WAIT).until(lambda b: self.state() == "ready")
            requested = set()
            for entry in self.browser.get_log("performance"):
                message = entry["message"]
                if '"Network.requestWillBeSent"' in message:
                    requested.update(re.findall(r'"url":"([^"]*)"', message))
            # The page, and the layout's worker made from it.
            self.assertEqual({u.split("#")[0] for u in requested if not u.startswith(("about:", "blob:null/"))},
                             {"file://" + self.demo.page})
        finally:
            self.browser.execute_cdp_cmd("Network.emulateNetworkConditions",
                                         {"offline": False, "latency": 0, "downloadThroughput": -1,
                                          "uploadThroughput": -1})

    def test_a_page_that_cannot_be_read_or_run_says_so(self):
        broken = os.path.join(self.folder, "broken.html")
        with open(self.demo.page, "rb") as f:
            page = f.read()
        start = page.index(b'<script type="application/json" id="report-data">') + 50
        with open(broken, "wb") as f:
            f.write(page[:start] + b'{"header":' + page[page.index(b"</script>", start):])
        self.browser.get("file://" + broken)
        WebDriverWait(self.browser, WAIT).until(lambda b: self.state() == "error")
        message = self.browser.find_element(By.ID, "message")
        self.assertTrue(message.is_displayed())
        self.assertTrue(message.text.startswith("The report could not be shown: "), message.text)
        # A browser that will not start the layout's worker: the graph says why.
        with open(broken, "wb") as f:
            f.write(page.replace(b" worker-src blob:;", b"", 1))
        self.browser.get("about:blank")
        self.browser.get("file://" + broken + "#table=table_ticket&depth=1")
        WebDriverWait(self.browser, WAIT).until(lambda b: self.state() == "error")
        self.assertRegex(self.browser.find_element(By.ID, "canvas").text,
                         r"^The graph could not be drawn: .+\. The joins are listed below\.$")
        self.assertTrue(self.browser.find_element(By.CSS_SELECTOR, "#details table.list").is_displayed())
        # Without JavaScript.
        self.browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        try:
            self.browser.get(self.demo.url("#table=table_ticket&depth=1"))
            self.assertIn("This report needs JavaScript", self.browser.find_element(By.TAG_NAME, "body").text)
        finally:
            self.browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})

    def test_the_header_of_the_run(self):
        self.open(self.demo.url("#table=table_ticket&depth=1"))
        run = self.browser.find_element(By.ID, "run").text
        for shown in ("Data source:\nRelvantaDemo", "Database type:\nMS SQL", "Owner:\ndbo", "Alias:\nCLARIFY",
                      "Import file:\n" + self.demo.output,
                      "Relationship statements:\n%d" % len(self.demo.file.relations),
                      "Primary-key statements:\n%d" % len(self.demo.file.keys)):
            self.assertIn(shown.replace("\n", " "), run.replace("\n", " "))


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    EXTRACT, CREATE_DEMO, DRIVER_WRAPPER = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
