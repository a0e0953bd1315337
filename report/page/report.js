"use strict";
// The report page: the run's data comes as JSON and every name in it is put
// into the page as text, never as markup. The graph is laid out by Graphviz
// (viz-global.js), which the page carries.
(function () {
  const root = document.documentElement;
  const byId = (id) => document.getElementById(id);
  const pageSize = 100;    // rows of a list shown at a time
  const nodeCap = 150;     // tables drawn at most
  const edgeCap = 600;     // relations drawn at most
  const rowHeight = 22;    // of the index, as the style sheet sets it

  function fail(error) {
    const text = "The report could not be shown: " + (error && error.message ? error.message : String(error));
    root.dataset.state = "error";
    root.dataset.message = text;
    const message = byId("message");
    message.textContent = text;
    message.hidden = false;
  }

  function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined) made.textContent = text;
    if (className) made.className = className;
    return made;
  }

  // A list that shows `pageSize` items and a button for more.
  function pagedList(container, count, makeItem) {
    let shown = 0;
    const button = element("button", "", "more");
    button.type = "button";
    function more() {
      const end = Math.min(count, shown + pageSize);
      const fragment = document.createDocumentFragment();
      for (; shown < end; ++shown) fragment.appendChild(makeItem(shown));
      container.appendChild(fragment);
      if (shown < count) {
        button.textContent = "Show " + Math.min(pageSize, count - shown) + " more of " + (count - shown);
        if (!button.isConnected) container.after(button);
      } else {
        button.remove();
      }
    }
    button.addEventListener("click", more);
    more();
  }

  let data;
  try {
    data = JSON.parse(byId("report-data").textContent);
  } catch (error) {
    fail(error);
    return;
  }
  const header = data.header;
  const tables = data.tables;
  const relations = data.relations; // [name, child, parent, join]
  const prefix = header.alias + "." + header.owner + ".";
  const shortNames = tables.map((name) =>
    name.startsWith(prefix) ? name.slice(prefix.length) : name.slice(name.lastIndexOf(".") + 1));
  const folded = tables.map((name) => name.toLowerCase());
  const byName = new Map();
  tables.forEach((name, t) => byName.set(name, t));
  const byShortName = new Map();
  shortNames.forEach((name, t) => { if (!byShortName.has(name)) byShortName.set(name, t); });
  const asChild = tables.map(() => []);
  const asParent = tables.map(() => []);
  relations.forEach((r, i) => { asChild[r[1]].push(i); asParent[r[2]].push(i); });
  const keys = tables.map(() => []);
  data.primaryKeys.forEach((k) => keys[k[0]].push(k[1]));
  const isLinkTable = (t) => shortNames[t].startsWith("mtm_");

  let viz = null;
  const vizReady = Viz.instance().then((instance) => { viz = instance; });

  // --- The header, findings and changes --------------------------------------

  function showRun() {
    const run = byId("run");
    const when = new Date(header.when);
    const fields = [
      ["When", isNaN(when) ? header.when : when.toLocaleString() + " (" + header.when + ")"],
      ["Data source", header.dataSource],
      ["Database type", header.databaseType],
      ["Owner", header.owner],
      ["Alias", header.alias],
      ["Import file", header.importFile + (header.written ? "" : " (checked only: nothing was written)")],
      ["Relationship statements", String(header.relationshipStatements)],
      ["Primary-key statements", String(header.primaryKeyStatements)],
      ["Tables", String(header.tables)],
    ];
    for (const [name, value] of fields) {
      const pair = element("div");
      pair.append(element("dt", name + ":"), element("dd", value));
      run.appendChild(pair);
    }
  }

  function namesPart(parent, heading, names) {
    const details = element("details");
    details.appendChild(element("summary", heading + ": " + names.length));
    const list = element("ul", undefined, "names");
    details.appendChild(list);
    parent.appendChild(details);
    pagedList(list, names.length, (i) => element("li", names[i]));
  }

  function showFindings() {
    const part = byId("run-findings");
    const kinds = data.findings.filter((kind) => kind.rows.length > 0);
    const count = kinds.filter((kind) => !kind.information).reduce((sum, kind) => sum + kind.rows.length, 0);
    const outer = element("details");
    outer.appendChild(element("summary", count === 0 ? "No findings in the dictionary"
      : "Findings in the dictionary: " + count));
    for (const kind of kinds)
      namesPart(outer, kind.heading + (kind.information ? " (information, not a finding)" : ""), kind.rows);
    part.appendChild(outer);
  }

  // Names in both lists of a kind were changed; the rest added or removed.
  function splitChanges(added, removed) {
    const left = new Map();
    for (const name of removed) left.set(name, (left.get(name) || 0) + 1);
    const result = { added: [], removed: [], changed: [] };
    for (const name of added) {
      const n = left.get(name) || 0;
      if (n > 0) { left.set(name, n - 1); result.changed.push(name); } else result.added.push(name);
    }
    const changed = new Map();
    for (const name of result.changed) changed.set(name, (changed.get(name) || 0) + 1);
    for (const name of removed) {
      const n = changed.get(name) || 0;
      if (n > 0) changed.set(name, n - 1); else result.removed.push(name);
    }
    return result;
  }

  function showChanges() {
    const part = byId("run-changes");
    const changes = data.changes;
    if (!changes.relationshipsAdded) {
      part.appendChild(element("p", changes.note || "No previous file: no changes to show.", "empty"));
      return;
    }
    const outer = element("details");
    const rel = splitChanges(changes.relationshipsAdded, changes.relationshipsRemoved);
    const pk = splitChanges(changes.primaryKeysAdded, changes.primaryKeysRemoved);
    const total = [rel, pk].reduce((sum, c) => sum + c.added.length + c.removed.length + c.changed.length, 0);
    outer.appendChild(element("summary", "Changes since the previous file: " + total));
    for (const [kind, lists] of [["Relationship statements", rel], ["Primary-key statements", pk]]) {
      namesPart(outer, kind + " added", lists.added);
      namesPart(outer, kind + " removed", lists.removed);
      namesPart(outer, kind + " changed", lists.changed);
    }
    part.appendChild(outer);
  }

  // --- The index --------------------------------------------------------------

  let matches = tables.map((_, t) => t);
  let selected = -1;
  const list = byId("list");
  const space = byId("list-space");

  function drawIndex() {
    space.style.height = matches.length * rowHeight + "px";
    const first = Math.max(0, Math.floor(list.scrollTop / rowHeight) - 10);
    const last = Math.min(matches.length, first + Math.ceil((list.clientHeight || 600) / rowHeight) + 20);
    const fragment = document.createDocumentFragment();
    for (let i = first; i < last; ++i) {
      const t = matches[i];
      const row = element("div", shortNames[t], t === selected ? "row selected" : "row");
      row.title = tables[t];
      row.style.top = i * rowHeight + "px";
      row.dataset.table = String(t);
      row.setAttribute("role", "option");
      fragment.appendChild(row);
    }
    space.replaceChildren(fragment);
  }

  function search() {
    const wanted = byId("search").value.trim().toLowerCase();
    matches = [];
    for (let t = 0; t < tables.length; ++t)
      if (wanted === "" || folded[t].includes(wanted)) matches.push(t);
    byId("found").textContent = matches.length + " of " + tables.length + " tables";
    list.scrollTop = 0;
    drawIndex();
  }

  // --- Selection and the fragment ---------------------------------------------

  function fragmentOf(t, depth) {
    return "#table=" + encodeURIComponent(tables[t]) + "&depth=" + depth;
  }

  function link(t) {
    const a = element("a", shortNames[t]);
    a.href = fragmentOf(t, currentDepth());
    a.title = tables[t];
    return a;
  }

  function currentDepth() {
    return Number(byId("depth").value);
  }

  function select(t, depth) {
    location.hash = fragmentOf(t, depth === undefined ? currentDepth() : depth);
  }

  // The table and depth the fragment names: the name as the file writes it
  // or its last part.
  function fromFragment() {
    const wanted = {};
    for (const part of location.hash.replace(/^#/, "").split("&")) {
      const at = part.indexOf("=");
      if (at < 0) continue;
      try {
        wanted[part.slice(0, at)] = decodeURIComponent(part.slice(at + 1));
      } catch (error) {
        wanted[part.slice(0, at)] = part.slice(at + 1);
      }
    }
    let depth = Number(wanted.depth);
    if (!(depth >= 1 && depth <= 3)) depth = 1;
    depth = Math.floor(depth);
    let t = -1;
    if (wanted.table !== undefined) {
      if (byName.has(wanted.table)) t = byName.get(wanted.table);
      else if (byShortName.has(wanted.table)) t = byShortName.get(wanted.table);
    }
    return { table: t, depth: depth, asked: wanted.table };
  }

  function defaultTable() {
    for (let t = 0; t < tables.length; ++t)
      if (asChild[t].length + asParent[t].length > 0) return t;
    return tables.length > 0 ? 0 : -1;
  }

  // --- What one table shows ------------------------------------------------------

  function relationTable(container, ids, otherOf, otherHeading) {
    if (ids.length === 0) {
      container.appendChild(element("p", "None.", "empty"));
      return;
    }
    const table = element("table", undefined, "list");
    const head = element("tr");
    head.append(element("th", "Relation"), element("th", otherHeading), element("th", "Join"));
    table.appendChild(element("thead")).appendChild(head);
    const body = table.appendChild(element("tbody"));
    container.appendChild(table);
    pagedList(body, ids.length, (i) => {
      const r = relations[ids[i]];
      const row = element("tr");
      const other = element("td");
      other.appendChild(link(otherOf(r)));
      row.append(element("td", r[0]), other, element("td", r[3], "join"));
      return row;
    });
  }

  function manyToMany(t) {
    const links = [];
    for (const i of asParent[t]) {
      const via = relations[i][1];
      if (!isLinkTable(via)) continue;
      for (const j of asChild[via])
        if (j !== i) links.push([i, j, via]);
    }
    return links;
  }

  // Tables reached by following relations from `t`, by depth: `next` gives
  // the relations to follow from a table and `end` the table each leads to.
  function reached(t, next, end) {
    const seen = new Set([t]);
    const levels = [];
    let frontier = [t];
    while (frontier.length > 0) {
      const level = [];
      for (const from of frontier)
        for (const i of next[from]) {
          const to = end(relations[i]);
          if (!seen.has(to)) { seen.add(to); level.push(to); }
        }
      if (level.length > 0) levels.push(level);
      frontier = level;
    }
    return levels;
  }

  function reachedPart(container, heading, levels) {
    container.appendChild(element("h3", heading));
    if (levels.length === 0) {
      container.appendChild(element("p", "None.", "empty"));
      return;
    }
    levels.forEach((level, d) => {
      const details = element("details");
      details.open = d === 0;
      details.appendChild(element("summary", "Depth " + (d + 1) + ": " + level.length +
        (level.length === 1 ? " table" : " tables")));
      const names = element("ul", undefined, "names");
      details.appendChild(names);
      container.appendChild(details);
      pagedList(names, level.length, (i) => element("li").appendChild(link(level[i])).parentNode);
    });
  }

  function showDetails(t) {
    const details = byId("details");
    details.replaceChildren();
    details.appendChild(element("h3", "Primary key"));
    if (keys[t].length === 0) details.appendChild(element("p", "No primary-key statement.", "empty"));
    for (const columns of keys[t]) details.appendChild(element("p", "COLS (" + columns + ")"));

    details.appendChild(element("h3", "Relations as child: " + asChild[t].length));
    relationTable(details, asChild[t], (r) => r[2], "Parent");
    details.appendChild(element("h3", "Relations as parent: " + asParent[t].length));
    relationTable(details, asParent[t], (r) => r[1], "Child");

    const links = manyToMany(t);
    details.appendChild(element("h3", "Many-to-many links: " + links.length));
    if (links.length === 0) {
      details.appendChild(element("p", "None.", "empty"));
    } else {
      const table = element("table", undefined, "list");
      const head = element("tr");
      head.append(element("th", "Relation"), element("th", "Other table"), element("th", "Its relation"),
        element("th", "Link table"));
      table.appendChild(element("thead")).appendChild(head);
      const body = table.appendChild(element("tbody"));
      details.appendChild(table);
      pagedList(body, links.length, (i) => {
        const [mine, theirs, via] = links[i];
        const row = element("tr");
        const other = element("td");
        other.appendChild(link(relations[theirs][2]));
        const linkCell = element("td");
        linkCell.appendChild(link(via));
        row.append(element("td", relations[mine][0]), other, element("td", relations[theirs][0]), linkCell);
        return row;
      });
    }

    reachedPart(details, "Reached from here (parent to child)", reached(t, asParent, (r) => r[1]));
    reachedPart(details, "Reaching here (child to parent)", reached(t, asChild, (r) => r[2]));
  }

  // --- The graph -------------------------------------------------------------------

  // The tables within `depth` relations of `t`, either way, nearest first,
  // their distances and the relation each was first reached by.
  function neighbourhood(t, depth) {
    const distance = new Map([[t, 0]]);
    const reachedBy = new Map();
    const order = [t];
    for (let at = 0; at < order.length; ++at) {
      const from = order[at];
      const d = distance.get(from);
      if (d === depth) continue;
      for (const ids of [asChild[from], asParent[from]])
        for (const i of ids)
          for (const to of [relations[i][1], relations[i][2]])
            if (!distance.has(to)) { distance.set(to, d + 1); reachedBy.set(to, i); order.push(to); }
    }
    return { order, distance, reachedBy };
  }

  // Graphviz reads backslash sequences and character entities in labels:
  // with backslashes doubled and ampersands as "&amp;", they are text.
  const label = (text) => text.replace(/\\/g, "\\\\").replace(/&/g, "&amp;");

  // The relations between the drawn tables, at most `edgeCap`: first those
  // each table was reached by, so that none is drawn alone, then the
  // nearest; and how many more there are.
  function drawnRelations(drawn, distance, reachedBy) {
    const kept = new Set(drawn);
    const first = new Set();
    for (const n of drawn) if (reachedBy.has(n)) first.add(reachedBy.get(n));
    const rest = [];
    for (const n of drawn)
      for (const i of asChild[n])
        if (kept.has(relations[i][2]) && !first.has(i)) rest.push(i);
    const far = (i) => Math.max(distance.get(relations[i][1]), distance.get(relations[i][2]));
    rest.sort((a, b) => far(a) - far(b) || a - b);
    const all = [...first, ...rest];
    return { edges: all.slice(0, edgeCap), left: Math.max(0, all.length - edgeCap) };
  }

  function drawGraph(t, depth) {
    const { order, distance, reachedBy } = neighbourhood(t, depth);
    const drawn = order.slice(0, nodeCap);
    const { edges, left: edgesLeft } = drawnRelations(drawn, distance, reachedBy);
    const graph = {
      directed: true,
      graphAttributes: { rankdir: "LR", fontname: "Helvetica", fontsize: 10, nodesep: 0.2, ranksep: 0.6 },
      nodeAttributes: { shape: "box", style: "rounded,filled", fillcolor: "#ffffff", fontname: "Helvetica",
        fontsize: 10, height: 0.3 },
      edgeAttributes: { fontname: "Helvetica", fontsize: 8, color: "#5a6678", arrowsize: 0.6 },
      nodes: drawn.map((n) => ({
        name: tables[n],
        attributes: n === t ? { label: label(shortNames[n]), fillcolor: "#ffe08a", penwidth: 2 }
          : { label: label(shortNames[n]), fillcolor: isLinkTable(n) ? "#eef0f4" : "#ffffff" },
      })),
      edges: edges.map((i) => ({
        tail: tables[relations[i][2]], head: tables[relations[i][1]],
        attributes: { label: label(relations[i][0]) },
      })),
    };
    const svg = viz.renderSVGElement(graph);
    for (const node of svg.querySelectorAll("g.node")) {
      const title = node.querySelector("title");
      const n = title ? byName.get(title.textContent) : undefined;
      if (n !== undefined) node.addEventListener("click", () => select(n));
    }
    byId("graph").replaceChildren(svg);
    const notes = [drawn.length + (drawn.length === 1 ? " table" : " tables") + " and " + edges.length +
      (edges.length === 1 ? " relation" : " relations") + " within " + depth + " of " + shortNames[t]];
    if (order.length > drawn.length)
      notes.push((order.length - drawn.length) + " more tables not drawn (the nearest " + nodeCap + " are)");
    if (edgesLeft > 0) notes.push(edgesLeft + " more relations between them not drawn");
    byId("graph-note").textContent = notes.join("; ");
  }

  // --- Putting it together --------------------------------------------------------

  function show() {
    const wanted = fromFragment();
    let t = wanted.table;
    if (t < 0) t = defaultTable();
    byId("depth").value = String(wanted.depth);
    if (t < 0) {
      byId("table-name").textContent = "The report holds no table.";
      root.dataset.state = "ready";
      return;
    }
    root.dataset.state = "drawing";
    selected = t;
    byId("table-name").textContent = tables[t];
    drawIndex();
    showDetails(t);
    if (wanted.asked !== undefined && wanted.table < 0) {
      byId("graph-note").textContent = "";
      byId("message").hidden = false;
      byId("message").textContent = "No table " + wanted.asked + " in this report; showing " + tables[t] + ".";
    } else {
      byId("message").hidden = true;
    }
    vizReady.then(() => {
      if (selected !== t) return;
      drawGraph(t, wanted.depth);
      root.dataset.state = "ready";
    }).catch(fail);
  }

  try {
    showRun();
    showFindings();
    showChanges();
    byId("search").addEventListener("input", search);
    // Enter takes the first table found.
    byId("search").addEventListener("keydown", (event) => {
      if (event.key === "Enter" && matches.length > 0) select(matches[0]);
    });
    byId("fit").addEventListener("change", () => byId("graph").classList.toggle("natural", !byId("fit").checked));
    list.addEventListener("scroll", drawIndex);
    list.addEventListener("click", (event) => {
      const row = event.target.closest(".row");
      if (row) select(Number(row.dataset.table));
    });
    byId("depth").addEventListener("change", () => {
      if (selected >= 0) select(selected, currentDepth());
    });
    window.addEventListener("hashchange", show);
    window.addEventListener("resize", drawIndex);
    search();
    show();
  } catch (error) {
    fail(error);
  }
})();
