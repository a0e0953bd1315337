#!/usr/bin/env python3
"""Report pages in headless Chromium: for each page, its size, the time from
opening it to data-state="ready" (the best of three loads), the time one
search keystroke takes to filter the index, and the time to draw the table
with the most relations at depths 1 and 3.

Usage: report_ready.py PAGE.html...
"""

import os
import shutil
import sys
import tempfile

from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "report"))
import headless_chromium  # noqa: E402

# Notes the moment the page says it is ready (or failed), on every load.
WATCH = """
new MutationObserver(() => {
  const state = document.documentElement.dataset.state;
  if ((state === "ready" || state === "error") && window.readyAt === undefined) window.readyAt = performance.now();
}).observe(document, {attributes: true, subtree: true, attributeFilter: ["data-state"]});
"""

# Selects a table and depth through the fragment and resolves with the time
# the page took to be ready again.
DRAW = """
const [table, depth, done] = arguments;
const start = performance.now();
const root = document.documentElement;
new MutationObserver((_, observer) => {
  if (root.dataset.state === "ready") { observer.disconnect(); done(performance.now() - start); }
}).observe(root, {attributes: true, attributeFilter: ["data-state"]});
location.hash = "#table=" + encodeURIComponent(table) + "&depth=" + depth;
"""

SEARCH = """
const search = document.getElementById("search");
const start = performance.now();
search.value = arguments[0];
search.dispatchEvent(new Event("input"));
return [performance.now() - start, document.getElementById("found").textContent];
"""

HUB = """
const data = JSON.parse(document.getElementById("report-data").textContent);
const count = new Map();
for (const r of data.relations) for (const t of [r[1], r[2]]) count.set(t, (count.get(t) || 0) + 1);
let best = 0;
for (const [t, n] of count) if (n > (count.get(best) || 0)) best = t;
return [data.tables[best], count.get(best) || 0, data.relations.length];
"""


def browser(profile):
    driver = headless_chromium.start(profile)
    driver.set_script_timeout(120)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
    return driver


def measure(driver, page):
    loads = []
    for _ in range(3):
        driver.get("about:blank")
        driver.get("file://" + os.path.abspath(page))
        WebDriverWait(driver, 120).until(lambda d: d.execute_script("return window.readyAt !== undefined"))
        state = driver.execute_script("return document.documentElement.dataset.state")
        if state != "ready":
            raise SystemExit("%s: data-state %s: %s" % (page, state, driver.execute_script(
                "return document.documentElement.dataset.message")))
        loads.append(driver.execute_script("return window.readyAt"))
    keystroke, found = driver.execute_script(SEARCH, "tab")
    hub, hub_relations, relations = driver.execute_script(HUB)
    depth1 = driver.execute_async_script(DRAW, hub, 1)
    depth3 = driver.execute_async_script(DRAW, hub, 3)
    note = driver.execute_script("return document.getElementById('graph-note').textContent")
    rows = driver.execute_script("return document.querySelectorAll('#list .row').length")
    return {
        "page": os.path.basename(page), "relations": relations, "KiB": os.path.getsize(page) / 1024,
        "ready ms": min(loads), "search ms": keystroke, "found": found, "index rows": rows,
        "hub": hub, "hub relations": hub_relations, "depth 1 ms": depth1, "depth 3 ms": depth3, "graph": note,
    }


def main(pages):
    profile = tempfile.mkdtemp(prefix="relvanta-report-bench.")
    driver = browser(profile)
    try:
        print("%-28s %10s %9s %9s %9s %11s %11s %11s  %s" % (
            "page", "relations", "KiB", "ready ms", "search ms", "index rows", "depth 1 ms", "depth 3 ms",
            "the largest table's graph at depth 3"))
        for page in pages:
            m = measure(driver, page)
            print("%-28s %10d %9.0f %9.0f %9.1f %11d %11.0f %11.0f  %s (%d relations)" % (
                m["page"], m["relations"], m["KiB"], m["ready ms"], m["search ms"], m["index rows"],
                m["depth 1 ms"], m["depth 3 ms"], m["graph"], m["hub relations"]))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
