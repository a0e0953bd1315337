#!/usr/bin/env python3
"""The report page in a real browser: Debian's chromium, headless, driven by
chromium-driver through Selenium. The demo's report is made by the real
relvanta-extract; what the page draws is checked against the import file the
same run wrote.

Usage: report_browser_test.py RELVANTA_EXTRACT CREATE_DEMO_SCRIPT
"""

import collections
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest

import headless_chromium
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

EXTRACT = None
CREATE_DEMO = None
HOSTILE = "</script><img src=x onerror=alert(1)>"
HOSTILE_RELATION = '<b>"&amp;\\N'
WAIT = 30  # seconds, for a page to be drawn
MANY = 200  # children of table_ticket beyond the graph's cap
CAP = 150  # tables a graph draws at most


def start_browser(profile):
    if not headless_chromium.chromium_path():
        raise unittest.SkipTest("chromium is not installed (./dev setup installs it)")
    return headless_chromium.start(profile, {"goog:loggingPrefs": {"performance": "ALL", "browser": "ALL"}})


def parse_import_file(path):
    """The relations (name, child, parent) and primary-key tables of an
    import file, as written."""
    with open(path, "rb") as f:
        text = f.read().decode("utf-8")
    relations, keys = [], []
    for statement in text.split("\r\n\r\n"):
        lines = statement.split("\r\n")
        if lines[0].startswith("CREATE REL "):
            relations.append((lines[0][len("CREATE REL "):], lines[1][len("CHI "):], lines[2][len("PAR "):]))
        elif lines[0].startswith("CREATE PK "):
            keys.append(lines[0][len("CREATE PK "):])
    return relations, keys


def neighbourhood(relations, table, depth):
    """The tables within `depth` relations of `table` either way, and the
    relations between them."""
    distance = {table: 0}
    frontier = [table]
    for d in range(depth):
        following = []
        for name, child, parent in relations:
            for here, there in ((child, parent), (parent, child)):
                if here in frontier and there not in distance:
                    distance[there] = d + 1
                    following.append(there)
        frontier = following
    nodes = set(distance)
    edges = collections.Counter((parent, child, name) for name, child, parent in relations
                                if child in nodes and parent in nodes)
    return nodes, edges


class Report:
    """A run of relvanta-extract --report on the demo database."""

    def __init__(self, folder, prepare=None):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["bash", CREATE_DEMO, folder], check=True)
        if prepare:
            with sqlite3.connect(os.path.join(folder, "relvanta-demo.db")) as db:
                prepare(db)
        self.output = os.path.join(folder, "clfy2qvr.txt")
        self.page = os.path.join(folder, "report.html")
        env = dict(os.environ, ODBCINI=os.path.join(folder, "odbc.ini"))
        run = subprocess.run([EXTRACT, "--dsn", "RelvantaDemo", "--db-type", "MS SQL", "--owner", "dbo",
                              "--alias", "Clarify", "--output", self.output, "--report", self.page, "--quiet"],
                             env=env, capture_output=True, text=True, timeout=120)
        if run.returncode != 0:
            raise AssertionError("relvanta-extract failed (%d): %s" % (run.returncode, run.stderr))
        self.relations, self.keys = parse_import_file(self.output)

    def url(self, fragment=""):
        return "file://" + self.page + fragment


def add_hostile_table(db):
    db.execute("INSERT INTO adp_sch_rel_info VALUES (108, ?, 1, ?, 9001, 0, 'hostile2ticket', NULL, 0, NULL, NULL)",
               (HOSTILE_RELATION, HOSTILE))
    db.execute('CREATE TABLE "table_%s" (objid INTEGER)' % HOSTILE.replace('"', '""'))


def add_many_children(db):
    db.executemany("INSERT INTO adp_sch_rel_info VALUES (108, ?, 1, ?, 9100, 0, ?, NULL, 0, NULL, NULL)",
                   [("ticket2many_%d" % i, "many_%d" % i, "many_%d2ticket" % i) for i in range(MANY)])


class ReportPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="relvanta-report-test.")
        cls.demo = Report(os.path.join(cls.folder, "demo"))
        cls.hostile = Report(os.path.join(cls.folder, "hostile"), add_hostile_table)
        cls.many = Report(os.path.join(cls.folder, "many"), add_many_children)
        cls.browser = start_browser(os.path.join(cls.folder, "profile"))

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def open(self, url):
        self.browser.get("about:blank")
        self.browser.get_log("performance")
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

    def drawn(self):
        """The graph's nodes (their titles) and edges (title and label)."""
        svg = self.browser.find_element(By.CSS_SELECTOR, "#graph svg")
        nodes = self.browser.execute_script(
            "return [...arguments[0].querySelectorAll('g.node > title')].map(t => t.textContent)", svg)
        edges = self.browser.execute_script(
            "return [...arguments[0].querySelectorAll('g.edge')].map(e => [e.querySelector('title').textContent,"
            " [...e.querySelectorAll('text')].map(t => t.textContent).join('')])", svg)
        return nodes, edges

    def table_named(self, report, last_part):
        names = {child for _, child, _ in report.relations} | {parent for _, _, parent in report.relations}
        matches = [n for n in names if n.endswith("." + last_part)]
        self.assertEqual(len(matches), 1, matches)
        return matches[0]

    def assert_graph_is_neighbourhood(self, report, table, depth):
        nodes, edges = self.drawn()
        want_nodes, want_edges = neighbourhood(report.relations, table, depth)
        self.assertEqual(len(nodes), len(set(nodes)), "one g.node per table")
        self.assertEqual(set(nodes), want_nodes)
        got = collections.Counter((title, label) for title, label in edges)
        self.assertEqual(got, collections.Counter({("%s->%s" % (p, c), n): k for (p, c, n), k in want_edges.items()}))

    def test_the_graph_is_the_neighbourhood_the_file_holds(self):
        ticket = self.table_named(self.demo, "table_ticket")
        for depth in (1, 2):
            with self.subTest(depth=depth):
                self.open(self.demo.url("#table=table_ticket&depth=%d" % depth))
                self.assertEqual(self.browser.find_element(By.ID, "table-name").text, ticket)
                self.assert_graph_is_neighbourhood(self.demo, ticket, depth)
        # The name as the file writes it selects the same.
        self.open(self.demo.url("#table=%s&depth=1" % ticket))
        self.assert_graph_is_neighbourhood(self.demo, ticket, 1)

    def test_clicking_a_node_selects_its_table(self):
        self.open(self.demo.url("#table=table_ticket&depth=1"))
        contract = self.table_named(self.demo, "table_contract")
        node = next(n for n in self.browser.find_elements(By.CSS_SELECTOR, "#graph g.node")
                    if n.find_element(By.TAG_NAME, "title").get_attribute("textContent") == contract)
        node.find_element(By.TAG_NAME, "text").click()
        WebDriverWait(self.browser, WAIT).until(
            lambda b: b.find_element(By.ID, "table-name").text == contract and self.state() == "ready")
        self.assertIn("table=" + contract, self.browser.execute_script("return decodeURIComponent(location.hash)"))
        self.assert_graph_is_neighbourhood(self.demo, contract, 1)
        selected = self.browser.find_elements(By.CSS_SELECTOR, "#list .row.selected")
        self.assertEqual([row.get_attribute("title") for row in selected], [contract])

    def test_the_search_filters_the_index_as_you_type(self):
        self.open(self.demo.url())
        tables = {n.lower() for r in self.demo.relations for n in r[1:]} | {k.lower() for k in self.demo.keys}
        search = self.browser.find_element(By.ID, "search")
        for typed in ("tick", "et", "mtm_", "no such table"):
            with self.subTest(typed=typed):
                search.clear()
                search.send_keys(typed)
                rows = self.browser.execute_script(
                    "return [...document.querySelectorAll('#list .row')].map(r => r.title)")
                want = sorted(n for n in tables if typed in n)
                self.assertEqual(sorted(r.lower() for r in rows), want)
                self.assertEqual(self.browser.find_element(By.ID, "found").text,
                                 "%d of %d tables" % (len(want), len(tables)))
        # Enter takes the first table found.
        search.clear()
        search.send_keys("contract_i")
        first = self.browser.find_element(By.CSS_SELECTOR, "#list .row").get_attribute("title")
        search.send_keys(Keys.ENTER)
        WebDriverWait(self.browser, WAIT).until(
            lambda b: b.find_element(By.ID, "table-name").text == first and self.state() == "ready")

    def test_a_hostile_name_is_text_and_runs_nothing(self):
        self.browser.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                     {"source": "window.alert = () => { document.documentElement.dataset.alerted = 1 }"})
        hostile = self.table_named(self.hostile, "table_" + HOSTILE)
        self.open(self.hostile.url("#table=table_ticket&depth=1"))
        self.assertEqual(self.browser.find_elements(By.TAG_NAME, "img"), [])
        self.assertIsNone(self.browser.find_element(By.TAG_NAME, "html").get_attribute("data-alerted"))
        nodes, edges = self.drawn()
        self.assertIn(hostile, nodes)
        self.assertIn(HOSTILE_RELATION, [label for _, label in edges])
        self.browser.find_element(By.ID, "search").send_keys("onerror")
        rows = self.browser.find_elements(By.CSS_SELECTOR, "#list .row")
        self.assertEqual([(r.text, r.get_attribute("title")) for r in rows], [("table_" + HOSTILE, hostile)])
        rows[0].click()
        WebDriverWait(self.browser, WAIT).until(
            lambda b: b.find_element(By.ID, "table-name").text == hostile and self.state() == "ready")
        self.assertEqual(self.browser.find_elements(By.TAG_NAME, "img"), [])
        self.assert_graph_is_neighbourhood(self.hostile, hostile, 1)
        self.assertIsNone(self.browser.find_element(By.TAG_NAME, "html").get_attribute("data-alerted"))

    def test_a_graph_beyond_the_cap_draws_the_nearest_tables_connected_and_says_how_many_more(self):
        ticket = self.table_named(self.many, "table_ticket")
        self.open(self.many.url("#table=table_ticket&depth=2"))
        nodes, edges = self.drawn()
        everything, _ = neighbourhood(self.many.relations, ticket, 2)
        nearest, _ = neighbourhood(self.many.relations, ticket, 1)
        self.assertEqual(len(nodes), CAP)
        self.assertTrue(set(nodes) <= nearest, "the nearest tables first")
        self.assertIn(ticket, nodes)
        connected = {end for title, _ in edges for end in title.split("->")}
        self.assertEqual(set(nodes) - connected, set(), "a drawn table without a drawn relation")
        note = self.browser.find_element(By.ID, "graph-note").text
        self.assertIn("%d more tables not drawn" % (len(everything) - CAP), note)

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
            self.assertEqual({u.split("#")[0] for u in requested if not u.startswith("about:")},
                             {"file://" + self.demo.page})
        finally:
            self.browser.execute_cdp_cmd("Network.emulateNetworkConditions",
                                         {"offline": False, "latency": 0, "downloadThroughput": -1,
                                          "uploadThroughput": -1})

    def test_a_page_that_cannot_be_read_says_so(self):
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

    def test_the_header_findings_and_lists_of_the_run(self):
        self.open(self.demo.url("#table=table_ticket&depth=1"))
        run = self.browser.find_element(By.ID, "run").text
        for shown in ("Data source:\nRelvantaDemo", "Database type:\nMS SQL", "Owner:\ndbo", "Alias:\nCLARIFY",
                      "Import file:\n" + self.demo.output,
                      "Relationship statements:\n%d" % len(self.demo.relations),
                      "Primary-key statements:\n%d" % len(self.demo.keys)):
            self.assertIn(shown.replace("\n", " "), run.replace("\n", " "))
        findings = self.browser.find_element(By.ID, "run-findings").get_attribute("textContent")
        self.assertIn("Findings in the dictionary: 32", findings)
        self.assertIn("Relationship statements naming a table that is not in the table list: 6", findings)
        details = self.browser.find_element(By.ID, "details").get_attribute("textContent")
        ticket = self.table_named(self.demo, "table_ticket")
        as_child = [r for r in self.demo.relations if r[1] == ticket]
        as_parent = [r for r in self.demo.relations if r[2] == ticket]
        self.assertIn("Relations as child: %d" % len(as_child), details)
        self.assertIn("Relations as parent: %d" % len(as_parent), details)
        self.assertIn("COLS (objid)", details)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    EXTRACT, CREATE_DEMO = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
