// ZorvinView: the drawing code of zorvinsim's run pages, fed from a file or
// live.  It reads record lines of the event log (the text of the log, one
// record per line, version 2) into a run state that grows with every line,
// and draws that state: the topology, the timeline, the tournament table
// and the configuration.  It works nothing out from the protocol: what it
// draws is what the model's facts say (a MAC's tournament, the outcome of
// each bit, a win, what an Air put on the medium and which neighbour lost
// a carrier copy, a collision, a prioritization error, the Observer's open
// and close of a tournament with its counts), so the tournament table is
// the Observer's vectors.
//
// Entry points (the only names other pages use):
//
//   var view = ZorvinView.create(root, options)
//       Builds the panels inside `root`, an empty element; one view per
//       page (the panels carry ids).  options (all optional):
//         onNodeClick(node)  called after a click on a node of the
//                            topology or a row of the timeline, with the
//                            node ({index, path, id, mac, radio, air,
//                            streams: module ids}) or null
//         follow             true: without a window set, the timeline
//                            keeps showing the run up to its latest time
//                            and the cursor stays at that time until the
//                            user places it (a live feed); false
//                            (default): as set
//   view.addLines(lines)
//       Applies an array of record lines (texts without their "\n"), in
//       order; call it as often as lines arrive.  The first line is the
//       log's `elog` record, then come its head (run, config, window,
//       module, display), then anything a log holds in its order: `event`
//       lines give the time of the bubbles after them (a bubble takes the
//       latest time seen), `send` lines are not needed.  A log version
//       other than 2, a line before the `elog` record or a line that is
//       not a record throws a ZorvinView.FormatError naming it.
//   view.setWindow(t0, t1)
//       The span of simulated time (seconds) the page shows and counts
//       (the tournaments closed in it, the data messages sent, the
//       prioritization errors); null, null: the run's recorded span.
//   view.redraw()
//       Draws what was added or changed, at most once per animation frame.
//   view.reset()             forgets the run: the next lines are a new
//                            log, from its `elog` record
//   view.selectNode(index)   as a click on node `index` (null: none)
//   view.setCursor(t)        the cursor's time (seconds)
//   view.state               the run state (read only): nodes, rows,
//                            prioErrors, windows, config, now, end, ...
//   ZorvinView.fields(line)  a record line's fields: words and numbers as
//                            text, strings unescaped
//   ZorvinView.read(lines)   the run state of record lines, without a page
//   ZorvinView.FORMAT        the event log's version and the names of the
//                            fields of each record and fact, from the
//                            format's description
//
// Every text from the lines goes into the page through textContent or an
// attribute, never as markup.
var ZorvinView = (function () {
  "use strict";

  // -- the event log's format, written by cmake/generate_formats.py from
  // tools/zorvin/formats/event-log.json: do not edit.
  var FORMAT = {
    version: 2,
    factHead: ["time", "module"],
    records: {
      "elog": ["version"],
      "run": ["run", "network"],
      "config": ["section", "key", "value"],
      "window": ["start", "end"],
      "module": ["id", "parent", "path", "type"],
      "display": ["module", "text"],
      "bubble": ["module", "text"],
      "event": ["number", "time", "module", "message", "kind", "sender", "send_time", "name"],
      "send": ["message", "kind", "sender", "arrival_module", "arrival_time", "name"],
      "end": ["events", "time"]
    },
    facts: {
      "neighbour": ["node", "list"],
      "queue": ["length", "change"],
      "tournament": ["number", "sot", "bits", "priority"],
      "bit": ["bit", "slot1", "slot2", "outcome"],
      "win": ["number"],
      "medium": ["what"],
      "lost": ["node"],
      "collision": [],
      "prioerror": ["node", "list", "priority", "message_priority"],
      "open": [],
      "close": ["number", "transmissions", "collisions", "prio_errors"]
    }
  };
  // -- end of the generated block
  var SVG = "http://www.w3.org/2000/svg";
  var VERSION = FORMAT.version;
  // Where each field stands in the fields a reader below is given, by
  // record word and field name (AT.tournament.sot): a record's reader gets
  // every field of its line, the word first; a fact's reader those after
  // the fact's head (time, module), which stand at HEAD.time, HEAD.module.
  var AT = {}, HEAD = {};
  [[FORMAT.records, 1], [FORMAT.facts, 0]].forEach(function (pair) {
    Object.keys(pair[0]).forEach(function (word) {
      AT[word] = {};
      pair[0][word].forEach(function (name, i) { AT[word][name] = pair[1] + i; });
    });
  });
  FORMAT.factHead.forEach(function (name, i) { HEAD[name] = 1 + i; });
  // Kinds of carrier bursts: what the MAC said it sent at that time.
  var OTHER = 0, SOT = 1, DOMINANT = 2, REPEAT = 3;
  var ROW_H = 14, AXIS_H = 22, GUTTER = 62;
  var COLOURS = {
    bursts: ["#9c36b5", "#7b8794", "#1c4f9c", "#6fa0e0"],  // other, start of tournament, dominant, repeat
    bit: ["#e3ecf8", "#f8ecd9"], sot: "#eceff3", gap: "#e9ecef",
    data: "#2f9e44", missed: "#f76707", collision: "#d62728", lost: "#d62728",
    cursor: "#c92a2a", won: "#2f9e44", lostTournament: "#5b6775",
    sel: "#ffe3e3", hop1: "#fff0e6", hop2: "#fff8e1", band: "#f7f9fb"
  };

  function FormatError(message) { this.name = "FormatError"; this.message = message; }
  FormatError.prototype = Object.create(Error.prototype);

  // ------------------------------------------------------- reading lines

  // The fields of a record line: bare words and numbers as text, strings
  // unescaped (\\ \" \n \t).
  function fields(line) {
    if (line.indexOf('"') < 0) return line.split(" ");
    var out = [], i = 0, n = line.length;
    while (i < n) {
      if (line[i] === '"') {
        var text = "", j = i + 1;
        for (; j < n && line[j] !== '"'; j++) {
          if (line[j] === "\\") {
            j++;
            var c = line[j];
            text += c === "n" ? "\n" : c === "t" ? "\t" : c;
          } else {
            text += line[j];
          }
        }
        if (j >= n) throw new FormatError("unterminated string in: " + line);
        out.push(text);
        i = j + 2;
      } else {
        var blank = line.indexOf(" ", i);
        if (blank < 0) blank = n;
        out.push(line.slice(i, blank));
        i = blank + 1;
      }
    }
    return out;
  }

  function number(text, line) {
    var v = Number(text);
    if (text === "" || !isFinite(v)) throw new FormatError("not a number: " + line);
    return v;
  }

  // ----------------------------------------------------------- run state

  // A node: its index, module ids, position, neighbour lists (indices) and
  // what it did, in time order.  Flat lists: bursts [start, end, kind],
  // data [start, end], queue [time, length]; a start before the log is
  // -Infinity, an end not yet seen +Infinity.
  function Node(index, id, path) {
    this.index = index; this.id = id; this.path = path;
    this.mac = -1; this.radio = -1; this.air = -1; this.streams = [];
    this.x = 0; this.y = 0; this.placed = false;
    this.n1 = []; this.n2 = [];
    this.bursts = []; this.openBurst = -1; this.unclassified = 0;
    this.data = []; this.openData = -1;
    this.lost = [];      // [burst offset, neighbour index] of copies others lost
    this.missed = [];    // [sender index, burst offset] of copies it lost
    this.collisions = [];
    this.tournaments = [];  // its parts in tournaments, in time order
    this.current = null;    // the tournament whose bits come next
    this.boundary = -Infinity;  // where its next bit began
    this.wins = [];          // times it handed a data message to its radio
    this.prioErrors = [];    // times of the prioritization errors it took part in
    this.queue = []; this.dropped = [];
    this.bubbles = [];       // [time, text]
  }

  function RunState() {
    this.version = null; this.run = null; this.network = "";
    this.config = []; this.windows = [];
    this.modules = new Map();   // id -> {id, parent, path, type}
    this.top = null;
    this.nodes = [];            // in index order
    this.byIndex = new Map();
    this.nodeOf = new Map();    // module id of a node or its part -> node
    this.rows = [];             // the Observer's closed tournaments
    this.openRow = null;
    this.prioErrors = [];
    this.now = 0;               // the latest time of an event or fact
    this.eventNumber = null;    // the latest event line's number
    this.end = null;            // {events, time} of the end record
    this.structure = 0;         // grows when nodes, places or links change
    this.changedRows = new Set();  // closed rows whose winners changed since drawn
  }

  var NODE_NAME = /^node\[([0-9]+)\]$/, PART_NAME = /^(mac|radio|air|stream)(?:\[[0-9]+\])?$/;

  RunState.prototype.module = function (f) {
    var a = AT.module, m = { id: Number(f[a.id]), parent: Number(f[a.parent]), path: f[a.path], type: f[a.type] };
    this.modules.set(m.id, m);
    var name = m.path.slice(m.path.lastIndexOf(".") + 1), match;
    if (m.parent === -1) {
      this.top = m.id;
    } else if (m.parent === this.top && (match = NODE_NAME.exec(name))) {
      var node = new Node(Number(match[1]), m.id, m.path);
      this.byIndex.set(node.index, node);
      this.nodes.push(node);
      this.nodes.sort(function (a, b) { return a.index - b.index; });
      this.nodeOf.set(m.id, node);
      this.structure++;
    } else if (this.nodeOf.has(m.parent) && this.nodeOf.get(m.parent).id === m.parent &&
               (match = PART_NAME.exec(name))) {
      var owner = this.nodeOf.get(m.parent);
      if (match[1] === "stream") owner.streams.push(m.id); else owner[match[1]] = m.id;
      this.nodeOf.set(m.id, owner);
    }
  };

  // A node's position is the `p` tag of its display string.
  RunState.prototype.display = function (f) {
    var a = AT.display, node = this.nodeOf.get(Number(f[a.module]));
    if (!node || node.id !== Number(f[a.module])) return;
    f[a.text].split(";").forEach(function (tag) {
      if (tag.slice(0, 2) !== "p=") return;
      var xy = tag.slice(2).split(","), x = Number(xy[0]), y = Number(xy[1]);
      if (xy.length >= 2 && xy[0] !== "" && xy[1] !== "" && isFinite(x) && isFinite(y)) {
        node.x = x; node.y = y; node.placed = true;
        this.structure++;
      }
    }, this);
  };

  // The record words other than facts.
  var RECORDS = {
    elog: function (f, line) {
      var text = f[AT.elog.version], v = number(text, line);
      if (v !== VERSION) {
        throw new FormatError("an event log of version " + text + "; this page draws version " + VERSION +
          (v < VERSION ? ", whose records hold the model's facts: record the run again" : ""));
      }
      this.version = v;
    },
    run: function (f) { this.run = Number(f[AT.run.run]); this.network = f[AT.run.network]; },
    config: function (f) { this.config.push([f[AT.config.section], f[AT.config.key], f[AT.config.value]]); },
    window: function (f, line) {
      var a = AT.window;
      this.windows.push([number(f[a.start], line), f.length > a.end ? number(f[a.end], line) : Infinity]);
    },
    module: function (f) { this.module(f); },
    display: function (f) { this.display(f); },
    bubble: function (f) {
      var node = this.nodeOf.get(Number(f[AT.bubble.module]));
      if (node) node.bubbles.push([this.now, f[AT.bubble.text]]);
    },
    event: function (f, line) {
      this.eventNumber = Number(f[AT.event.number]);
      this.now = number(f[AT.event.time], line);
    },
    send: function () {},
    end: function (f, line) {
      this.end = { events: Number(f[AT.end.events]), time: number(f[AT.end.time], line) };
      this.now = Math.max(this.now, this.end.time);
    }
  };

  // The facts: each is called with the node of the module that reported
  // it (or null), its time and its fields after the module id.
  var FACTS = {
    neighbour: function (node, t, f) {
      var a = AT.neighbour;
      if (node) { (f[a.list] === "twohop" ? node.n2 : node.n1).push(Number(f[a.node])); this.structure++; }
    },
    queue: function (node, t, f) {
      if (!node) return;
      node.queue.push(t, Number(f[AT.queue.length]));
      if (f[AT.queue.change] === "dropped") node.dropped.push(t);
    },
    tournament: function (node, t, f) {
      if (!node) return;
      var a = AT.tournament;
      var tour = { node: node.index, ref: t, sot: Number(f[a.sot]), number: Number(f[a.number]),
        bits: Number(f[a.bits]), priority: f[a.priority] === "listen" ? null : Number(f[a.priority]), bitEnds: [],
        outcomes: [], won: false, lostAt: -1, row: null };
      classify(node, tour.sot, t, function () { return SOT; });
      node.tournaments.push(tour);
      node.current = tour;
      node.boundary = t;
      // The Observer is open now (the MAC opened it, or found it open);
      // without its open in the lines it opened before them.
      if (!this.openRow) this.openRow = newRow(null);
      this.openRow.tournaments.push(tour);
      tour.row = this.openRow;
    },
    bit: function (node, t, f) {
      if (!node) return;
      var tour = node.current;
      if (!tour) {  // its tournament began before the lines
        tour = { node: node.index, ref: null, sot: null, number: null, bits: null, priority: undefined,
          bitEnds: [], outcomes: [], won: false, lostAt: -1, row: null };
        node.tournaments.push(tour);
        node.current = tour;
      }
      var sent = 0, a = AT.bit;
      classify(node, node.boundary, t, function () {
        sent++;
        return sent === 1 && f[a.slot1] === "dominant" ? DOMINANT : f[a.slot2] === "repeat" ? REPEAT : OTHER;
      });
      tour.bitEnds.push(t);
      tour.outcomes.push([Number(f[a.bit]), f[a.slot1], f[a.slot2], f[a.outcome]]);
      if (f[a.outcome] === "lost") tour.lostAt = tour.bitEnds.length - 1;
      node.boundary = t;
    },
    win: function (node, t) {
      if (!node) return;
      node.wins.push(t);
      if (node.current) {
        node.current.won = true;
        // Its row may be closed already (nodes out of step with the one
        // that closed it): its winners change.
        if (node.current.row) this.changedRows.add(node.current.row);
      }
      node.current = null;
      node.boundary = -Infinity;
    },
    medium: function (node, t, f) {
      if (!node) return;
      var what = f[AT.medium.what];
      if (what === "carrier-on") begin(node.bursts, 3, node, "openBurst", t);
      else if (what === "carrier-off") finish(node.bursts, 3, node, "openBurst", t);
      else if (what === "data") begin(node.data, 2, node, "openData", t);
      else if (what === "data-end") finish(node.data, 2, node, "openData", t);
    },
    lost: function (node, t, f) {
      if (!node || node.openBurst < 0) return;
      var other = this.byIndex.get(Number(f[AT.lost.node]));
      node.lost.push(node.openBurst, Number(f[AT.lost.node]));
      if (other) other.missed.push(node.index, node.openBurst);
    },
    collision: function (node, t) { if (node) node.collisions.push(t); },
    prioerror: function (node, t, f) {
      if (!node) return;
      var a = AT.prioerror;
      var e = { time: t, sender: node.index, neighbour: Number(f[a.node]), list: f[a.list],
        priority: Number(f[a.priority]), messagePriority: Number(f[a.message_priority]) };
      this.prioErrors.push(e);
      node.prioErrors.push(t);
      var other = this.byIndex.get(e.neighbour);
      if (other) other.prioErrors.push(t);
    },
    open: function (node, t) { this.openRow = newRow(t); },
    close: function (node, t, f) {
      var row = this.openRow || newRow(null);
      var a = AT.close;
      row.number = Number(f[a.number]); row.close = t;
      row.transmissions = Number(f[a.transmissions]); row.collisions = Number(f[a.collisions]);
      row.prioErrors = Number(f[a.prio_errors]);
      this.rows.push(row);
      this.openRow = null;
    }
  };

  // A span of a flat list (stride 3: a burst, with its kind) begins at t;
  // one still open ends there.
  function begin(list, stride, node, open, t) {
    if (node[open] >= 0) list[node[open] + 1] = t;
    node[open] = list.length;
    list.push(t, Infinity);
    if (stride === 3) list.push(OTHER);
  }
  // The open span ends at t; without one, it began before the lines.
  function finish(list, stride, node, open, t) {
    if (node[open] >= 0) list[node[open] + 1] = t;
    else if (stride === 3) list.push(-Infinity, t, OTHER);
    else list.push(-Infinity, t);
    node[open] = -1;
  }

  function newRow(start) {
    return { number: null, start: start, close: null, tournaments: [], transmissions: null, collisions: null,
      prioErrors: null };
  }

  // The bursts of a node begun from `from` to `to` and not yet given a
  // kind get the kind `kindOf` returns for each, in order.
  function classify(node, from, to, kindOf) {
    var b = node.bursts;
    for (var k = node.unclassified; k < b.length; k += 3) {
      if (b[k] > to) break;
      b[k + 2] = b[k] >= from ? kindOf() : OTHER;
      node.unclassified = k + 3;
    }
  }

  // Every record word and fact of the format has its reader here, and no
  // other: a description that gains a record stops the page at once.
  [[RECORDS, FORMAT.records], [FACTS, FORMAT.facts]].forEach(function (pair) {
    var ours = Object.keys(pair[0]).sort().join(" "), format = Object.keys(pair[1]).sort().join(" ");
    if (ours !== format) throw new Error("the page reads the records " + ours + ", the event log has " + format);
  });

  RunState.prototype.addLine = function (line) {
    if (line === "") return;
    var blank = line.indexOf(" "), word = blank < 0 ? line : line.slice(0, blank);
    if (this.version === null && word !== "elog") throw new FormatError("not an event log: " + line);
    var fact = FACTS[word];
    if (fact) {
      var f = line.split(" "), t = number(f[HEAD.time], line);
      this.now = t;
      fact.call(this, this.nodeOf.get(Number(f[HEAD.module])) || null, t, f.slice(1 + FORMAT.factHead.length));
      return;
    }
    var record = RECORDS[word];
    if (!record) throw new FormatError("not a record of the event log: " + line);
    record.call(this, fields(line), line);
  };

  // The span the run's lines cover: from the first recording window's
  // start (0 without windows) to the end of the last one, or to the
  // latest time seen.
  RunState.prototype.recordedSpan = function () {
    var w = this.windows, start = w.length ? w[0][0] : 0;
    var end = w.length && isFinite(w[w.length - 1][1]) ? Math.min(w[w.length - 1][1], this.now) : this.now;
    return [start, Math.max(start, end)];
  };

  // ------------------------------------------------------------ helpers

  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }
  function svg(tag, attrs) {
    var e = document.createElementNS(SVG, tag);
    Object.keys(attrs || {}).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    return e;
  }
  function seconds(t) { return t.toFixed(9); }
  function messages(n) { return n + (n === 1 ? " message" : " messages"); }
  function bitsText(priority, bits) {
    return (priority & ((1 << bits) - 1)).toString(2).padStart(bits, "0");
  }
  // The number of elements of a flat list (stride values per element)
  // whose first value is at most t.
  function countUpTo(list, stride, t) {
    var lo = 0, hi = list.length / stride;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (list[mid * stride] <= t) lo = mid + 1; else hi = mid;
    }
    return lo;
  }
  // The number of sorted times below t.
  function countBelow(times, t) {
    var lo = 0, hi = times.length;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (times[mid] < t) lo = mid + 1; else hi = mid;
    }
    return lo;
  }
  // How many of the sorted times lie in [t0, t1].
  function countIn(times, t0, t1) { return Math.max(0, countUpTo(times, 1, t1) - countBelow(times, t0)); }
  // Whether an element [start, end) of a flat list holds t.
  function covers(list, stride, t) {
    var k = countUpTo(list, stride, t);
    return k > 0 && list[(k - 1) * stride + 1] > t;
  }

  // ------------------------------------------------------------- panels

  // An element with attributes and children (elements or texts).
  function h(tag, attrs, children) {
    var e = tag === "svg" ? document.createElementNS(SVG, tag) : document.createElement(tag);
    Object.keys(attrs || {}).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    (children || []).forEach(function (c) { e.appendChild(typeof c === "string" ? document.createTextNode(c) : c); });
    return e;
  }
  function swatch(cls) { return h("span", { "class": "swatch " + cls }); }
  function table(id, heads) {
    return h("table", { id: id }, [h("thead", {}, [h("tr", {}, heads.map(function (t) { return h("th", {}, [t]); }))]),
      h("tbody")]);
  }

  // The panels a view draws in, in the order of the page's grid.
  function panels() {
    return [
      h("p", { id: "summary", "class": "wide" }),
      h("section", { id: "topology-panel", "class": "panel" }, [
        h("h2", {}, ["Topology"]),
        h("svg", { id: "topology", role: "img", "aria-label": "node positions and one-hop links" }),
        h("p", { "class": "legend" }, [
          swatch("tx-low"), swatch("tx-high"), " fewer / more data messages sent",
          swatch("ring"), " took part in a prioritization error",
          swatch("hop1"), " one-hop and ", swatch("hop2"), " two-hop neighbours of the clicked node",
          swatch("sending"), " sending at the cursor"]),
        h("p", { id: "sending" }),
        h("div", { id: "node-info" })]),
      h("section", { id: "timeline-panel", "class": "panel" }, [
        h("h2", {}, ["Timeline"]),
        h("div", { "class": "toolbar" }, [
          h("button", { type: "button", id: "zoom-in", title: "zoom in (or Ctrl+wheel)" }, ["+"]),
          h("button", { type: "button", id: "zoom-out", title: "zoom out (or Ctrl+wheel)" }, ["\u2212"]),
          h("button", { type: "button", id: "zoom-fit" }, ["whole window"]),
          h("span", { id: "cursor", "data-time": "" }),
          h("span", { id: "pointer" })]),
        h("div", { id: "tl-scroll" }, [h("canvas", { id: "timeline" }), h("div", { id: "tl-spacer" })]),
        h("p", { "class": "legend" }, [
          swatch("sot"), " start of tournament", swatch("dominant"), " dominant bit sent",
          swatch("repeat"), " dominant bit repeated", swatch("other"), " other carrier",
          swatch("data"), " data message", swatch("missed"), " carrier copy lost", swatch("collision"), " collision",
          swatch("bit1"), swatch("bit2"), " the bits of a node's tournament (a red tick: lost there)",
          swatch("won"), swatch("beaten"), " contended and won / lost", swatch("gap"), " not recorded"])]),
      h("section", { id: "tournaments-panel", "class": "panel wide" }, [
        h("h2", {}, ["Tournaments"]),
        h("p", { "class": "note" }, ["As the Observer counted them: one row per tournament closed in the window, " +
          "with its counts.  Click a row to move the cursor to its start."]),
        h("div", { "class": "table-scroll" }, [table("tournaments", ["#", "start (s)", "close (s)",
          "contenders (node: priority bits)", "winners", "listeners", "transmissions", "collisions",
          "prioritization errors"])])]),
      h("section", { id: "config-panel", "class": "panel" }, [
        h("h2", {}, ["Configuration"]),
        h("div", { "class": "table-scroll" }, [table("config", ["section", "key", "value"])])])
    ];
  }

  // -------------------------------------------------------------- view

  function View(root, options) {
    this.options = options || {};
    this.state = new RunState();
    this.root = root;
    this.window = null;          // [t0, t1] set by setWindow
    this.cursor = 0;
    this.cursorSet = false;          // by the user; else, following, the latest time
    this.view0 = 0; this.view1 = 1;  // the timeline's visible time, seconds
    this.viewSet = false;            // by the user; else the whole span
    this.lastSpanEnd = 0;
    this.selected = null;
    this.currentRow = null;
    this.drawn = { structure: -1, rowsKey: null, rows: 0, config: -1 };
    this.pending = false;
    this.build();
  }

  View.prototype.build = function () {
    var root = this.root;
    root.classList.add("zorvin-view");
    root.textContent = "";
    panels().forEach(function (p) { root.appendChild(p); });
    this.summary = root.querySelector("#summary");
    this.setupTopology();
    this.setupTimeline();
    var self = this;
    root.querySelector("#tournaments tbody").addEventListener("click", function (e) {
      var tr = e.target.closest("tr");
      if (tr && tr.rowRef) self.showTournament(tr.rowRef, tr);
    });
  };

  View.prototype.reset = function () {
    this.state = new RunState();
    this.window = null;
    this.cursor = 0; this.cursorSet = false;
    this.viewSet = false;
    this.lastSpanEnd = 0;
    this.selected = null;
    this.currentRow = null;
    this.drawn = { structure: -1, rowsKey: null, rows: 0, config: -1 };
    this.root.querySelector("#tournaments tbody").textContent = "";
    this.root.querySelector("#config tbody").textContent = "";
    this.redraw();
  };

  View.prototype.addLines = function (lines) {
    for (var i = 0; i < lines.length; i++) this.state.addLine(lines[i]);
    this.redraw();
  };

  View.prototype.span = function () {
    var s = this.state.recordedSpan();
    if (!this.window) return s;
    return [this.window[0], this.window[1]];
  };

  View.prototype.setWindow = function (t0, t1) {
    this.window = t0 === null || t0 === undefined ? null : [t0, t1];
    var s = this.span();
    this.viewSet = false;  // the timeline shows the window
    this.setCursor(s[0]);
  };

  View.prototype.redraw = function () {
    if (this.pending) return;
    this.pending = true;
    var self = this;
    window.requestAnimationFrame(function () { self.pending = false; self.draw(); });
  };

  // Draws at once; redraw() is the one to call.
  View.prototype.draw = function () {
    var s = this.span(), rowsKey = this.window ? s.join(" ") : "recorded";
    if (!this.viewSet) this.setViewRange(s[0], s[1]);
    else if (this.options.follow && !this.window) this.followLatest(s);
    if (this.options.follow && !this.cursorSet && this.cursor !== this.state.now) this.placeCursor(this.state.now);
    if (this.drawn.structure !== this.state.structure) this.buildTopology();
    this.fillTournaments(s, this.drawn.rowsKey !== rowsKey);
    this.drawn.rowsKey = rowsKey;
    this.colourNodes(s);
    if (this.drawn.config !== this.state.config.length) this.fillConfig();
    this.updateSummary(s);
    this.updateSending();
    this.drawTimeline();
  };

  View.prototype.updateSummary = function (s) {
    var st = this.state, rows = this.rowsIn(s);
    var text = st.nodes.length + " nodes, from " + seconds(s[0]) + " s to " + seconds(s[1]) + " s; " +
      rows.length + " tournaments";
    if (st.windows.length) {
      text += "; recorded in " + st.windows.map(function (w) {
        return seconds(w[0]) + " s to " + (isFinite(w[1]) ? seconds(w[1]) + " s" : "the end");
      }).join(", ");
    }
    if (st.openRow) text += "; a tournament is open";
    this.summary.textContent = text;
  };

  // The Observer's tournaments closed in the span: its vectors' points.
  View.prototype.rowsIn = function (s) {
    return this.state.rows.filter(function (r) { return r.close >= s[0] && r.close <= s[1]; });
  };

  // ----------------------------------------------------------- topology

  View.prototype.setupTopology = function () {
    var self = this;
    this.topology = this.root.querySelector("#topology");
    this.topology.addEventListener("click", function (e) {
      var c = e.target.closest("circle.node");
      self.selectNode(c ? Number(c.getAttribute("data-node")) : null, true);
    });
  };

  View.prototype.buildTopology = function () {
    var st = this.state, root = this.topology, nodes = st.nodes.filter(function (n) { return n.placed; });
    this.drawn.structure = st.structure;
    root.textContent = "";
    this.circles = new Map();
    if (!nodes.length) return;
    var xs = nodes.map(function (n) { return n.x; }), ys = nodes.map(function (n) { return n.y; });
    var minX = Math.min.apply(null, xs), maxX = Math.max.apply(null, xs);
    var minY = Math.min.apply(null, ys), maxY = Math.max.apply(null, ys);
    // The shortest link sets the scale: nodes that hear each other do not
    // overlap.
    var shortest = Infinity, d = [];
    nodes.forEach(function (n) {
      n.n1.forEach(function (m) {
        var o = st.byIndex.get(m);
        if (!o || !o.placed || m <= n.index) return;
        shortest = Math.min(shortest, Math.hypot(o.x - n.x, o.y - n.y));
        d.push("M" + n.x + " " + n.y + "L" + o.x + " " + o.y);
      });
    });
    var size = Math.max(maxX - minX, maxY - minY, 1);
    this.nodeRadius = Math.max(Math.min(size / 150, isFinite(shortest) ? shortest / 3 : size / 20), size / 1000);
    var pad = this.nodeRadius * 4;
    root.setAttribute("viewBox", [minX - pad, minY - pad, size + 2 * pad, size + 2 * pad].join(" "));
    root.appendChild(svg("path", { "class": "links", d: d.join(""), "vector-effect": "non-scaling-stroke" }));
    this.selLinks = svg("path", { "class": "sel-links", d: "", "vector-effect": "non-scaling-stroke" });
    root.appendChild(this.selLinks);
    var group = svg("g", {}), self = this;
    nodes.forEach(function (n) {
      var c = svg("circle", { "class": "node", cx: n.x, cy: n.y, r: self.nodeRadius,
        "vector-effect": "non-scaling-stroke" });
      c.setAttribute("data-node", String(n.index));
      c.appendChild(svg("title", {}));
      self.circles.set(n.index, c);
      group.appendChild(c);
    });
    root.appendChild(group);
    this.sendingLayer = svg("g", {});
    root.appendChild(this.sendingLayer);
    if (nodes.length <= 60) {
      var labels = svg("g", {});
      nodes.forEach(function (n) {
        var t = svg("text", { x: n.x, y: n.y - self.nodeRadius * 2.2 });
        t.textContent = String(n.index);
        labels.appendChild(t);
      });
      root.appendChild(labels);
    }
    this.selectNode(this.selected, false);
  };

  // Fill by the data messages sent in the span, a ring for prioritization
  // errors taken part in.
  View.prototype.colourNodes = function (s) {
    var st = this.state, most = 1;
    st.nodes.forEach(function (n) { n.txIn = countIn(n.wins, s[0], s[1]); n.peIn = countIn(n.prioErrors, s[0], s[1]); });
    st.nodes.forEach(function (n) { most = Math.max(most, n.txIn); });
    (this.circles || new Map()).forEach(function (c, i) {
      var n = st.byIndex.get(i);
      c.classList.toggle("pe", n.peIn > 0);
      c.setAttribute("fill", "hsl(215, 70%, " + (93 - 61 * n.txIn / most).toFixed(1) + "%)");
      c.firstChild.textContent = n.path + ": " + n.txIn + " data messages sent" +
        (n.peIn > 0 ? ", in " + n.peIn + " prioritization errors" : "");
    });
    if (this.selected !== null) this.showNodeInfo(st.byIndex.get(this.selected));
  };

  View.prototype.selectNode = function (i, clicked) {
    var st = this.state, n = i === null || i === undefined ? null : st.byIndex.get(i) || null;
    this.selected = n ? n.index : null;
    var one = new Set(n ? n.n1 : []), two = new Set(n ? n.n2 : []);
    (this.circles || new Map()).forEach(function (c, index) {
      c.classList.toggle("sel", n !== null && index === n.index);
      c.classList.toggle("hop1", one.has(index));
      c.classList.toggle("hop2", two.has(index));
      c.classList.toggle("dim", n !== null && index !== n.index && !one.has(index) && !two.has(index));
    });
    if (this.selLinks) {
      this.selLinks.setAttribute("d", !n ? "" : n.n1.map(function (m) {
        var o = st.byIndex.get(m);
        return o ? "M" + n.x + " " + n.y + "L" + o.x + " " + o.y : "";
      }).join(""));
    }
    this.showNodeInfo(n);
    if (n) this.scrollToRow(st.nodes.indexOf(n));
    if (clicked && this.options.onNodeClick) {
      this.options.onNodeClick(n && { index: n.index, path: n.path, id: n.id, mac: n.mac, radio: n.radio,
        air: n.air, streams: n.streams.slice() });
    }
    this.redraw();
  };

  View.prototype.showNodeInfo = function (n) {
    var info = this.root.querySelector("#node-info");
    info.textContent = "";
    if (!n) { info.appendChild(el("p", "Click a node to see its neighbours.")); return; }
    var s = this.span();
    info.appendChild(el("p", n.path + " at (" + n.x + ", " + n.y + "): " + countIn(n.wins, s[0], s[1]) +
      " data messages sent, " + countIn(n.prioErrors, s[0], s[1]) + " prioritization errors taken part in"));
    var k = countUpTo(n.queue, 2, this.cursor);
    info.appendChild(el("p", "queue at the cursor: " + (k ? messages(n.queue[2 * k - 1]) : "not known") + "; " +
      messages(countIn(n.dropped, s[0], s[1])) + " dropped (queue full)"));
    info.appendChild(el("p", n.n1.length + " one-hop neighbours: " + (n.n1.join(", ") || "none")));
    info.appendChild(el("p", n.n2.length + " two-hop neighbours: " + (n.n2.join(", ") || "none")));
  };

  // Who sends at the cursor: a ring over each node whose carrier burst or
  // data message covers that instant.
  View.prototype.updateSending = function () {
    if (!this.sendingLayer) return;
    var t = this.cursor, carriers = 0, data = 0, self = this;
    this.sendingLayer.textContent = "";
    this.state.nodes.forEach(function (n) {
      if (!n.placed) return;
      var isData = covers(n.data, 2, t), isCarrier = !isData && covers(n.bursts, 3, t);
      if (!isData && !isCarrier) return;
      if (isData) data++; else carriers++;
      self.sendingLayer.appendChild(svg("circle", { "class": "sending" + (isData ? " data" : ""),
        cx: n.x, cy: n.y, r: self.nodeRadius * 1.9, "vector-effect": "non-scaling-stroke" }));
    });
    this.drawBubbles(t);
    this.root.querySelector("#sending").textContent = "At the cursor: " + carriers +
      " nodes send a carrier burst, " + data + " a data message.";
  };

  // The bubbles shown shortly before the cursor (a two-hundredth of the
  // timeline's view), each node's latest, at most MAX_BUBBLES of them.
  var MAX_BUBBLES = 12;
  View.prototype.drawBubbles = function (t) {
    var since = t - (this.view1 - this.view0) / 200, shown = [], self = this;
    this.state.nodes.forEach(function (n) {
      var b = n.bubbles, k = b.length;
      while (k > 0 && b[k - 1][0] > t) k--;
      if (n.placed && k > 0 && b[k - 1][0] >= since) shown.push([b[k - 1][0], n, b[k - 1][1]]);
    });
    shown.sort(function (a, b) { return b[0] - a[0]; });
    shown.slice(0, MAX_BUBBLES).forEach(function (s) {
      var text = svg("text", { "class": "bubble", x: s[1].x, y: s[1].y + self.nodeRadius * 3 });
      text.textContent = s[2];
      self.sendingLayer.appendChild(text);
    });
  };

  // ----------------------------------------------------------- timeline

  View.prototype.setupTimeline = function () {
    var self = this, root = this.root;
    this.scroller = root.querySelector("#tl-scroll");
    this.canvas = root.querySelector("#timeline");
    this.spacer = root.querySelector("#tl-spacer");
    this.ctx = this.canvas.getContext("2d");
    this.ratio = 1;
    window.addEventListener("resize", function () { self.redraw(); });
    this.scroller.addEventListener("scroll", function () { self.redraw(); });
    var canvas = this.canvas;
    canvas.addEventListener("wheel", function (e) {
      if (e.ctrlKey || e.metaKey) {
        e.preventDefault();
        self.zoomAt(e.offsetX, e.deltaY > 0 ? 1.25 : 0.8);
      } else if (e.shiftKey) {
        e.preventDefault();
        self.pan(e.deltaY * (self.view1 - self.view0) / 1000);
      }
    }, { passive: false });
    var drag = null;
    canvas.addEventListener("mousedown", function (e) { drag = { x: e.clientX, moved: false }; });
    window.addEventListener("mousemove", function (e) {
      if (!drag) return;
      var dx = e.clientX - drag.x;
      if (Math.abs(dx) > 2) drag.moved = true;
      if (drag.moved) { self.pan(-dx / self.scale()); drag.x = e.clientX; }
    });
    window.addEventListener("mouseup", function () { setTimeout(function () { drag = null; }, 0); });
    canvas.addEventListener("click", function (e) {
      if (drag && drag.moved) return;
      var row = self.rowAt(e.offsetY);
      if (e.offsetX >= GUTTER) { self.cursorSet = true; self.setCursor(self.timeAt(e.offsetX)); }
      else if (row !== null) self.selectNode(self.state.nodes[row].index, true);
    });
    canvas.addEventListener("mousemove", function (e) {
      var row = self.rowAt(e.offsetY), text = "";
      if (e.offsetX >= GUTTER) text = seconds(self.timeAt(e.offsetX)) + " s";
      if (row !== null) text += ", " + self.state.nodes[row].path;
      root.querySelector("#pointer").textContent = text;
    });
    root.querySelector("#zoom-in").addEventListener("click", function () { self.zoomAt(self.centreX(), 0.5); });
    root.querySelector("#zoom-out").addEventListener("click", function () { self.zoomAt(self.centreX(), 2); });
    root.querySelector("#zoom-fit").addEventListener("click", function () {
      self.viewSet = false;
      self.cursorSet = false;
      self.redraw();
    });
  };

  View.prototype.resize = function () {
    var rows = this.state.nodes.length, scroller = this.scroller, canvas = this.canvas;
    this.ratio = window.devicePixelRatio || 1;
    // As high as the rows need, up to the style's height.
    scroller.style.maxHeight = (AXIS_H + rows * ROW_H + 2) + "px";
    var w = scroller.clientWidth, h = scroller.clientHeight;
    if (canvas.width !== Math.round(w * this.ratio) || canvas.height !== Math.round(h * this.ratio)) {
      canvas.width = Math.round(w * this.ratio);
      canvas.height = Math.round(h * this.ratio);
      canvas.style.width = w + "px";
      canvas.style.height = h + "px";
    }
    this.spacer.style.height = Math.max(0, AXIS_H + rows * ROW_H - h) + "px";
  };

  View.prototype.plotWidth = function () { return Math.max(1, this.canvas.clientWidth - GUTTER - 6); };
  View.prototype.scale = function () { return this.plotWidth() / (this.view1 - this.view0); };
  View.prototype.xOf = function (t) { return GUTTER + (t - this.view0) * this.scale(); };
  View.prototype.timeAt = function (x) { return this.view0 + (x - GUTTER) / this.scale(); };
  View.prototype.centreX = function () { return GUTTER + this.plotWidth() / 2; };
  View.prototype.rowAt = function (y) {
    var r = Math.floor((y - AXIS_H + this.scroller.scrollTop) / ROW_H);
    return y >= AXIS_H && r >= 0 && r < this.state.nodes.length ? r : null;
  };
  View.prototype.scrollToRow = function (row) {
    var top = row * ROW_H, visible = this.scroller.clientHeight - AXIS_H;
    if (top < this.scroller.scrollTop || top + ROW_H > this.scroller.scrollTop + visible) {
      this.scroller.scrollTop = Math.max(0, top - visible / 2);
    }
  };

  // Shows the times t0 to t1 (seconds), at least a microsecond, as the
  // user asked: the view stays when the span grows.
  View.prototype.setView = function (t0, t1) {
    this.setViewRange(t0, t1);
    this.viewSet = true;
    this.redraw();
  };
  // The canvas names the times it shows.
  View.prototype.setViewRange = function (t0, t1) {
    this.view0 = t0; this.view1 = t0 + Math.max(t1 - t0, 1e-6);
    this.canvas.setAttribute("data-from", String(this.view0));
    this.canvas.setAttribute("data-to", String(this.view1));
  };
  // A view that reached the latest time slides along with it.
  View.prototype.followLatest = function (s) {
    var width = this.view1 - this.view0;
    if (this.view1 >= this.lastSpanEnd && this.view1 < s[1]) this.setViewRange(s[1] - width, s[1]);
    this.lastSpanEnd = s[1];
  };
  View.prototype.zoomAt = function (x, factor) {
    var s = this.span(), t = this.timeAt(x);
    var width = Math.min(Math.max((this.view1 - this.view0) * factor, 1e-6), (s[1] - s[0]) * 1.2 + 1e-6);
    var t0 = t - (x - GUTTER) / this.plotWidth() * width;
    this.setView(t0, t0 + width);
  };
  View.prototype.pan = function (dt) { this.setView(this.view0 + dt, this.view1 + dt); };

  View.prototype.setCursor = function (t) {
    this.placeCursor(t);
    this.redraw();
  };
  View.prototype.placeCursor = function (t) {
    this.cursor = t;
    var c = this.root.querySelector("#cursor");
    c.textContent = "cursor " + seconds(t) + " s";
    c.setAttribute("data-time", String(t));
    if (this.selected !== null) this.showNodeInfo(this.state.byIndex.get(this.selected));
  };

  View.prototype.drawTimeline = function () {
    this.resize();
    var ctx = this.ctx, w = this.canvas.clientWidth, h = this.canvas.clientHeight, nodes = this.state.nodes;
    ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
    ctx.clearRect(0, 0, w, h);
    var top = this.scroller.scrollTop, first = Math.max(0, Math.floor(top / ROW_H));
    var sel = this.selected === null ? null : this.state.byIndex.get(this.selected);
    var one = new Set(sel ? sel.n1 : []), two = new Set(sel ? sel.n2 : []);
    ctx.save();
    ctx.beginPath();
    ctx.rect(GUTTER, AXIS_H, w - GUTTER, h - AXIS_H);
    ctx.clip();
    this.drawGaps(h);
    for (var r = first; r < nodes.length; r++) {
      var y = AXIS_H + r * ROW_H - top;
      if (y > h) break;
      var n = nodes[r];
      var band = n === sel ? COLOURS.sel : one.has(n.index) ? COLOURS.hop1 : two.has(n.index) ? COLOURS.hop2 :
        (r % 2 ? COLOURS.band : null);
      if (band) { ctx.fillStyle = band; ctx.fillRect(GUTTER, y, w - GUTTER, ROW_H); }
      this.drawRow(n, y);
    }
    this.drawCursor(h);
    ctx.restore();
    this.drawGutter(first, top, h);
    this.drawAxis(w);
  };

  // Shades the time outside the span and between recording windows: what
  // the lines cannot show.
  View.prototype.drawGaps = function (h) {
    var self = this, s = this.span(), gaps = [[-Infinity, s[0]], [s[1], Infinity]];
    var w = this.state.windows;
    for (var i = 1; i < w.length; i++) gaps.push([w[i - 1][1], w[i][0]]);
    this.ctx.fillStyle = COLOURS.gap;
    gaps.forEach(function (g) {
      var x0 = Math.max(GUTTER, self.xOf(g[0])), x1 = Math.min(self.canvas.clientWidth, self.xOf(g[1]));
      if (x1 > x0) self.ctx.fillRect(x0, AXIS_H, x1 - x0, h - AXIS_H);
    });
  };

  // Visits the elements of a flat list that reach into the visible time.
  View.prototype.visible = function (list, stride, reach, visit) {
    var k = Math.max(0, countUpTo(list, stride, this.view0 - reach) - 1);
    for (; k * stride < list.length && list[k * stride] <= this.view1; k++) visit(k * stride);
  };

  // Where to begin visiting the elements (stride values each) of a list in
  // time order, by the start of each: the last one begun before the
  // visible time, which may reach into it.
  View.prototype.firstVisible = function (length, stride, startOf) {
    var lo = 0, hi = length / stride;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (startOf(mid * stride) <= this.view0) lo = mid + 1; else hi = mid;
    }
    return Math.max(0, lo - 1) * stride;
  };

  // A span of the row, its open ends cut at the visible time and the
  // recorded span.
  View.prototype.bar = function (t0, t1, y, height, colour) {
    var s = this.span();
    t0 = Math.max(t0, s[0], this.view0 - 1); t1 = Math.min(t1, s[1], this.view1 + 1);
    if (t1 < t0) return;
    var x0 = this.xOf(t0), x1 = this.xOf(t1);
    this.ctx.fillStyle = colour;
    this.ctx.fillRect(x0, y, Math.max(1, x1 - x0), height);
  };

  View.prototype.drawRow = function (n, y) {
    var ctx = this.ctx, self = this;
    n.tournaments.forEach(function (tour) {
      var from = tour.sot !== null ? tour.sot : tour.ref !== null ? tour.ref : -Infinity;
      var to = tour.bitEnds.length ? tour.bitEnds[tour.bitEnds.length - 1] : tour.ref;
      if (to === null || to < self.view0 || from > self.view1) return;
      if (tour.sot !== null && tour.ref !== null) self.bar(tour.sot, tour.ref, y + 1, ROW_H - 2, COLOURS.sot);
      var begin = tour.ref !== null ? tour.ref : -Infinity;
      tour.bitEnds.forEach(function (end, i) {
        self.bar(begin, end, y + 1, ROW_H - 2, COLOURS.bit[tour.outcomes[i][0] % 2]);
        begin = end;
      });
      if (tour.priority !== null && tour.priority !== undefined && tour.bitEnds.length) {
        self.bar(tour.ref, to, y, 2, tour.won ? COLOURS.won : COLOURS.lostTournament);
      }
      if (tour.lostAt >= 0) {
        var x = self.xOf(tour.bitEnds[tour.lostAt]);
        ctx.fillStyle = COLOURS.lost;
        ctx.fillRect(x - 1, y, 2, 4);
      }
    });
    var st = this.state, startOfMissed = function (k) { return st.byIndex.get(n.missed[k]).bursts[n.missed[k + 1]]; };
    for (var k = this.firstVisible(n.missed.length, 2, startOfMissed); k < n.missed.length; k += 2) {
      var sender = st.byIndex.get(n.missed[k]), b = n.missed[k + 1];
      var s0 = sender.bursts[b], s1 = sender.bursts[b + 1];
      if (s0 > this.view1) break;
      if (s1 < this.view0) continue;
      var span = this.span(), x0 = this.xOf(Math.max(s0, span[0])), x1 = this.xOf(Math.min(s1, span[1]));
      ctx.strokeStyle = COLOURS.missed;
      ctx.lineWidth = 1.5;
      ctx.strokeRect(x0, y + 3, Math.max(2, x1 - x0), ROW_H - 6);
    }
    this.visible(n.bursts, 3, 0, function (k) {
      self.bar(n.bursts[k], n.bursts[k + 1], y + 3, ROW_H - 6, COLOURS.bursts[n.bursts[k + 2]]);
    });
    var startOfLost = function (j) { return n.bursts[n.lost[j]]; };
    for (var j = this.firstVisible(n.lost.length, 2, startOfLost); j < n.lost.length; j += 2) {
      var start = n.bursts[n.lost[j]];
      if (start > this.view1) break;
      if (start < this.view0) continue;
      var x = this.xOf(start);
      ctx.fillStyle = COLOURS.lost;
      ctx.beginPath();
      ctx.moveTo(x, y + ROW_H - 1); ctx.lineTo(x + 4, y + ROW_H - 1); ctx.lineTo(x, y + ROW_H - 5);
      ctx.fill();
    }
    this.visible(n.data, 2, 0, function (k) { self.bar(n.data[k], n.data[k + 1], y + 2, ROW_H - 4, COLOURS.data); });
    this.visible(n.collisions, 1, 0, function (k) {
      var cx = self.xOf(n.collisions[k]);
      ctx.strokeStyle = COLOURS.collision;
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.moveTo(cx - 4, y + 1); ctx.lineTo(cx + 4, y + ROW_H - 1);
      ctx.moveTo(cx + 4, y + 1); ctx.lineTo(cx - 4, y + ROW_H - 1);
      ctx.stroke();
    });
  };

  View.prototype.drawCursor = function (h) {
    var ctx = this.ctx, x = this.xOf(this.cursor);
    ctx.strokeStyle = COLOURS.cursor;
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.moveTo(x, AXIS_H); ctx.lineTo(x, h);
    ctx.stroke();
  };

  View.prototype.drawGutter = function (first, top, h) {
    var ctx = this.ctx, nodes = this.state.nodes;
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, AXIS_H, GUTTER, h - AXIS_H);
    ctx.fillStyle = "#1d2733";
    ctx.font = "11px system-ui, sans-serif";
    ctx.textBaseline = "middle";
    ctx.textAlign = "right";
    for (var r = first; r < nodes.length; r++) {
      var y = AXIS_H + r * ROW_H - top;
      if (y > h) break;
      if (y + ROW_H / 2 > AXIS_H) ctx.fillText("node " + nodes[r].index, GUTTER - 6, y + ROW_H / 2);
    }
  };

  View.prototype.drawAxis = function (w) {
    var ctx = this.ctx;
    ctx.fillStyle = "#f7f9fb";
    ctx.fillRect(0, 0, w, AXIS_H);
    ctx.strokeStyle = "#d5dbe3";
    ctx.beginPath(); ctx.moveTo(0, AXIS_H - 0.5); ctx.lineTo(w, AXIS_H - 0.5); ctx.stroke();
    var width = this.view1 - this.view0, raw = width / 8, step = Math.pow(10, Math.floor(Math.log10(raw)));
    if (raw / step >= 5) step *= 5; else if (raw / step >= 2) step *= 2;
    var digits = Math.max(0, Math.min(9, -Math.floor(Math.log10(step))));
    ctx.fillStyle = "#5b6775";
    ctx.font = "11px system-ui, sans-serif";
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    for (var t = Math.ceil(this.view0 / step) * step; t <= this.view1; t += step) {
      var x = this.xOf(t);
      if (x < GUTTER + 20 || x > w - 20) continue;
      ctx.fillText(t.toFixed(digits), x, AXIS_H / 2);
      ctx.beginPath(); ctx.moveTo(x, AXIS_H - 5); ctx.lineTo(x, AXIS_H); ctx.stroke();
    }
    ctx.textAlign = "left";
    ctx.fillText("time (s)", 4, AXIS_H / 2);
  };

  // -------------------------------------------------------- tournaments

  // The rows of the tournaments closed in the span: all of them again when
  // `rebuild`, else those closed since, and the rows whose winners changed.
  View.prototype.fillTournaments = function (s, rebuild) {
    var body = this.root.querySelector("#tournaments tbody"), rows = this.state.rows, self = this;
    if (rebuild) {
      body.textContent = "";
      this.currentRow = null;
      this.drawn.rows = 0;
    }
    for (var i = this.drawn.rows; i < rows.length; i++) {
      var r = rows[i];
      r.tr = null;
      if (r.close < s[0] || r.close > s[1]) continue;
      r.tr = this.rowElement(r);
      body.appendChild(r.tr);
    }
    this.drawn.rows = rows.length;
    this.state.changedRows.forEach(function (r) {
      if (!r.tr || r.tr.parentNode !== body) return;
      var tr = self.rowElement(r);
      if (r.tr === self.currentRow) { tr.classList.add("current"); self.currentRow = tr; }
      body.replaceChild(tr, r.tr);
      r.tr = tr;
    });
    this.state.changedRows.clear();
  };

  View.prototype.rowElement = function (r) {
    var tr = el("tr");
    tr.rowRef = r;
    if (r.prioErrors > 0 || r.collisions > 0) tr.className = "error";
    tr.setAttribute("data-start", String(r.start === null ? r.close : r.start));
    tr.appendChild(el("td", r.number, "num"));
    tr.appendChild(el("td", r.start === null ? "before the log" : seconds(r.start), "num"));
    tr.appendChild(el("td", seconds(r.close), "num"));
    var contenders = r.tournaments.filter(function (t) { return t.priority !== null; });
    var con = el("td", null, "contenders");
    con.appendChild(el("div", contenders.map(function (t) {
      return t.node + ": " + bitsText(t.priority, t.bits);
    }).join(", ") || (r.start === null ? "opened before the log" : "none")));
    tr.appendChild(con);
    tr.appendChild(el("td", contenders.filter(function (t) { return t.won; })
      .map(function (t) { return t.node; }).join(", ") || "none"));
    tr.appendChild(el("td", r.tournaments.length - contenders.length, "num"));
    tr.appendChild(el("td", r.transmissions, "num"));
    tr.appendChild(this.count(r.collisions, "collision"));
    tr.appendChild(this.count(r.prioErrors, "prioritization error"));
    return tr;
  };

  View.prototype.count = function (value, what) {
    var td = el("td", value, "num");
    if (value > 0) { td.classList.add("mark"); td.title = what + (value > 1 ? "s" : ""); }
    return td;
  };

  // Moves the timeline to the tournament and the cursor to its start.
  View.prototype.showTournament = function (r, tr) {
    if (this.currentRow) this.currentRow.classList.remove("current");
    this.currentRow = tr;
    tr.classList.add("current");
    var start = r.start === null ? r.close : r.start, first = start;
    r.tournaments.forEach(function (t) { if (t.sot !== null) first = Math.min(first, t.sot); });
    var margin = (r.close - first) * 0.05;
    this.setView(first - margin, r.close + margin);
    this.setCursor(start);
  };

  // ------------------------------------------------------- configuration

  View.prototype.fillConfig = function () {
    var body = this.root.querySelector("#config tbody"), rows = this.state.config;
    this.drawn.config = rows.length;
    fillTable(body, rows, "The log holds no configuration.");
  };

  function fillTable(body, rows, empty) {
    body.textContent = "";
    if (!rows || rows.length === 0) {
      var tr = el("tr"), td = el("td", empty);
      td.colSpan = 3;
      tr.appendChild(td);
      body.appendChild(tr);
      return;
    }
    rows.forEach(function (row) {
      var tr = el("tr");
      row.forEach(function (v) { tr.appendChild(el("td", v)); });
      body.appendChild(tr);
    });
  }

  // ----------------------------------------------------- a recorded run

  // The page of zorvin-view: its data (element #run-data) holds the log's
  // lines, the window asked for, the file's name and the run's scalars.
  function showRecordedRun() {
    var D = JSON.parse(document.getElementById("run-data").textContent);
    var root = document.getElementById("run"), view = new View(root, {});
    root.insertBefore(h("section", { id: "scalars-panel", "class": "panel" }, [h("h2", {}, ["Scalars"]),
      table("scalars", ["module", "name", "value"])]), root.querySelector("#config-panel"));
    view.addLines(D.lines);
    view.setWindow(D.window[0], D.window[1]);
    var title = "Run " + view.state.run + " of " + view.state.network;
    document.title = title + " (zorvin-view)";
    document.getElementById("title").textContent = title;
    document.getElementById("source").textContent = D.source;
    fillTable(document.querySelector("#scalars tbody"), D.scalars, "No scalar file was given (--sca).");
    view.draw();
    performance.mark("ready");
    document.documentElement.setAttribute("data-ready", "true");
    return view;
  }

  // The run state that record lines give, without a page: what a view's
  // `state` holds after view.addLines(lines).
  function read(lines) {
    var state = new RunState();
    lines.forEach(function (line) { state.addLine(line); });
    return state;
  }

  return {
    create: function (root, options) { return new View(root, options); },
    fields: fields,
    read: read,
    FORMAT: FORMAT,
    FormatError: FormatError,
    showRecordedRun: showRecordedRun
  };
})();
