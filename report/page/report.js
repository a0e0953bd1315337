"use strict";
// The report page: the run's data comes as JSON and every name in it is put
// into the page as text, never as markup. The graph is laid out by Graphviz
// (the page carries it as text) in a Web Worker, so that the page answers
// while a graph is laid out.
(function () {
  const root = document.documentElement;
  const byId = (id) => document.getElementById(id);
  const pageSize = 100;       // rows of a list shown at a time
  const rowHeight = 22;       // of the index, as the style sheet sets it
  const resultCap = 100000;   // search results listed at most
  // A graph draws the nearest tables up to these, which Graphviz lays out
  // within about a second; the rest are listed.
  const nodeCap = 300;
  const edgeCap = 600;
  const labelLength = 40;     // characters of a name the graph shows
  const layoutLimit = 20000;  // ms a layout may take before the page gives up on it
  const maxDepth = 5;
  const linkPrefix = "mtm_";

  function fail(error) {
    const text = "The report could not be shown: " + (error && error.message ? error.message : String(error));
    root.dataset.state = "error";
    root.dataset.message = text;
    const message = byId("message");
    message.textContent = text;
    message.hidden = false;
  }
  window.addEventListener("error", (event) => fail(event.error || event.message));
  window.addEventListener("unhandledrejection", (event) => fail(event.reason));

  function element(tag, text, className) {
    const made = document.createElement(tag);
    if (text !== undefined) made.textContent = text;
    if (className) made.className = className;
    return made;
  }

  const plural = (n, one, many) => n + " " + (n === 1 ? one : many);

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

  // A part that opens and shuts, its content made when it is first opened.
  function openablePart(container, heading, open, fill) {
    const details = element("details");
    details.appendChild(element("summary", heading));
    container.appendChild(details);
    let filled = false;
    const made = () => {
      if (filled || !details.open) return;
      filled = true;
      fill(details);
    };
    details.addEventListener("toggle", made);
    details.open = open;
    made();
    return details;
  }

  // --- The layout, in a worker made from the embedded Graphviz -----------------

  // Runs in the worker, after Graphviz's script: lays out each graph it is
  // sent and answers with its SVG or why there is none.
  function layoutWorker() {
    const ready = Viz.instance();
    self.onmessage = (event) => {
      const { id, graph } = event.data;
      ready.then((viz) => {
        const result = viz.render(graph, { format: "svg" });
        if (result.status === "success") {
          self.postMessage({ id, svg: result.output });
        } else {
          const error = result.errors.find((e) => e.level === "error") || result.errors[0];
          self.postMessage({ id, error: error ? error.message : "Graphviz could not lay the graph out" });
        }
      }).catch((error) => {
        // Graphviz stopped in the middle: this instance is of no more use.
        self.postMessage({ id, error: String(error && error.message ? error.message : error), broken: true });
      });
    };
  }

  // One layout at a time: a new one ends the worker of the one before if
  // that is still being laid out.
  const layout = (function () {
    let worker = null;
    let pending = null; // { id, resolve, reject, timer }
    let nextId = 0;
    const superseded = { superseded: true };

    function stop() {
      if (worker) worker.terminate();
      worker = null;
    }

    function settle(id, error, svg) {
      if (!pending || pending.id !== id) return;
      const { resolve, reject, timer } = pending;
      pending = null;
      clearTimeout(timer);
      if (error) reject(error); else resolve(svg);
    }

    function start() {
      const source = byId("layout-engine").textContent;
      const url = URL.createObjectURL(new Blob([source, "\n(", layoutWorker.toString(), ")();\n"],
        { type: "text/javascript" }));
      worker = new Worker(url);
      worker.onmessage = (event) => {
        URL.revokeObjectURL(url);
        const { id, svg, error, broken } = event.data;
        if (broken) stop();
        settle(id, error ? new Error(error) : null, svg);
      };
      worker.onerror = (event) => {
        event.preventDefault();
        stop();
        if (pending) settle(pending.id, new Error(event.message || "the browser did not start Graphviz in a worker"));
      };
    }

    return {
      // Starts Graphviz before it is first needed.
      warm() {
        if (!worker) start();
      },
      lay(graph) {
        if (pending) {
          const { reject, timer } = pending;
          pending = null;
          clearTimeout(timer);
          stop();
          reject(superseded);
        }
        if (!worker) start();
        const id = ++nextId;
        return new Promise((resolve, reject) => {
          const timer = setTimeout(() => {
            stop();
            settle(id, new Error("Graphviz took more than " + layoutLimit / 1000 + " s to lay it out"));
          }, layoutLimit);
          pending = { id, resolve, reject, timer };
          worker.postMessage({ id, graph });
        });
      },
      superseded,
    };
  })();

  try {
    layout.warm();
  } catch (error) {
    // Said where a graph would be drawn.
  }

  // --- The data ----------------------------------------------------------------

  let data;
  try {
    data = JSON.parse(byId("report-data").textContent);
  } catch (error) {
    fail(error);
    return;
  }
  const header = data.header;
  const tables = data.tables;
  const joins = data.joins; // [child, parent, join, relation names...]
  const prefix = header.alias + "." + header.owner + ".";
  const shortNames = tables.map((name) =>
    name.startsWith(prefix) ? name.slice(prefix.length) : name.slice(name.lastIndexOf(".") + 1));
  const otherNames = tables.map(() => []);
  for (const [t, name] of data.otherNames) otherNames[t].push(name);
  const byName = new Map();
  const byShortName = new Map();
  const byFoldedName = new Map();
  function known(t, name, short) {
    if (!byName.has(name)) byName.set(name, t);
    if (!byShortName.has(short)) byShortName.set(short, t);
    const folded = short.toLowerCase();
    if (!byFoldedName.has(folded)) byFoldedName.set(folded, t);
  }
  tables.forEach((name, t) => known(t, name, shortNames[t]));
  otherNames.forEach((names, t) => names.forEach((name) =>
    known(t, name, name.startsWith(prefix) ? name.slice(prefix.length) : name.slice(name.lastIndexOf(".") + 1))));
  const isLinkTable = shortNames.map((name) => name.toLowerCase().startsWith(linkPrefix));
  const asChild = tables.map(() => []);
  const asParent = tables.map(() => []); // a self-join is the child's only
  joins.forEach((j, i) => {
    asChild[j[0]].push(i);
    if (j[1] !== j[0]) asParent[j[1]].push(i);
  });
  const joinCount = (t) => asChild[t].length + asParent[t].length;
  const keys = tables.map(() => []);
  data.primaryKeys.forEach((k) => keys[k[0]].push(k[1]));

  // The catalogue's columns of each table ([name, type, size, nullable, scale]),
  // null where it gave none; whether they were read, and why not.
  const catalogue = data.catalogue;
  const columnsOf = tables.map(() => null);
  for (const [t, ...columns] of data.columns) columnsOf[t] = columns;
  const notGiven = new Set(catalogue.notGiven);
  // Column names compare as the database compares them: ASCII letters in either case.
  const asciiFolded = (name) => name.replace(/[A-Z]+/g, (letters) => letters.toLowerCase());
  const columnPlaces = tables.map(() => null);
  // The place of a table's column named `name`, -1 when it has none, or
  // undefined when its columns are not known.
  function columnNamed(t, name) {
    if (!columnsOf[t]) return undefined;
    if (!columnPlaces[t]) {
      columnPlaces[t] = new Map();
      columnsOf[t].forEach((c, i) => {
        const folded = asciiFolded(c[0]);
        if (!columnPlaces[t].has(folded)) columnPlaces[t].set(folded, i);
      });
    }
    const i = columnPlaces[t].get(asciiFolded(name));
    return i === undefined ? -1 : i;
  }

  // The dictionary's comments of each join: [relation's place among its
  // names, or -1 for all of them, comment].
  const commentsOf = new Map();
  for (const c of data.comments) {
    if (!commentsOf.has(c[0])) commentsOf.set(c[0], []);
    commentsOf.get(c[0]).push(c.length === 2 ? [-1, c[1]] : [c[1], c[2]]);
  }

  const relationNames = (j) => joins[j].slice(3);

  // The join's column of the child, a focus join's type, or the join as written.
  function joinParts(j) {
    const how = joins[j][2];
    if (typeof how === "number") return { column: joins[j][3 + how] };
    if (typeof how === "string") return { column: how };
    if (Array.isArray(how)) return { column: how[0], typeId: how[1], typeColumn: how[2] };
    return { text: how.text };
  }

  // The other parent of a link table: the table a many-to-many join leads to.
  function beyondLink(j) {
    const link = joins[j][0];
    for (const other of asChild[link]) if (other !== j) return joins[other][1];
    return -1;
  }

  function kindOf(j) {
    const parts = joinParts(j);
    if (parts.text !== undefined) return "as written";
    if (isLinkTable[joins[j][0]]) return "many-to-many";
    return parts.typeId !== undefined ? "focus" : "simple";
  }

  // The table whose relation `name` is: the child's when the join is on the
  // column the name gives, else the parent's (a many-to-many relation is
  // its parent's).
  function ownerOf(j, name) {
    const [child, parent] = joins[j];
    if (isLinkTable[child]) return parent;
    return joinParts(j).column === name ? child : parent;
  }

  // --- Links and fragments -------------------------------------------------------

  function fragmentOf(t, depth) {
    return "#table=" + encodeURIComponent(tables[t]) + "&depth=" + depth;
  }

  function currentDepth() {
    return Number(byId("depth").value);
  }

  function link(t, text) {
    const a = element("a", text === undefined ? shortNames[t] : text);
    a.href = fragmentOf(t, shownDepth);
    a.title = tables[t];
    return a;
  }

  let shownDepth = 1;     // of the links a table's parts make
  let highlightJoin = -1;   // the join row a search result asked for, once
  let highlightColumn = -1; // the column row, likewise
  function select(t, depth, join, column) {
    highlightJoin = join === undefined ? -1 : join;
    highlightColumn = column === undefined ? -1 : column;
    const hash = fragmentOf(t, depth === undefined ? currentDepth() : depth);
    if (location.hash === hash) show(); else location.hash = hash;
  }

  // What the fragment asks for: a table by the name as the file writes it
  // or its last part, and a depth.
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
    let depth = Math.floor(Number(wanted.depth));
    if (!(depth >= 1)) depth = 1;
    depth = Math.min(depth, maxDepth);
    let t = -1;
    const name = wanted.table;
    if (name !== undefined) {
      if (byName.has(name)) t = byName.get(name);
      else if (byShortName.has(name)) t = byShortName.get(name);
      else if (byFoldedName.has(name.toLowerCase())) t = byFoldedName.get(name.toLowerCase());
    }
    return { table: t, depth, asked: name };
  }

  // Table names in a text (a finding's row) as links to their tables.
  function linkedText(container, text) {
    let at = 0;
    for (const match of text.matchAll(/[A-Za-z0-9_$#]+/g)) {
      const t = byFoldedName.get(match[0].toLowerCase());
      if (t === undefined) continue;
      if (match.index > at) container.append(text.slice(at, match.index));
      container.appendChild(link(t, match[0]));
      at = match.index + match[0].length;
    }
    if (at < text.length) container.append(text.slice(at));
    return container;
  }

  // --- The header ------------------------------------------------------------------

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

  // --- The overview -------------------------------------------------------------------

  function namesPart(parent, heading, names, makeItem) {
    openablePart(parent, heading + ": " + names.length, false, (details) => {
      const list = details.appendChild(element("ul", undefined, "names"));
      pagedList(list, names.length, (i) => makeItem(names[i]));
    });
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

  function columnsCount() {
    if (catalogue.state !== "read") return columnsNotRead();
    const given = columnsOf.filter(Boolean);
    return given.reduce((sum, columns) => sum + columns.length, 0) + " of " +
      plural(given.length, "table", "tables") + ", as the catalogue gives them";
  }

  function overviewCounts(part, unjoined) {
    const links = isLinkTable.filter(Boolean).length;
    const counts = element("dl", undefined, "counts");
    for (const [name, value] of [
      ["Tables", tables.length + (links > 0 ? " (" + plural(links, "link table", "link tables") + ")" : "")],
      ["Joins", joins.length + " (" + plural(header.relationshipStatements, "relationship statement",
        "relationship statements") + ")"],
      ["Primary-key statements", String(header.primaryKeyStatements)],
      ["Columns", columnsCount()],
      ["Tables in no join", String(unjoined.length)],
    ]) counts.append(element("dt", name), element("dd", value));
    part.appendChild(counts);
  }

  function mostJoined(part) {
    part.appendChild(element("h3", "Most joined tables"));
    const best = [];
    for (let t = 0; t < tables.length; ++t) {
      const n = joinCount(t);
      if (n === 0) continue;
      best.push(t);
      if (best.length > 60) {
        best.sort((a, b) => joinCount(b) - joinCount(a) || a - b);
        best.length = 20;
      }
    }
    best.sort((a, b) => joinCount(b) - joinCount(a) || a - b);
    if (best.length === 0) {
      part.appendChild(element("p", "No table takes part in a join.", "empty"));
      return;
    }
    const list = element("ol", undefined, "names");
    for (const t of best.slice(0, 20)) {
      const item = element("li");
      item.append(link(t), " " + plural(joinCount(t), "join", "joins"));
      list.appendChild(item);
    }
    part.appendChild(list);
  }

  function findingsPart(part) {
    const kinds = data.findings.filter((kind) => kind.rows.length > 0);
    const count = kinds.filter((kind) => !kind.information).reduce((sum, kind) => sum + kind.rows.length, 0);
    part.appendChild(element("h3", count === 0 ? "No findings in the dictionary"
      : "Findings in the dictionary: " + count));
    for (const kind of kinds)
      namesPart(part, kind.heading + (kind.information ? " (information, not a finding)" : ""), kind.rows,
        (row) => linkedText(element("li"), row));
  }

  function changesPart(part) {
    const changes = data.changes;
    if (!changes.relationshipsAdded) {
      part.appendChild(element("h3", "Changes since the previous file"));
      part.appendChild(element("p", changes.note || "No previous file: no changes to show.", "empty"));
      return;
    }
    const rel = splitChanges(changes.relationshipsAdded, changes.relationshipsRemoved);
    const pk = splitChanges(changes.primaryKeysAdded, changes.primaryKeysRemoved);
    const total = [rel, pk].reduce((sum, c) => sum + c.added.length + c.removed.length + c.changed.length, 0);
    part.appendChild(element("h3", "Changes since the previous file: " + total));
    const tableItem = (name) => {
      const item = element("li");
      if (byName.has(name)) item.appendChild(link(byName.get(name), name)); else item.textContent = name;
      return item;
    };
    for (const [kind, lists, item] of [["Relationship statements", rel, (name) => element("li", name)],
      ["Primary-key statements", pk, tableItem]]) {
      namesPart(part, kind + " added", lists.added, item);
      namesPart(part, kind + " removed", lists.removed, item);
      namesPart(part, kind + " changed", lists.changed, item);
    }
  }

  let overviewMade = false;
  function showOverview() {
    const part = byId("overview");
    if (!overviewMade) {
      overviewMade = true;
      part.appendChild(element("h2", "Overview"));
      const unjoined = [];
      for (let t = 0; t < tables.length; ++t) if (joinCount(t) === 0) unjoined.push(t);
      overviewCounts(part, unjoined);
      mostJoined(part);
      part.appendChild(element("h3", "Tables in no join: " + unjoined.length));
      if (unjoined.length === 0) {
        part.appendChild(element("p", "None.", "empty"));
      } else {
        const list = element("ul", undefined, "names");
        part.appendChild(list);
        pagedList(list, unjoined.length, (i) => element("li").appendChild(link(unjoined[i])).parentNode);
      }
      findingsPart(part);
      changesPart(part);
    }
    byId("table").hidden = true;
    part.hidden = false;
  }

  // --- The search and the index ----------------------------------------------------

  // What the search looks through: each source's items as one folded text,
  // so that a keystroke is one scan however many names there are.
  function searchSource(count, textOf) {
    let folded = null;
    let starts = null;
    function prepare() {
      const parts = new Array(count);
      starts = new Float64Array(count + 1);
      let at = 0;
      for (let i = 0; i < count; ++i) {
        parts[i] = textOf(i).toLowerCase();
        starts[i] = at;
        at += parts[i].length + 1;
      }
      starts[count] = at;
      folded = parts.join("\n");
    }
    // The items holding `wanted`, each once, and where in it.
    return function find(wanted, cap) {
      if (folded === null) prepare();
      const found = [];
      const where = [];
      let item = 0;
      for (let at = folded.indexOf(wanted); at >= 0 && found.length < cap; at = folded.indexOf(wanted, at)) {
        let high = count;
        while (item + 1 < high) {
          const middle = (item + high) >>> 1;
          if (starts[middle] <= at) item = middle; else high = middle;
        }
        found.push(item);
        where.push(at - starts[item]);
        at = starts[++item];
        if (item >= count) break;
      }
      return { found, where };
    };
  }

  // A relation name's place: its join and its place among the join's names.
  const relationCount = joins.reduce((sum, j) => sum + j.length - 3, 0);
  const relationPlaces = new Uint32Array(2 * relationCount);
  joins.reduce((at, j, i) => {
    for (let k = 3; k < j.length; ++k, at += 2) { relationPlaces[at] = i; relationPlaces[at + 1] = k; }
    return at;
  }, 0);

  // A column's place: its table and its place among the table's columns.
  const columnCount = columnsOf.reduce((sum, columns) => sum + (columns ? columns.length : 0), 0);
  const columnItems = new Uint32Array(2 * columnCount);
  columnsOf.reduce((at, columns, t) => {
    if (columns) for (let i = 0; i < columns.length; ++i, at += 2) { columnItems[at] = t; columnItems[at + 1] = i; }
    return at;
  }, 0);
  const columnOfItem = (c) => columnsOf[columnItems[2 * c]][columnItems[2 * c + 1]];

  // The kinds of thing the search finds: each says how a result reads and
  // what it opens.
  const sources = [
    {
      kind: "table",
      find: searchSource(tables.length, (t) => [tables[t], ...otherNames[t]].join(" ")),
      name: (t) => shortNames[t],
      full: (t) => tables[t],
      // `where` is in the full name: shown when it falls in the last part.
      matched: (t, where) => where - (tables[t].length - shortNames[t].length),
      what: () => "",
      open: (t) => select(t),
      table: (t) => t,
    },
    {
      kind: "relation",
      find: searchSource(relationCount, (r) => joins[relationPlaces[2 * r]][relationPlaces[2 * r + 1]]),
      name: (r) => joins[relationPlaces[2 * r]][relationPlaces[2 * r + 1]],
      full: (r) => joins[relationPlaces[2 * r]][relationPlaces[2 * r + 1]] + ": " + joinText(relationPlaces[2 * r]),
      matched: (r, where) => where,
      what: (r) => " relation of " + shortNames[ownerOf(relationPlaces[2 * r], sources[1].name(r))],
      open: (r) => {
        const j = relationPlaces[2 * r];
        select(ownerOf(j, sources[1].name(r)), undefined, j);
      },
      table: (r) => ownerOf(relationPlaces[2 * r], sources[1].name(r)),
    },
    {
      kind: "column",
      find: searchSource(columnCount, (c) => columnOfItem(c)[0]),
      name: (c) => columnOfItem(c)[0],
      full: (c) => tables[columnItems[2 * c]] + "." + columnOfItem(c)[0] + " " + columnOfItem(c)[1],
      matched: (c, where) => where,
      what: (c) => " column of " + shortNames[columnItems[2 * c]],
      open: (c) => select(columnItems[2 * c], undefined, undefined, columnItems[2 * c + 1]),
      table: (c) => columnItems[2 * c],
    },
  ];

  let results = []; // [source, item, where]; where < 0: no match to show
  let searched = "";
  let active = -1;  // the result the keyboard is on
  let selected = -1;
  const list = byId("list");
  const space = byId("list-space");

  function drawIndex() {
    space.style.height = results.length * rowHeight + "px";
    const first = Math.max(0, Math.floor(list.scrollTop / rowHeight) - 10);
    const last = Math.min(results.length, first + Math.ceil((list.clientHeight || 600) / rowHeight) + 20);
    const hadFocus = list.contains(document.activeElement) && document.activeElement !== list;
    const fragment = document.createDocumentFragment();
    for (let i = first; i < last; ++i) {
      const [s, item, where] = results[i];
      const source = sources[s];
      const name = source.name(item);
      const row = element("div", undefined, "row");
      const at = where < 0 ? -1 : source.matched(item, where);
      if (at >= 0 && at + searched.length <= name.length) {
        const mark = element("mark", name.slice(at, at + searched.length));
        row.append(name.slice(0, at), mark, name.slice(at + searched.length));
      } else {
        row.textContent = name;
      }
      const what = source.what(item);
      if (what) row.appendChild(element("span", what, "what"));
      if (source.table(item) === selected && s === 0) row.classList.add("selected");
      if (i === active) row.classList.add("active");
      row.title = source.full(item);
      row.style.top = i * rowHeight + "px";
      row.dataset.result = String(i);
      row.id = "result-" + i;
      row.setAttribute("role", "option");
      row.setAttribute("aria-selected", String(i === active));
      row.tabIndex = i === active ? 0 : -1;
      fragment.appendChild(row);
    }
    space.replaceChildren(fragment);
    for (const owner of [list, byId("search")]) {
      if (active >= 0) owner.setAttribute("aria-activedescendant", "result-" + active);
      else owner.removeAttribute("aria-activedescendant");
    }
    if (hadFocus && active >= first && active < last) byId("result-" + active).focus({ preventScroll: true });
  }

  function scrollToResult(i, centre) {
    const top = i * rowHeight;
    if (centre) list.scrollTop = top - (list.clientHeight - rowHeight) / 2;
    else if (top < list.scrollTop) list.scrollTop = top;
    else if (top + rowHeight > list.scrollTop + list.clientHeight) list.scrollTop = top + rowHeight - list.clientHeight;
  }

  function setActive(i, focusRow) {
    if (results.length === 0) return;
    active = Math.max(0, Math.min(results.length - 1, i));
    scrollToResult(active);
    drawIndex();
    if (focusRow) byId("result-" + active).focus({ preventScroll: true });
  }

  function search() {
    const wanted = byId("search").value.trim().toLowerCase();
    searched = wanted;
    results = [];
    active = -1;
    if (wanted === "") {
      for (let t = 0; t < tables.length; ++t) results.push([0, t, -1]);
      byId("found").textContent = plural(tables.length, "table", "tables");
    } else {
      const counts = [];
      sources.forEach((source, s) => {
        const { found, where } = source.find(wanted, resultCap - results.length);
        for (let i = 0; i < found.length; ++i) results.push([s, found[i], where[i]]);
        counts.push(found.length);
      });
      const parts = [plural(counts[0], "table", "tables"), plural(counts[1], "relation", "relations")];
      if (catalogue.state === "read") parts.push(plural(counts[2], "column", "columns"));
      byId("found").textContent = "Matching \u201c" + wanted + "\u201d: " + parts.join(", ") +
        (results.length >= resultCap ? " (the first " + resultCap + " are listed)" : "");
    }
    list.scrollTop = 0;
    if (wanted === "") revealSelected(); else drawIndex();
  }

  function openResult(i) {
    const [s, item] = results[i];
    sources[s].open(item);
  }

  // The selected table's row in view, when the index lists it.
  function revealSelected() {
    const i = results.findIndex(([s, item]) => s === 0 && item === selected);
    const top = i * rowHeight;
    if (i >= 0 && (top < list.scrollTop || top + rowHeight > list.scrollTop + list.clientHeight)) scrollToResult(i, true);
    drawIndex();
  }

  function listKeys(event, fromSearch) {
    const page = Math.max(1, Math.floor(list.clientHeight / rowHeight) - 1);
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page };
    if (event.key in moves) {
      setActive(active < 0 ? 0 : active + moves[event.key], !fromSearch);
    } else if (!fromSearch && (event.key === "Home" || event.key === "End")) {
      setActive(event.key === "Home" ? 0 : results.length - 1, true);
    } else if (event.key === "Enter") {
      if (results.length > 0) openResult(active < 0 ? 0 : active);
    } else if (fromSearch && event.key === "Escape") {
      byId("search").value = "";
      search();
    } else {
      return;
    }
    event.preventDefault();
  }

  // --- What one table shows ----------------------------------------------------------

  function joinText(j) {
    const [child, parent] = joins[j];
    const parts = joinParts(j);
    if (parts.text !== undefined) return parts.text;
    let text = shortNames[child] + "." + parts.column + " \u2192 " + shortNames[parent] + ".objid";
    if (parts.typeId !== undefined) text += ", " + shortNames[child] + "." + parts.typeColumn + " = " + parts.typeId;
    return text;
  }

  // The join with its tables as links (but the table shown), and marked
  // where it names a column the catalogue does not give the table.
  function joinCell(j, t) {
    const [child, parent] = joins[j];
    const cell = element("td", undefined, "join");
    const table = (n) => (n === t ? element("span", shortNames[n]) : link(n));
    const column = (n, name) => {
      cell.append(table(n), "." + name);
      if (columnNamed(n, name) !== -1) return;
      const missing = element("span", " (no such column)", "missing");
      missing.title = shortNames[n] + " has no column " + name + " in the catalogue";
      cell.appendChild(missing);
    };
    const parts = joinParts(j);
    if (parts.text !== undefined) {
      cell.append(table(child), " \u2190 ", table(parent), ": " + parts.text);
      return cell;
    }
    column(child, parts.column);
    cell.append(" \u2192 ");
    column(parent, "objid");
    if (parts.typeId !== undefined) {
      cell.append(", ");
      column(child, parts.typeColumn);
      cell.append(" = " + parts.typeId);
    }
    return cell;
  }

  // The dictionary's comments of a join's relations.
  function commentsCell(j) {
    const cell = element("td", undefined, "comments");
    const names = relationNames(j);
    for (const [k, text] of commentsOf.get(j) || [])
      cell.appendChild(element("div", k < 0 ? text : names[k] + ": " + text));
    return cell;
  }

  function kindCell(j, t) {
    const cell = element("td", undefined, "kind");
    const kind = kindOf(j);
    if (kind !== "many-to-many") {
      cell.textContent = kind;
      return cell;
    }
    const [linkTable, parent] = joins[j];
    const beyond = beyondLink(j);
    if (t === linkTable) {
      cell.textContent = "many-to-many";
    } else {
      cell.append("many-to-many" + (beyond >= 0 ? " with " : ""));
      if (beyond >= 0) cell.appendChild(beyond === parent ? element("span", shortNames[beyond]) : link(beyond));
      cell.append(" through " + shortNames[linkTable]);
    }
    return cell;
  }

  function joinsTable(container, ids, t) {
    if (ids.length === 0) {
      container.appendChild(element("p", "None.", "empty"));
      return;
    }
    const table = element("table", undefined, "list");
    const head = element("tr");
    head.append(element("th", "Join"), element("th", "Kind"), element("th", "Relations"));
    if (commentsOf.size > 0) head.appendChild(element("th", "Comments"));
    table.appendChild(element("thead")).appendChild(head);
    const body = table.appendChild(element("tbody"));
    container.appendChild(table);
    // The row a search result asked for comes first.
    const wanted = ids.indexOf(highlightJoin);
    const order = wanted > 0 ? [ids[wanted], ...ids.slice(0, wanted), ...ids.slice(wanted + 1)] : ids;
    pagedList(body, order.length, (i) => {
      const j = order[i];
      const row = element("tr", undefined, j === highlightJoin ? "highlight" : undefined);
      row.append(joinCell(j, t), kindCell(j, t), element("td", relationNames(j).join(" / ")));
      if (commentsOf.size > 0) row.appendChild(commentsCell(j));
      return row;
    });
  }

  // Tables reached by following joins from `t`, by depth: `next` gives the
  // joins to follow from a table and `end` the table each leads to.
  function reached(t, next, end) {
    const seen = new Set([t]);
    const levels = [];
    let frontier = [t];
    while (frontier.length > 0) {
      const level = [];
      for (const from of frontier)
        for (const j of next(from)) {
          const to = end(joins[j]);
          if (!seen.has(to)) { seen.add(to); level.push(to); }
        }
      if (level.length > 0) levels.push(level);
      frontier = level;
    }
    return levels;
  }

  function levelsPart(container, levels, name) {
    levels.forEach((level, d) => openablePart(container, name(d) + ": " + plural(level.length, "table", "tables"),
      d === 0, (details) => {
        const names = details.appendChild(element("ul", undefined, "names"));
        pagedList(names, level.length, (i) => element("li").appendChild(link(level[i])).parentNode);
      }));
  }

  // Found when asked for: in a large dictionary nearly every table may be reached.
  function reachedPart(container, heading, t, next, end) {
    openablePart(container, heading, false, (details) => {
      const levels = reached(t, next, end);
      if (levels.length === 0) details.appendChild(element("p", "None.", "empty"));
      levelsPart(details, levels, (d) => "Depth " + (d + 1));
    }).classList.add("reached");
  }

  function columnsNotRead() {
    return catalogue.state === "unavailable"
      ? "The catalogue's columns could not be read for this report: " + catalogue.reason
      : "The catalogue's columns were not read for this report: the run did not ask the database for them";
  }

  // What a table's column is to the joins: the primary key, the child's
  // column of a join to a parent (a link to it), a focus join's type
  // column, the objid the joins to this table as parent meet.
  function columnMarks(t) {
    const marks = new Map();
    const mark = (name) => {
      const i = columnNamed(t, name);
      if (!(i >= 0)) return undefined;
      if (!marks.has(i)) marks.set(i, { key: false, join: false, parts: [] });
      return marks.get(i);
    };
    for (const columns of keys[t])
      for (const name of columns.split(",")) {
        const m = mark(name.trim());
        if (m) m.key = true;
      }
    for (const j of asChild[t]) {
      const parts = joinParts(j);
      if (parts.text !== undefined) continue;
      const parent = joins[j][1];
      const m = mark(parts.column);
      if (m) {
        m.join = true;
        m.parts.push(["\u2192 ", parent, ".objid"]);
      }
      if (parts.typeId === undefined) continue;
      const type = mark(parts.typeColumn);
      if (type) {
        type.join = true;
        type.parts.push(["= " + parts.typeId + " for the join \u2192 ", parent, ""]);
      }
    }
    const asParentCount = asParent[t].length + asChild[t].filter((j) => joins[j][1] === t).length;
    const objid = asParentCount > 0 && mark("objid");
    if (objid) {
      objid.join = true;
      objid.parts.push(["parent of " + plural(asParentCount, "join", "joins"), -1, ""]);
    }
    return marks;
  }

  function columnsPart(details, t) {
    const columns = columnsOf[t];
    if (!columns) {
      details.appendChild(element("h3", "Columns"));
      details.appendChild(element("p", catalogue.state !== "read" ? columnsNotRead()
        : notGiven.has(t) ? "The catalogue gives no column of this table."
          : "The catalogue gives no columns for this table: the table list does not list it.", "empty columns-note"));
      return;
    }
    details.appendChild(element("h3", "Columns: " + columns.length));
    const table = element("table", undefined, "list columns");
    const head = element("tr");
    for (const name of ["Column", "Type", "Size", "Nullable", "Key and joins"]) head.appendChild(element("th", name));
    table.appendChild(element("thead")).appendChild(head);
    const body = table.appendChild(element("tbody"));
    details.appendChild(table);
    const marks = columnMarks(t);
    const order = columns.map((_, i) => i);
    // The row a search result asked for comes first.
    if (highlightColumn > 0 && highlightColumn < order.length) order.unshift(...order.splice(highlightColumn, 1));
    pagedList(body, order.length, (k) => {
      const i = order[k];
      const [name, type, size, nullable, scale] = columns[i];
      const m = marks.get(i);
      const row = element("tr", undefined, [m && m.key ? "key" : "", m && m.join ? "join" : "",
        i === highlightColumn ? "highlight" : ""].filter(Boolean).join(" ") || undefined);
      const what = element("td", undefined, "marks");
      if (m) {
        const said = [];
        if (m.key) said.push(["primary key", -1, ""]);
        said.push(...m.parts);
        said.forEach(([before, n, after], at) => {
          if (at > 0) what.append("; ");
          what.append(before);
          if (n >= 0) what.append(n === t ? element("span", shortNames[n]) : link(n), after);
        });
      }
      row.append(element("td", name, "column"), element("td", type),
        element("td", size === null ? "" : String(size) + (scale === undefined ? "" : "," + scale)),
        element("td", nullable === 1 ? "yes" : nullable === 0 ? "no" : "unknown"), what);
      return row;
    });
  }

  function showDetails(t) {
    const details = byId("details");
    details.replaceChildren();
    details.appendChild(element("h3", "Primary key"));
    if (keys[t].length === 0) details.appendChild(element("p", "No primary-key statement.", "empty"));
    for (const columns of keys[t]) {
      const key = details.appendChild(element("p", "COLS (" + columns + ")"));
      const missing = columns.split(",").map((name) => name.trim()).filter((name) => columnNamed(t, name) === -1);
      if (missing.length > 0) {
        const note = key.appendChild(element("span", " (no such column)", "missing"));
        note.title = shortNames[t] + " has no column " + missing.join(", ") + " in the catalogue";
      }
    }
    columnsPart(details, t);

    details.appendChild(element("h3", "Joins as child: " + asChild[t].length));
    joinsTable(details, asChild[t], t);
    details.appendChild(element("h3", "Joins as parent: " + asParent[t].length));
    joinsTable(details, asParent[t], t);

    details.appendChild(element("h3", "Following the joins"));
    reachedPart(details, "Reached from here (parent to child)", t, (n) => asParent[n], (j) => j[0]);
    reachedPart(details, "Reaching here (child to parent)", t, (n) => asChild[n], (j) => j[1]);
  }

  // --- The graph -------------------------------------------------------------------

  const joinsOf = (n) => (asParent[n].length === 0 ? asChild[n] : asChild[n].concat(asParent[n]));
  const otherEnd = (j, n) => (joins[j][0] === n ? joins[j][1] : joins[j][0]);

  // The tables within `depth` joins of `t`, nearest first, and what is
  // drawn of them: the nearest that fit the caps, with the joins that lead
  // outward (from a table at distance k to one at k + 1) and the table's
  // self-joins.
  function graphOf(t, depth) {
    const distance = new Map([[t, 0]]);
    const order = [t];
    for (let at = 0; at < order.length; ++at) {
      const from = order[at];
      const d = distance.get(from);
      if (d === depth) continue;
      for (const j of joinsOf(from)) {
        const to = otherEnd(j, from);
        if (!distance.has(to)) { distance.set(to, d + 1); order.push(to); }
      }
    }
    const edges = asChild[t].filter((j) => joins[j][1] === t);
    let drawn = 1;
    for (; drawn < order.length && drawn < nodeCap; ++drawn) {
      const n = order[drawn];
      const inward = joinsOf(n).filter((j) => { const o = otherEnd(j, n); return o !== n && distance.get(o) === distance.get(n) - 1; });
      if (edges.length + inward.length > edgeCap) break;
      edges.push(...inward);
    }
    return { nodes: order.slice(0, drawn), left: order.slice(drawn), distance, edges };
  }

  // Graphviz reads backslash sequences and character entities in labels:
  // with backslashes doubled and ampersands as "&amp;", they are text.
  const label = (text) => text.replace(/\\/g, "\\\\").replace(/&/g, "&amp;");
  // A long name, shortened in its middle: the whole is in the tooltip and lists.
  const shortened = (text) => (text.length <= labelLength ? text
    : text.slice(0, labelLength - 16) + "\u2026" + text.slice(text.length - 15));

  function edgeLabel(j) {
    const names = relationNames(j).map(shortened);
    const shown = names.length > 3 ? names.slice(0, 2).concat(["and " + (names.length - 2) + " more"]) : names;
    return shown.map(label).join("\\n");
  }

  // Edges meet a node along its side, not in one point: a node is as tall
  // as its joins on either side need. A self-join is a loop without a
  // label (Graphviz lets a loop's label run through the loops beside it);
  // its relations are named in the table's box.
  function graphviz(t, nodes, edges) {
    const ins = new Map();
    const outs = new Map();
    const selfJoins = [];
    for (const j of edges) {
      const [child, parent] = joins[j];
      if (child === parent) { selfJoins.push(j); continue; }
      ins.set(child, (ins.get(child) || 0) + 1);
      outs.set(parent, (outs.get(parent) || 0) + 1);
    }
    const height = (n) => Math.max(0.32, 0.12 * Math.max(ins.get(n) || 0, outs.get(n) || 0));
    const loops = selfJoins.slice(0, 3).map((j) => "\u21bb " + relationNames(j).map(shortened).join(" / "));
    if (selfJoins.length > 3) loops.push("and " + plural(selfJoins.length - 3, "self-join", "self-joins") + " more");
    const nodeLabel = (n) => [shortened(shortNames[n])].concat(n === t ? loops : []).map(label).join("\\n");
    return {
      directed: true,
      graphAttributes: { rankdir: "LR", fontname: "Helvetica", nodesep: 0.12, ranksep: 0.45, pad: 0.2 },
      nodeAttributes: { shape: "box", style: "rounded,filled", fillcolor: "#ffffff", color: "#5a6678",
        fontname: "Helvetica", fontsize: 11, margin: "0.12,0.04" },
      edgeAttributes: { fontname: "Helvetica", fontsize: 9, color: "#7a8598", fontcolor: "#2e3847", arrowsize: 0.6 },
      nodes: nodes.map((n) => ({
        name: "t" + n,
        attributes: Object.assign({ id: "t" + n, label: nodeLabel(n), height: height(n) },
          n === t ? { fillcolor: "#ffe08a", penwidth: 2.5 }
            : isLinkTable[n] ? { fillcolor: "#eef0f4" } : {}),
      })),
      edges: edges.map((j) => ({
        tail: "t" + joins[j][1], head: "t" + joins[j][0],
        attributes: joins[j][0] === joins[j][1] ? { id: "j" + j } : { id: "j" + j, label: edgeLabel(j) },
      })),
    };
  }

  // The view of the graph: its size at scale 1, where every text is at
  // least 10 CSS pixels high, and the scale shown.
  const view = { svg: null, width: 0, height: 0, scale: 1, table: -1 };
  const box = byId("graph");
  const canvas = byId("canvas");

  function setScale(scale, x, y) {
    if (!view.svg) return;
    // The point under (x, y) of the box stays where it is.
    const cx = x === undefined ? box.clientWidth / 2 : x;
    const cy = y === undefined ? box.clientHeight / 2 : y;
    const svgBox = view.svg.getBoundingClientRect();
    const boxRect = box.getBoundingClientRect();
    const px = (boxRect.left + cx - svgBox.left) / view.scale;
    const py = (boxRect.top + cy - svgBox.top) / view.scale;
    view.scale = Math.max(0.05, Math.min(4, scale));
    view.svg.style.width = view.width * view.scale + "px";
    view.svg.style.height = view.height * view.scale + "px";
    const after = view.svg.getBoundingClientRect();
    box.scrollLeft += after.left + px * view.scale - (boxRect.left + cx);
    box.scrollTop += after.top + py * view.scale - (boxRect.top + cy);
  }

  function centreOn(t) {
    const node = view.svg && view.svg.querySelector("#t" + t);
    if (!node) return;
    const n = node.getBoundingClientRect();
    const b = box.getBoundingClientRect();
    box.scrollLeft += n.left + n.width / 2 - (b.left + box.clientWidth / 2);
    box.scrollTop += n.top + n.height / 2 - (b.top + box.clientHeight / 2);
  }

  function actualSize() {
    setScale(1);
    centreOn(view.table);
  }

  function wholeGraph() {
    if (!view.svg) return;
    setScale(Math.min(1, box.clientWidth / view.width, box.clientHeight / view.height));
    box.scrollLeft = 0;
    box.scrollTop = 0;
  }

  function placeGraph(t, svgText) {
    const parsed = new DOMParser().parseFromString(svgText, "image/svg+xml");
    const svg = document.importNode(parsed.documentElement, true);
    if (svg.localName !== "svg") throw new Error("Graphviz gave no drawing");
    // Graphviz's points: 4/3 CSS pixels each.
    view.width = parseFloat(svg.getAttribute("width")) * 4 / 3;
    view.height = parseFloat(svg.getAttribute("height")) * 4 / 3;
    svg.removeAttribute("width");
    svg.removeAttribute("height");
    svg.setAttribute("role", "img");
    const graphTitle = svg.querySelector("g.graph > title");
    if (graphTitle) graphTitle.textContent = "Joins of " + tables[t];
    for (const node of svg.querySelectorAll("g.node")) {
      const n = Number(node.id.slice(1));
      node.querySelector("title").textContent = tables[n];
      node.dataset.table = String(n);
      node.setAttribute("tabindex", "0");
      node.setAttribute("role", "link");
      node.setAttribute("aria-label", tables[n]);
    }
    for (const edge of svg.querySelectorAll("g.edge")) {
      const j = Number(edge.id.slice(1));
      edge.querySelector("title").textContent = tables[joins[j][1]] + "->" + tables[joins[j][0]];
    }
    view.svg = svg;
    view.scale = 1;
    view.table = t;
    svg.style.width = view.width + "px";
    svg.style.height = view.height + "px";
    replaceGraph(svg);
    centreOn(t);
    // A table opened from the graph leaves the keyboard in the graph.
    if (graphHadFocus) box.focus({ preventScroll: true });
    graphHadFocus = false;
  }

  let graphHadFocus = false;
  function replaceGraph(content) {
    graphHadFocus = graphHadFocus || canvas.contains(document.activeElement);
    canvas.replaceChildren(content);
  }

  function graphMessage(text, className) {
    view.svg = null;
    replaceGraph(element("p", text, className));
  }

  function leftOutPart(t, left, distance) {
    const part = byId("left-out");
    part.replaceChildren();
    if (left.length === 0) return;
    part.appendChild(element("h3", "Not drawn: " + plural(left.length, "table", "tables") +
      " (the graph shows the nearest " + (distance.size - left.length) + ")"));
    // Nearest first, as they were reached: a level for each distance.
    const levels = [];
    const at = [];
    for (const n of left) {
      const d = distance.get(n);
      if (at[at.length - 1] !== d) { levels.push([]); at.push(d); }
      levels[levels.length - 1].push(n);
    }
    for (const level of levels) level.sort((a, b) => (shortNames[a] < shortNames[b] ? -1 : shortNames[a] > shortNames[b]));
    levelsPart(part, levels, (k) => "At distance " + at[k]);
  }

  function drawGraph(t, depth) {
    const { nodes, left, distance, edges } = graphOf(t, depth);
    byId("graph-note").textContent = plural(nodes.length, "table", "tables") + " and " +
      plural(edges.length, "join", "joins") + " within " + depth + " of " + shortNames[t] +
      (left.length > 0 ? "; " + left.length + " more not drawn (listed below the graph)" : "");
    leftOutPart(t, left, distance);
    graphMessage("Drawing " + plural(nodes.length, "table", "tables") + "\u2026", "waiting");
    let laid;
    try {
      laid = layout.lay(graphviz(t, nodes, edges));
    } catch (error) {
      return Promise.reject(error);
    }
    return laid.then((svg) => {
      if (selected === t) placeGraph(t, svg);
    });
  }

  // --- Putting it together --------------------------------------------------------

  let shown = null; // [table, depth] of the graph on the page
  function show() {
    const wanted = fromFragment();
    const message = byId("message");
    message.hidden = true;
    delete root.dataset.message;
    byId("depth").value = String(wanted.depth);
    shownDepth = wanted.depth;
    const t = wanted.table;
    if (t < 0) {
      selected = -1;
      shown = null;
      if (wanted.asked !== undefined) {
        message.textContent = "No table " + wanted.asked + " in this report.";
        message.hidden = false;
      }
      showOverview();
      revealSelected();
      document.title = "Relvanta report";
      root.dataset.state = "ready";
      return;
    }
    selected = t;
    byId("overview").hidden = true;
    byId("table").hidden = false;
    byId("table-name").textContent = tables[t];
    document.title = shortened(shortNames[t]) + " \u2014 Relvanta report";
    const also = byId("also");
    also.hidden = otherNames[t].length === 0;
    also.textContent = "Also written as " + otherNames[t].join(", ");
    revealSelected();
    showDetails(t);
    highlightJoin = -1;
    highlightColumn = -1;
    if (shown && shown[0] === t && shown[1] === wanted.depth && root.dataset.state === "ready") return;
    shown = [t, wanted.depth];
    root.dataset.state = "drawing";
    drawGraph(t, wanted.depth).then(() => {
      if (selected === t) root.dataset.state = "ready";
    }, (error) => {
      if (error === layout.superseded || selected !== t) return;
      const text = "The graph could not be drawn: " + (error && error.message ? error.message : String(error)) +
        ". The joins are listed below.";
      graphMessage(text, "failed");
      root.dataset.state = "error";
      root.dataset.message = text;
    });
  }

  function graphKeys(event) {
    const node = event.target.closest && event.target.closest("g.node");
    if (node && (event.key === "Enter" || event.key === " ")) {
      select(Number(node.dataset.table));
    } else if (event.key === "+" || event.key === "=") {
      setScale(view.scale * 1.25);
    } else if (event.key === "-" || event.key === "_") {
      setScale(view.scale / 1.25);
    } else if (event.key === "0") {
      wholeGraph();
    } else if (event.key === "1") {
      actualSize();
    } else {
      return;
    }
    event.preventDefault();
  }

  // Dragging the graph pans it; a click on a table opens it.
  function graphPointer() {
    let drag = null;
    box.addEventListener("pointerdown", (event) => {
      if (event.button !== 0 || event.target.closest("g.node")) return;
      drag = { x: event.clientX, y: event.clientY, left: box.scrollLeft, top: box.scrollTop };
      box.setPointerCapture(event.pointerId);
      box.classList.add("panning");
    });
    box.addEventListener("pointermove", (event) => {
      if (!drag) return;
      box.scrollLeft = drag.left - (event.clientX - drag.x);
      box.scrollTop = drag.top - (event.clientY - drag.y);
    });
    const end = () => { drag = null; box.classList.remove("panning"); };
    box.addEventListener("pointerup", end);
    box.addEventListener("pointercancel", end);
    box.addEventListener("click", (event) => {
      const node = event.target.closest("g.node");
      if (node) select(Number(node.dataset.table));
    });
    box.addEventListener("wheel", (event) => {
      if (!(event.ctrlKey || event.metaKey)) return;
      event.preventDefault();
      const b = box.getBoundingClientRect();
      setScale(view.scale * Math.pow(1.0015, -event.deltaY), event.clientX - b.left, event.clientY - b.top);
    }, { passive: false });
  }

  function saveSvg() {
    if (!view.svg) return;
    const copy = view.svg.cloneNode(true);
    copy.removeAttribute("style");
    copy.setAttribute("width", view.width * 3 / 4 + "pt");
    copy.setAttribute("height", view.height * 3 / 4 + "pt");
    copy.setAttribute("xmlns", "http://www.w3.org/2000/svg");
    const text = '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(copy);
    const url = URL.createObjectURL(new Blob([text], { type: "image/svg+xml" }));
    const a = element("a");
    a.href = url;
    a.download = shortNames[view.table].replace(/[^A-Za-z0-9_.-]+/g, "_").slice(0, 100) + ".svg";
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  try {
    showRun();
    const input = byId("search");
    if (catalogue.state !== "read") {
      input.placeholder = "Search tables and relations";
      input.setAttribute("aria-label", input.placeholder);
    }
    input.addEventListener("input", search);
    input.addEventListener("keydown", (event) => listKeys(event, true));
    list.addEventListener("keydown", (event) => listKeys(event, false));
    list.addEventListener("focus", () => { if (active < 0 && results.length > 0) setActive(0, false); });
    list.addEventListener("scroll", drawIndex);
    list.addEventListener("click", (event) => {
      const row = event.target.closest(".row");
      if (row) openResult(Number(row.dataset.result));
    });
    byId("depth").addEventListener("change", () => {
      if (selected >= 0) select(selected, currentDepth());
    });
    byId("zoom-in").addEventListener("click", () => setScale(view.scale * 1.25));
    byId("zoom-out").addEventListener("click", () => setScale(view.scale / 1.25));
    byId("actual-size").addEventListener("click", actualSize);
    byId("whole-graph").addEventListener("click", wholeGraph);
    byId("save-svg").addEventListener("click", saveSvg);
    box.addEventListener("keydown", graphKeys);
    graphPointer();
    window.addEventListener("hashchange", show);
    window.addEventListener("resize", drawIndex);
    search();
    show();
  } catch (error) {
    fail(error);
  }
})();
