#!/usr/bin/env python3
"""Report pages in headless Chromium: for each page, its size and the bytes
its data takes per relation, the time from opening it to data-state="ready"
on the overview and straight at the table with the most joins (the best of
three loads each), the time a search keystroke takes, and the time to draw
that table at depths 1 to 3 with the longest task of the page's main thread
meanwhile (what a reader would wait on).

Usage: report_ready.py PAGE.html...
"""

import os
import shutil
import sys
import tempfile

from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "report"))
import headless_chromium  # noqa: E402

# Notes the moment the page says it is ready (or failed), on every load, and
# the main thread's long tasks.
WATCH = """
window.longTasks = [];
new PerformanceObserver((list) => { for (const e of list.getEntries()) window.longTasks.push([e.startTime, e.duration]); })
  .observe({type: "longtask", buffered: true});
new MutationObserver(() => {
  const state = document.documentElement.dataset.state;
  if ((state === "ready" || state === "error") && window.readyAt === undefined) window.readyAt = performance.now();
}).observe(document, {attributes: true, subtree: true, attributeFilter: ["data-state"]});
"""

# Selects a table and depth through the fragment and resolves with the time
# the page took to be ready again and its longest task meanwhile.
DRAW = """
const [table, depth, done] = arguments;
const start = performance.now();
const root = document.documentElement;
new MutationObserver((_, observer) => {
  if (root.dataset.state !== "ready" && root.dataset.state !== "error") return;
  observer.disconnect();
  const end = performance.now();
  setTimeout(() => done([end - start, root.dataset.state, Math.max(0, ...window.longTasks
    .filter(([at]) => at >= start && at <= end).map(([, d]) => d))]), 100);
}).observe(root, {attributes: true, attributeFilter: ["data-state"]});
location.hash = "#table=" + encodeURIComponent(table) + "&depth=" + depth;
"""

SEARCH = """
const search = document.getElementById("search");
const times = [];
for (const typed of arguments[0]) {
  const start = performance.now();
  search.value = typed;
  search.dispatchEvent(new Event("input"));
  times.push(performance.now() - start);
}
return [times, document.getElementById("found").textContent];
"""

HUB = """
const data = JSON.parse(document.getElementById("report-data").textContent);
const count = new Map();
for (const j of data.joins) for (const t of new Set([j[0], j[1]])) count.set(t, (count.get(t) || 0) + 1);
let best = 0;
for (const [t, n] of count) if (n > (count.get(best) || 0)) best = t;
const relations = data.joins.reduce((sum, j) => sum + j.length - 3, 0);
return [data.tables[best], count.get(best) || 0, relations, document.getElementById("report-data").textContent.length];
"""


def browser(profile):
    driver = headless_chromium.start(profile)
    driver.set_script_timeout(120)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH})
    return driver


def ready_ms(driver, url):
    """The best of three loads of `url`, to data-state ready."""
    loads = []
    for _ in range(3):
        driver.get("about:blank")
        driver.get(url)
        WebDriverWait(driver, 120).until(lambda d: d.execute_script("return window.readyAt !== undefined"))
        state = driver.execute_script("return document.documentElement.dataset.state")
        if state != "ready":
            raise SystemExit("%s: data-state %s: %s" % (url, state, driver.execute_script(
                "return document.documentElement.dataset.message")))
        loads.append(driver.execute_script("return window.readyAt"))
    return min(loads)


def measure(driver, page):
    url = "file://" + os.path.abspath(page)
    ready = ready_ms(driver, url)
    hub, hub_joins, relations, data_bytes = driver.execute_script(HUB)
    (first, again, relation), found = driver.execute_script(SEARCH, ["tab", "tabl", "2"])
    draws = [driver.execute_async_script(DRAW, hub, depth) for depth in (1, 2, 3)]
    note = driver.execute_script("return document.getElementById('graph-note').textContent")
    at_hub = ready_ms(driver, url + "#table=" + hub + "&depth=1")
    return {
        "page": os.path.basename(page), "relations": relations, "KiB": os.path.getsize(page) / 1024,
        "per relation": data_bytes / max(1, relations), "ready": ready, "at hub": at_hub,
        "search": (first, again, relation), "hub": hub, "hub joins": hub_joins, "draws": draws, "graph": note,
    }


def main(pages):
    profile = tempfile.mkdtemp(prefix="relvanta-report-bench.")
    driver = browser(profile)
    try:
        print("ready: opened on the overview; at hub: opened straight at the table with the most joins. search:\n"
              "the first keystroke, the next, and one that matches every relation. depth n: drawing that table,\n"
              "and the longest task of the main thread meanwhile. Times in ms.\n")
        print("| page | relations | KiB | data bytes / relation | ready | at hub | search | depth 1 | depth 2 | "
              "depth 3 | the table with the most joins at depth 3 |\n|---|---|---|---|---|---|---|---|---|---|---|")
        for page in pages:
            m = measure(driver, page)
            print("| %s | %d | %.0f | %.1f | %.0f | %.0f | %.0f / %.0f / %.0f | %s | %s (%d joins) |" % (
                m["page"], m["relations"], m["KiB"], m["per relation"], m["ready"], m["at hub"], *m["search"],
                " | ".join("%.0f (%.0f)" % (ms, longest) for ms, _, longest in m["draws"]), m["graph"],
                m["hub joins"]))
    finally:
        driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
