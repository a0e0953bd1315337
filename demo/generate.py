#!/usr/bin/env python3
"""Writes crm-dictionary.sql: the schema dictionary of an invented help-desk and
field-service CRM, with the physical tables its catalogue lists.

Deterministic: the same script always writes the same file.
    python3 demo/generate.py > demo/crm-dictionary.sql
"""

import sys

# Table types in the order the name map lists them: (type id, name, group).
# The group fills the name map's second column, which nobody reads.
TYPES = [
    (100, "account", "core"), (101, "person", "core"), (102, "site", "core"),
    (103, "address", "core"), (104, "asset", "core"), (105, "product", "core"),
    (106, "part", "stock"), (107, "stock_place", "stock"), (108, "ticket", "desk"),
    (109, "ticket_event", "desk"), (110, "queue", "desk"), (111, "crew", "field"),
    (112, "technician", "field"), (113, "skill", "field"), (114, "visit", "field"),
    (115, "visit_step", "field"), (116, "checklist", "field"), (117, "timesheet", "field"),
    (118, "expense", "field"), (119, "invoice", "billing"), (120, "invoice_line", "billing"),
    (121, "contract", "billing"), (122, "contract_item", "billing"), (123, "sla_plan", "desk"),
    (124, "escalation", "desk"), (125, "quote", "sales"), (126, "quote_line", "sales"),
    (127, "price_book", "sales"), (128, "warranty", "billing"), (129, "callback", "desk"),
    (130, "campaign", "sales"), (131, "lead", "sales"), (132, "vehicle", "field"),
    (133, "shift", "field"), (134, "knowledge_item", "desk"), (135, "survey", "desk"),
    (136, "survey_answer", "desk"), (137, "note_entry", None), (138, "attachment", None),
    (139, "region", "core"), (140, "login", "core"), (141, "holiday", None),
    (4001, "x_loyalty_tier", "user"), (4002, "x_dispatch_snap_qvr", "user"),
]

# A retired type: its relation rows are still in the dictionary, its name map row is gone.
RETIRED = (150, "retired_form")

# One-to-many pairs: (parent, child, role). Role tells apart several relations between
# the same two tables; the child's pointer column bears the child-side relation name.
SIMPLE = [
    ("account", "person", None), ("account", "site", None), ("account", "ticket", None),
    ("account", "contract", None), ("account", "invoice", "billed"), ("account", "quote", None),
    ("account", "asset", "owned"), ("account", "lead", "converted"), ("account", "callback", None),
    ("x_loyalty_tier", "account", None), ("account", "account", "subsidiary"),
    ("person", "ticket", "reported"), ("person", "ticket", "contact"), ("person", "callback", None),
    ("person", "survey", "respondent"), ("person", "person", "reports_to"), ("person", "lead", None),
    ("person", "quote", "requested"), ("person", "visit", "onsite_contact"),
    ("address", "site", None), ("address", "person", "home"), ("address", "account", "billing"),
    ("site", "asset", "installed"), ("site", "visit", None), ("site", "ticket", None),
    ("site", "stock_place", None), ("region", "site", None), ("region", "crew", None),
    ("region", "price_book", None), ("region", "sla_plan", None), ("region", "technician", "home"),
    ("product", "asset", None), ("product", "quote_line", None), ("product", "invoice_line", None),
    ("product", "contract_item", None), ("product", "warranty", None), ("product", "part", "spare"),
    ("asset", "warranty", "covered"), ("asset", "ticket", "reported_on"), ("asset", "visit", None),
    ("asset", "asset", "component"),
    ("ticket", "ticket_event", None), ("ticket", "visit", None), ("ticket", "escalation", None),
    ("ticket", "callback", None), ("ticket", "ticket", "follow_up"), ("ticket", "invoice_line", None),
    ("queue", "ticket", None), ("queue", "escalation", "target"), ("queue", "queue", "overflow"),
    ("crew", "technician", None), ("crew", "shift", None), ("crew", "vehicle", None),
    ("technician", "visit", "assigned"), ("technician", "timesheet", None),
    ("technician", "expense", None), ("technician", "ticket", "owner"),
    ("technician", "technician", "mentor"), ("technician", "shift", "on_duty"),
    ("visit", "visit_step", None), ("visit", "timesheet", None), ("visit", "expense", None),
    ("visit", "invoice_line", None), ("visit", "visit", "revisit"),
    ("visit", "x_dispatch_snap_qvr", None), ("technician", "x_dispatch_snap_qvr", None),
    ("checklist", "visit_step", None), ("checklist", "checklist", "variant"),
    ("part", "visit_step", "used"), ("part", "expense", None), ("stock_place", "part", "home"),
    ("vehicle", "stock_place", None), ("vehicle", "expense", None),
    ("invoice", "invoice_line", None), ("invoice", "invoice", "credit_note"),
    ("contract", "contract_item", None), ("contract", "invoice", None), ("contract", "ticket", None),
    ("contract", "contract", "renewal"), ("sla_plan", "contract", None), ("sla_plan", "ticket", None),
    ("sla_plan", "escalation", None), ("quote", "quote_line", None), ("quote", "contract", "origin"),
    ("quote", "quote", "revision"), ("price_book", "quote", None), ("price_book", "contract", None),
    ("campaign", "lead", None), ("campaign", "survey", None), ("lead", "quote", None),
    ("lead", "callback", None), ("shift", "timesheet", None), ("survey", "survey_answer", None),
    ("login", "ticket_event", "author"), ("login", "note_entry", "author"),
    ("login", "escalation", "raised"), ("login", "knowledge_item", "author"),
    ("knowledge_item", "knowledge_item", "supersedes"), ("warranty", "ticket", "claim"),
    ("account", "price_book", "negotiated"), ("escalation", "callback", None),
    ("sla_plan", "warranty", None), ("crew", "visit", "dispatched"),
    ("contract_item", "ticket", "covered_by"),
]

# Focus relations: one child table whose pointer column and type-id column point at
# a row of any of several parent tables.  child: (pointer column, type column, parents)
FOCUS = {
    "note_entry": ("note_target", "note_target_type",
                   ["account", "person", "site", "asset", "ticket", "visit", "contract",
                    "invoice", "quote", "lead", "technician"]),
    "attachment": ("attach_ref", "attach_ref_type",
                   ["ticket", "visit", "asset", "contract", "invoice", "quote",
                    "knowledge_item", "expense", "visit_step"]),
    "survey": ("subject_ref", "subject_type", ["ticket", "visit"]),
}

# Many-to-many pairs: (first, second, role, physical table).  The physical table is
# "listed" (table_mtm_..., named the way the side the name map lists first builds it),
# "plain" (mtm_..., without the prefix, so the catalogue does not list it), or None.
MTM = [
    ("technician", "skill", None, "listed"), ("part", "stock_place", "stocked", "listed"),
    ("knowledge_item", "knowledge_item", "see_also", "listed"),
    ("price_book", "product", None, "listed"), ("crew", "region", "covers", "listed"),
    ("vehicle", "technician", "driver", "listed"), ("ticket", "asset", "affected", "listed"),
    ("knowledge_item", "ticket", "solves", "plain"), ("knowledge_item", "product", None, "plain"),
    ("asset", "contract_item", "covered", "plain"), ("campaign", "account", "target", "plain"),
    ("technician", "region", "serves", "plain"), ("skill", "ticket", "required", "plain"),
    ("skill", "checklist", None, "plain"), ("part", "product", "fits", "plain"),
    ("queue", "technician", "member", "plain"), ("sla_plan", "product", None, None),
    ("person", "campaign", "contacted", None), ("site", "crew", "preferred", None),
]

# Rows of kinds that describe no join the import file can hold: one-to-one links
# (2 on the holder, 4 on the held) and computed links (0).
# (type, rel_name, rel_type, target, inverse, rel_flags)
OTHER = [
    ("technician", "technician2login", 2, "login", "login2technician", 0),
    ("login", "login2technician", 4, "technician", "technician2login", 0),
    ("person", "person2login", 2, "login", "login2person", 0),
    ("login", "login2person", 4, "person", "person2login", 0),
    ("ticket", "ticket2latest_event", 0, "ticket_event", "ticket_event2latest_of", 0),
    ("account", "account2primary_site", 0, "site", "site2primary_of", 2),
    ("callback", "callback2any_subject", 0, "ticket", "ticket2callback_subject", 1),
]

# What the catalogue has that the dictionary does not expect, as an upgrade or a
# customisation leaves it: pointer and type columns dropped while the dictionary
# still names them, a table keyed by another column than objid, a pointer column
# of text, and a table whose name matches table_stock_place where "_" stands for
# any character (its columns stay its own).
DROPPED_COLUMNS = {
    "lead": ["lead2account_converted"], "escalation": ["escalation2queue_target"],
    "visit": ["visit2person_onsite_contact"], "survey": ["subject_type"],
}
KEYED_OTHERWISE = {"campaign": "campaign_no"}
TEXT_POINTERS = {"callback2account": "VARCHAR(20)"}
LOOKALIKE = ("table_stock0place", ["objid INTEGER PRIMARY KEY", "shelf_code VARCHAR(12)"])

COMMENTS = [
    "Added with the field-service module", "Shown on the detail form",
    "Kept for the nightly export", "Don't delete: used by the billing job",
    "Filled by the dispatch board", "Renamed in release 4",
]

TYPE_ID = {name: tid for tid, name, _ in TYPES}
TYPE_ID[RETIRED[1]] = RETIRED[0]
ORDER = {name: i for i, (_, name, _) in enumerate(TYPES)}


def rel_name(owner, target, role):
    return f"{owner}2{target}" + (f"_{role}" if role else "")


def build_rows():
    """Relation rows as dicts, one list per owning type, each pair sharing a gen_rel_id."""
    rows = {tid: [] for tid in TYPE_ID.values()}
    gen = [7000]
    columns = {name: [] for name in TYPE_ID}   # child columns of each physical table

    def pair(a, b):
        gen[0] += 1
        for r in (a, b):
            r["gen_rel_id"] = gen[0]
            rows[TYPE_ID[r["owner"]]].append(r)

    def row(owner, name, kind, target, inverse, flags=0, phy=None, fld=None):
        return dict(owner=owner, rel_name=name, rel_type=kind, target=target,
                    inverse=inverse, flags=flags, phy=phy, fld=fld)

    for i, (parent, child, role) in enumerate(SIMPLE):
        if parent == child:
            down, up = rel_name(parent, child, role), rel_name(child, parent, role + "_of")
        else:
            down, up = rel_name(parent, child, role), rel_name(child, parent, role)
        flags = (0, 0, 4, 0, 8, 0, 2)[i % 7]
        pair(row(parent, down, 1, child, up, flags), row(child, up, 3, parent, down, flags))
        columns[child].append(up)

    pair(row("ticket", "ticket2retired_form", 1, RETIRED[1], "retired_form2ticket"),
         row(RETIRED[1], "retired_form2ticket", 3, "ticket", "ticket2retired_form"))
    pair(row("account", "account2retired_form", 1, RETIRED[1], "retired_form2account"),
         row(RETIRED[1], "retired_form2account", 3, "account", "account2retired_form"))

    for child, (phy, fld, parents) in FOCUS.items():
        columns[child] += [phy, fld]
        for i, parent in enumerate(parents):
            flags = 5 if i % 4 == 3 else 1
            down, up = rel_name(parent, child, None), rel_name(child, parent, None)
            pair(row(parent, down, 1, child, up, flags, phy, fld),
                 row(child, up, 3, parent, down, flags, phy, fld))

    mtm = []
    for first, second, role in ((a, b, r) for a, b, r, _ in MTM):
        if first == second:
            left, right = rel_name(first, second, role), rel_name(second, first, role + "_of")
        else:
            left, right = rel_name(first, second, role), rel_name(second, first, role)
        a = row(first, left, 5, second, right)
        b = row(second, right, 5, first, left)
        pair(a, b)
        mtm.append((a, b))

    for owner, name, kind, target, inverse, flags in OTHER:
        gen[0] += 1
        r = row(owner, name, kind, target, inverse, flags)
        r["gen_rel_id"] = gen[0]
        rows[TYPE_ID[owner]].append(r)

    # spec_rel_id: the relation's ordinal within its own type. The two sides of a
    # many-to-many pair must differ; a clash moves the second side's row forward.
    for _ in range(len(mtm) + 1):
        for owned in rows.values():
            for n, r in enumerate(owned, start=1):
                r["spec_rel_id"] = n
        clash = next(((a, b) for a, b in mtm if a["spec_rel_id"] == b["spec_rel_id"]), None)
        if clash is None:
            break
        owned = rows[TYPE_ID[clash[1]["owner"]]]
        owned.remove(clash[1])
        owned.insert(0, clash[1])

    names = [r["rel_name"] for owned in rows.values() for r in owned]
    assert len(names) == len(set(names)), "relation names must be unique"
    for a, b in mtm:
        assert a["spec_rel_id"] != b["spec_rel_id"], (a["rel_name"], b["rel_name"])
    return rows, columns, mtm


def mtm_names(a, b):
    """The name built from the side the name map lists first, and the reverse one."""
    if ORDER[b["owner"]] < ORDER[a["owner"]]:
        a, b = b, a
    first = f"mtm_{a['owner']}{a['spec_rel_id']}_{b['owner']}{b['spec_rel_id']}"
    second = f"mtm_{b['owner']}{b['spec_rel_id']}_{a['owner']}{a['spec_rel_id']}"
    return first, second, a, b


def sql_text(value):
    if value is None:
        return "NULL"
    if isinstance(value, int):
        return str(value)
    return "'" + value.replace("'", "''") + "'"


def main(out):
    rows, columns, mtm = build_rows()
    kind_check = []
    w = out.write
    w("-- Schema dictionary of an invented help-desk and field-service CRM, with the\n"
      "-- physical tables its catalogue lists. Written by generate.py; do not edit.\n\n")
    w("CREATE VIEW sysobjects AS SELECT name, 'U' AS xtype FROM sqlite_master WHERE type = 'table';\n\n")
    w("CREATE TABLE adp_tbl_name_map (type_id INTEGER NOT NULL, type_group VARCHAR(20),\n"
      "  type_name VARCHAR(64) NOT NULL);\n")
    w("CREATE TABLE adp_sch_rel_info (type_id INTEGER NOT NULL, rel_name VARCHAR(64) NOT NULL,\n"
      "  rel_type INTEGER NOT NULL, target_name VARCHAR(64) NOT NULL, gen_rel_id INTEGER NOT NULL,\n"
      "  spec_rel_id INTEGER NOT NULL, inv_rel_name VARCHAR(64) NOT NULL, comments VARCHAR(255),\n"
      "  rel_flags INTEGER NOT NULL, rel_phy_name VARCHAR(64), focus_fldname VARCHAR(64));\n\n")
    w("BEGIN;\n")
    for tid, name, group in TYPES:
        w(f"INSERT INTO adp_tbl_name_map VALUES ({tid}, {sql_text(group)}, {sql_text(name)});\n")
    w("\n")
    k = 0
    for tid in sorted(rows):
        for r in rows[tid]:
            k += 1
            comment = COMMENTS[(k // 3) % len(COMMENTS)] if k % 3 == 0 else None
            values = [tid, r["rel_name"], r["rel_type"], r["target"], r["gen_rel_id"],
                      r["spec_rel_id"], r["inverse"], comment, r["flags"], r["phy"], r["fld"]]
            w("INSERT INTO adp_sch_rel_info VALUES (" + ", ".join(map(sql_text, values)) + ");\n")
    w("COMMIT;\n\n")

    w("-- Physical tables. Each pointer column bears the child-side relation name.\n")
    for _, name, _ in TYPES:
        key = KEYED_OTHERWISE.get(name, "objid")
        cols = [f"{key} INTEGER PRIMARY KEY"] + [f"{c} {TEXT_POINTERS.get(c, 'INTEGER')}" for c in columns[name]
                                                  if c not in DROPPED_COLUMNS.get(name, [])]
        w(f"CREATE TABLE table_{name} ({', '.join(cols)});\n")
    w(f"CREATE TABLE {LOOKALIKE[0]} ({', '.join(LOOKALIKE[1])});\n")
    w("\n-- Many-to-many tables; the catalogue lists only those with the table_ prefix.\n")
    listed = ["table_" + name for _, name, _ in TYPES] + [LOOKALIKE[0]]
    tables = []
    for (a, b), (_, _, _, kind) in zip(mtm, MTM):
        first, second, a, b = mtm_names(a, b)
        if kind == "listed":
            listed.append("table_" + first)
        if kind is not None:
            tables.append((("table_" + first) if kind == "listed" else second, a, b))
        kind_check.append((first, kind == "listed"))
    for name, a, b in tables:
        w(f"CREATE TABLE {name} (objid INTEGER PRIMARY KEY, "
          f"{a['rel_name']} INTEGER, {b['rel_name']} INTEGER);\n")

    # The name built from the first-listed side must be found in the catalogue's
    # list exactly for the pairs meant to have it.
    catalogue = "|".join(n for n in listed if not n.lower().startswith("table_x_")
                         or not n.lower().endswith("_qvr")).lower()
    for first, meant in kind_check:
        assert (first.lower() in catalogue) == meant, first


if __name__ == "__main__":
    main(sys.stdout)
