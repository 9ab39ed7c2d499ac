# Writes the atom and bond tables of a chemical component in mmCIF
# (_chem_comp_atom, _chem_comp_bond) again in the layout of the wwPDB
# Chemical Component Dictionary's entries that varnex reads, whatever
# layout the file gives them in:
#
#   awk [-v ring="A1-A2 A2-A3 ..."] -f dictionary_tables.awk IN.cif > OUT.cif
#
# The tables are read by their tags, in any order; a value may be bare or
# quoted, and a row may run over several lines. Each table is written with
# the dictionary's tags in the dictionary's order, one row per line, each
# value as the file writes it (quotes included):
#
#   atoms: comp_id atom_id alt_atom_id type_symbol charge pdbx_align
#          pdbx_aromatic_flag pdbx_leaving_atom_flag pdbx_stereo_config
#          model_Cartn_x/y/z pdbx_model_Cartn_x/y/z_ideal
#          pdbx_component_atom_id pdbx_component_comp_id pdbx_ordinal
#   bonds: comp_id atom_id_1 atom_id_2 value_order pdbx_aromatic_flag
#          pdbx_stereo_config pdbx_ordinal
#
# A column that the file lacks gets a placeholder: alt_atom_id and
# pdbx_component_atom_id the atom's own id, pdbx_component_comp_id its
# comp_id, charge 0, pdbx_align 1, the leaving-atom and stereo flags N, the
# ordinal the row's number in its table, a missing coordinate set the other
# one. A column that the layout lacks is dropped. A ? or . where varnex
# needs an integer (charge, pdbx_align, the ordinals) becomes 0.
#
# Aromatic flags come from the file. A table without them takes them from
# `ring`: the bonds of the aromatic rings, each as the names of its two
# atoms joined by "-", parted by blanks; an atom is aromatic when a ring
# bond names it. Without flags or ring every flag is N, and varnex opens an
# aromatic ring as a saturated one.
#
# Every other line is written as it stands. A table that cannot be
# completed (no atom ids, elements or coordinates; a row cut short), or a
# ring atom or bond that the tables lack, ends the script with a message on
# standard error and status 1.

BEGIN {
    atom_layout = "comp_id atom_id alt_atom_id type_symbol charge pdbx_align pdbx_aromatic_flag " \
                  "pdbx_leaving_atom_flag pdbx_stereo_config model_Cartn_x model_Cartn_y model_Cartn_z " \
                  "pdbx_model_Cartn_x_ideal pdbx_model_Cartn_y_ideal pdbx_model_Cartn_z_ideal " \
                  "pdbx_component_atom_id pdbx_component_comp_id pdbx_ordinal"
    bond_layout = "comp_id atom_id_1 atom_id_2 value_order pdbx_aromatic_flag pdbx_stereo_config pdbx_ordinal"
    read_ring()
    mode = "text"    # text, loop (a loop_ line held), tags, rows
}

# ---- the ring bonds ------------------------------------------------------

function read_ring(    n, i, pair, at, names) {
    n = split(ring, names, /[ \t]+/)
    for (i = 1; i <= n; i++) {
        pair = names[i]
        if (pair == "") continue
        at = index(pair, "-")
        if (at < 2 || at == length(pair))
            fail("ring: \"" pair "\" is not two atom names joined by \"-\"")
        ring_bond[substr(pair, 1, at - 1) SUBSEP substr(pair, at + 1)] = pair
        ring_atom[substr(pair, 1, at - 1)] = 1
        ring_atom[substr(pair, at + 1)] = 1
        ring_given = 1
    }
}

function in_ring_bond(a, b) { return ((a SUBSEP b) in ring_bond) || ((b SUBSEP a) in ring_bond) }

# ---- messages ------------------------------------------------------------

function fail(message) {
    printf "dictionary_tables.awk: %s%s\n", (FILENAME == "" ? "" : FILENAME ": "), message > "/dev/stderr"
    failed = 1
    exit 1
}

# ---- values --------------------------------------------------------------

function is_blank(c) { return c == " " || c == "\t" }

# Splits a line into its values: a quoted value ends at its closing quote
# followed by a blank or the end of the line, so that it may hold blanks
# and the other quote. Returns the number of values, stored from
# values[count + 1] on.
function split_values(line, values, count,    i, len, c, start, q) {
    len = length(line)
    i = 1
    while (i <= len) {
        c = substr(line, i, 1)
        if (is_blank(c)) { i++; continue }
        start = i
        if (c == "'" || c == "\"") {
            q = c
            i++
            while (i <= len && !(substr(line, i, 1) == q && (i == len || is_blank(substr(line, i + 1, 1))))) i++
            i++
        } else {
            while (i <= len && !is_blank(substr(line, i, 1))) i++
        }
        values[++count] = substr(line, start, i - start)
    }
    return count
}

# A value without its quotes, as names are compared.
function unquoted(v,    c) {
    c = substr(v, 1, 1)
    if (length(v) >= 2 && (c == "'" || c == "\"") && substr(v, length(v), 1) == c) return substr(v, 2, length(v) - 2)
    return v
}

# An integer column: a null (? or .) is 0.
function integer(v) { return (v == "?" || v == ".") ? 0 : v }

function trim(s) {
    sub(/^[ \t]+/, "", s)
    sub(/[ \t\r]+$/, "", s)
    return s
}

# ---- one table -----------------------------------------------------------

# The file's value of a column of the row being written, or `otherwise`
# where the file has no such column.
function value(name, otherwise) { return (name in column) ? row[column[name]] : otherwise }

function has(name) { return name in column }

function start_table(kind) {
    table = kind
    tags = 0
    rows = 0
    pending = 0
    held_lines = 0
    split("", column)
}

function add_tag(line,    tag) {
    tag = trim(line)
    sub(/[ \t].*/, "", tag)
    tag = tolower(substr(tag, index(tag, ".") + 1))
    column[tag] = ++tags
}

# The header: the layout's tags, once the file's are known.
function write_header(    names, n, i, category) {
    if (table == "atom") {
        category = "_chem_comp_atom."
        n = split(atom_layout, names, " ")
        need("comp_id"); need("atom_id"); need("type_symbol")
        model = has("model_cartn_x") && has("model_cartn_y") && has("model_cartn_z")
        ideal = has("pdbx_model_cartn_x_ideal") && has("pdbx_model_cartn_y_ideal") && has("pdbx_model_cartn_z_ideal")
        if (!model && !ideal)
            fail("the _chem_comp_atom table has neither model_Cartn_x, _y, _z nor pdbx_model_Cartn_x_ideal, _y, _z")
    } else {
        category = "_chem_comp_bond."
        n = split(bond_layout, names, " ")
        need("comp_id"); need("atom_id_1"); need("atom_id_2"); need("value_order")
    }
    print held_loop_line
    for (i = 1; i <= n; i++) print category names[i]
}

function need(name) {
    if (!has(name)) fail("the _chem_comp_" table " table has no column " name)
}

# Takes the values of one more line; writes each row they complete.
function add_row_line(line,    i, k) {
    if (substr(trim(line), 1, 1) == ";")
        fail("line " FNR ": a text field (a line that begins with \";\") in the _chem_comp_" table " table cannot be read")
    pending = split_values(line, pending_value, pending)
    while (pending >= tags) {
        for (i = 1; i <= tags; i++) row[i] = pending_value[i]
        for (i = tags + 1; i <= pending; i++) pending_value[i - tags] = pending_value[i]
        pending -= tags
        rows++
        if (table == "atom") write_atom_row(); else write_bond_row()
    }
}

function write_atom_row(    comp, atom, aromatic, model_xyz, ideal_xyz) {
    comp = value("comp_id")
    atom = value("atom_id")
    seen_atom[unquoted(atom)] = 1
    if (has("pdbx_aromatic_flag")) aromatic = value("pdbx_aromatic_flag")
    else aromatic = (unquoted(atom) in ring_atom) ? "Y" : "N"
    model_xyz = value("model_cartn_x") " " value("model_cartn_y") " " value("model_cartn_z")
    ideal_xyz = value("pdbx_model_cartn_x_ideal") " " value("pdbx_model_cartn_y_ideal") " " value("pdbx_model_cartn_z_ideal")
    if (!model) model_xyz = ideal_xyz
    if (!ideal) ideal_xyz = model_xyz
    print comp, atom, value("alt_atom_id", atom), value("type_symbol"), integer(value("charge", 0)),
          integer(value("pdbx_align", 1)), aromatic, value("pdbx_leaving_atom_flag", "N"),
          value("pdbx_stereo_config", "N"), model_xyz, ideal_xyz, value("pdbx_component_atom_id", atom),
          value("pdbx_component_comp_id", comp), integer(value("pdbx_ordinal", rows))
}

function write_bond_row(    a, b, aromatic) {
    a = unquoted(value("atom_id_1"))
    b = unquoted(value("atom_id_2"))
    if (in_ring_bond(a, b)) seen_bond[a SUBSEP b] = seen_bond[b SUBSEP a] = 1
    if (has("pdbx_aromatic_flag")) aromatic = value("pdbx_aromatic_flag")
    else aromatic = in_ring_bond(a, b) ? "Y" : "N"
    print value("comp_id"), value("atom_id_1"), value("atom_id_2"), value("value_order"), aromatic,
          value("pdbx_stereo_config", "N"), integer(value("pdbx_ordinal", rows))
}

function end_table(    i) {
    if (mode == "tags") write_header()
    if (pending > 0)
        fail("the last row of the _chem_comp_" table " table has " pending " of its " tags " values")
    for (i = 1; i <= held_lines; i++) print held_line[i]
    mode = "text"
}

# ---- the lines -----------------------------------------------------------

# A line that ends the rows of a table: a tag, a loop, a data block.
function ends_rows(line,    t) {
    t = tolower(trim(line))
    return substr(t, 1, 1) == "_" || t ~ /^(loop_|data_|save_|global_|stop_)/
}

function table_of(line,    t) {
    t = tolower(trim(line))
    if (substr(t, 1, 16) == "_chem_comp_atom.") return "atom"
    if (substr(t, 1, 16) == "_chem_comp_bond.") return "bond"
    return ""
}

{
    line = $0
    sub(/\r$/, "", line)
}

# The rules below run in this order on each line; a rule that ends what it
# found leaves the line to the rules after it.
mode == "loop" {
    kind = table_of(line)
    if (kind != "") {
        start_table(kind)
        add_tag(line)
        mode = "tags"
        next
    }
    print held_loop_line
    mode = "text"
}

mode == "tags" {
    if (substr(trim(line), 1, 1) == "_") {
        add_tag(line)
        next
    }
    write_header()
    mode = "rows"
}

mode == "rows" && !ends_rows(line) {
    t = trim(line)
    # Comments and blank lines among or after the rows follow the table.
    if (t == "" || substr(t, 1, 1) == "#") held_line[++held_lines] = $0
    else add_row_line(line)
    next
}

mode == "rows" { end_table() }

mode == "text" && tolower(trim(line)) == "loop_" {
    held_loop_line = $0
    mode = "loop"
    next
}

mode == "text" { print }

END {
    if (failed) exit 1
    if (mode == "loop") print held_loop_line
    if (mode == "tags" || mode == "rows") end_table()
    if (!ring_given) exit 0
    for (k in ring_atom)
        if (!(k in seen_atom)) fail("ring: the atom " k " is not in the _chem_comp_atom table")
    for (k in ring_bond)
        if (!(k in seen_bond)) fail("ring: the bond " ring_bond[k] " is not in the _chem_comp_bond table")
}
