// The drawing of a run fed live: a small stand-in with the entry points of
// the shared drawing code, so that the live page calls only these:
//
//   var view = ZorvinView.create(rootElement, {onNodeClick: function (moduleId) {...}});
//   view.addLines(lines)    applies event-log records in order (may be
//                           called many times; a record is one line of
//                           the log's text)
//   view.addPoints(points)  the Observer's vector points, [name, time, value]
//   view.setWindow(t0, t1)  the timeline's visible time (null: all)
//   view.redraw()           draws what changed, at most once per frame
//   view.reset()            forgets the run
//
// It draws the topology (every node at the position its display string
// gives, bursts, data messages and bubbles as they happen), the timeline of
// the bursts and data messages seen and of the tournaments' closes, and the
// table of the tournaments as the Observer counts them (one row per close,
// from its vectors).  Every text from a record goes in through textContent
// or an attribute, never as markup.
(function (global) {
  "use strict";
  var SVG = "http://www.w3.org/2000/svg";
  // Message kinds drawn: a carrier put on the medium, a data message.
  var CARRIER_ON = 15, DATA = 19;
  var MAX_MARKS = 20000, BUBBLE_MS = 1500, MAX_BUBBLES = 20;
  var VECTORS = ["Message transmissions", "collisions", "prioritization errors"];

  function svg(tag, attrs) {
    var e = document.createElementNS(SVG, tag);
    Object.keys(attrs || {}).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    return e;
  }
  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }

  // The fields of a record line: words, integers and times as text, and
  // strings with their four escapes undone.
  var FIELD = /"((?:[^"\\]|\\.)*)"|(\S+)/g;
  var ESCAPE = /\\(.)/g;
  function unescape(s) {
    return s.indexOf("\\") < 0 ? s : s.replace(ESCAPE, function (_, c) {
      return c === "n" ? "\n" : c === "t" ? "\t" : c;
    });
  }
  function fields(line) {
    var out = [], m;
    FIELD.lastIndex = 0;
    while ((m = FIELD.exec(line)) !== null) out.push(m[1] !== undefined ? unescape(m[1]) : m[2]);
    return out;
  }

  function create(root, options) {
    options = options || {};
    var S, topo, timeline, table, tbody, pending = false;

    function reset() {
      S = {modules: new Map(), nodes: [], nodeOfModule: new Map(), byIndex: new Map(),
           marks: [], closes: [], rows: new Map(), now: 0, window: null, dirtyTopo: true, selected: null};
      root.textContent = "";
      topo = svg("svg", {id: "topology", viewBox: "0 0 100 100"});
      timeline = svg("svg", {id: "timeline", height: 160});
      table = el("table");
      table.id = "tournaments";
      var head = el("tr");
      ["#", "close", "transmissions", "collisions", "prioritization errors"].forEach(function (h) {
        head.appendChild(el("th", h));
      });
      var thead = el("thead");
      thead.appendChild(head);
      table.appendChild(thead);
      tbody = el("tbody");
      table.appendChild(tbody);
      var tableBox = el("div", null, "table-box");
      tableBox.appendChild(table);
      [el("h2", "Topology"), topo, el("h2", "Timeline"), timeline, el("h2", "Tournaments"), tableBox]
        .forEach(function (e) { root.appendChild(e); });
    }

    function nodeIndex(path) {
      var m = /^[^.]+\.node\[(\d+)\]$/.exec(path);
      return m ? Number(m[1]) : null;
    }

    function addModule(f) {
      var id = Number(f[1]), parent = Number(f[2]), path = f[3];
      S.modules.set(id, {id: id, parent: parent, path: path, type: f[4]});
      var index = nodeIndex(path);
      if (index !== null) {
        var node = {index: index, id: id, path: path, x: 0, y: 0};
        S.nodes.push(node);
        S.byIndex.set(index, node);
        S.nodeOfModule.set(id, node);
      } else if (S.nodeOfModule.has(parent)) {
        S.nodeOfModule.set(id, S.nodeOfModule.get(parent));
      }
      S.dirtyTopo = true;
    }

    function setDisplay(f) {
      var node = S.nodeOfModule.get(Number(f[1]));
      var m = /(?:^|;)p=([-\d.e+]+),([-\d.e+]+)/.exec(f[2]);
      if (node && node.id === Number(f[1]) && m) {
        node.x = Number(m[1]);
        node.y = Number(m[2]);
        S.dirtyTopo = true;
      }
    }

    function flash(node, cls) {
      if (!node || !node.circle) return;
      node.circle.classList.add(cls);
      setTimeout(function () { node.circle.classList.remove(cls); }, 300);
    }

    function showBubble(f) {
      var node = S.nodeOfModule.get(Number(f[1]));
      if (!node || node.id !== Number(f[1])) return;
      var t = svg("text", {x: node.x, y: node.y - 8, "class": "bubble"});
      t.textContent = f[2];
      topo.appendChild(t);
      setTimeout(function () { t.remove(); }, BUBBLE_MS);
    }

    function addEvent(f) {
      var time = Number(f[2]), module = S.modules.get(Number(f[3])), kind = Number(f[5]);
      S.now = Math.max(S.now, time);
      if (!module || !/\.air$/.test(module.path)) return;
      var node = S.nodeOfModule.get(module.id);
      if (!node) return;
      if (kind === CARRIER_ON || kind === DATA) {
        S.marks.push([time, node.index, kind]);
        if (S.marks.length > MAX_MARKS) S.marks.splice(0, S.marks.length - MAX_MARKS);
        flash(node, kind === DATA ? "data" : "burst");
      }
    }

    function addLines(lines) {
      var bubbles = [];
      lines.forEach(function (line) {
        if (!line) return;
        var f = fields(line);
        switch (f[0]) {
          case "module": addModule(f); break;
          case "display": setDisplay(f); break;
          case "bubble": bubbles.push(f); break;
          case "event": addEvent(f); break;
          case "end": S.now = Math.max(S.now, Number(f[2])); break;
        }
      });
      // Only the latest bubbles of a batch can be read before they fade.
      bubbles.slice(-MAX_BUBBLES).forEach(showBubble);
      schedule();
    }

    function addPoints(points) {
      points.forEach(function (p) {
        var k = VECTORS.indexOf(p[0]);
        if (k < 0) return;
        var row = S.rows.get(p[1]);
        if (!row) {
          row = {time: p[1], values: [null, null, null], tr: null};
          S.rows.set(p[1], row);
          S.closes.push(Number(p[1]));
          S.now = Math.max(S.now, Number(p[1]));
        }
        row.values[k] = p[2];
        row.dirty = true;
      });
      schedule();
    }

    function schedule() {
      if (pending) return;
      pending = true;
      requestAnimationFrame(function () { pending = false; redraw(); });
    }

    function drawTopology() {
      if (!S.dirtyTopo) return;
      S.dirtyTopo = false;
      Array.from(topo.querySelectorAll("circle.node")).forEach(function (c) { c.remove(); });
      if (!S.nodes.length) return;
      var xs = S.nodes.map(function (n) { return n.x; }), ys = S.nodes.map(function (n) { return n.y; });
      var x0 = Math.min.apply(null, xs), x1 = Math.max.apply(null, xs);
      var y0 = Math.min.apply(null, ys), y1 = Math.max.apply(null, ys);
      var pad = Math.max(20, 0.05 * Math.max(x1 - x0, y1 - y0));
      topo.setAttribute("viewBox", [x0 - pad, y0 - pad, x1 - x0 + 2 * pad, y1 - y0 + 2 * pad].join(" "));
      var r = Math.max(3, Math.min(10, (x1 - x0 + y1 - y0) / (4 * Math.sqrt(S.nodes.length) + 1)));
      S.nodes.forEach(function (n) {
        var c = svg("circle", {cx: n.x, cy: n.y, r: r, "class": "node", "data-node": n.index, "data-module": n.id});
        var title = svg("title");
        title.textContent = n.path;
        c.appendChild(title);
        c.addEventListener("click", function () {
          S.selected = n.index;
          S.nodes.forEach(function (m) { m.circle.classList.toggle("selected", m === n); });
          if (options.onNodeClick) options.onNodeClick(n.id);
        });
        if (S.selected === n.index) c.classList.add("selected");
        n.circle = c;
        topo.appendChild(c);
      });
    }

    function drawTimeline() {
      var width = Math.max(300, timeline.clientWidth || root.clientWidth || 800);
      var t0 = S.window ? S.window[0] : 0, t1 = S.window ? S.window[1] : Math.max(S.now, 1e-9);
      var rows = Math.max(1, S.nodes.length), h = 160, rowH = (h - 12) / rows;
      timeline.setAttribute("viewBox", "0 0 " + width + " " + h);
      timeline.setAttribute("data-to", String(t1));
      timeline.textContent = "";
      function x(t) { return (t - t0) / (t1 - t0) * width; }
      S.closes.forEach(function (t) {
        if (t >= t0 && t <= t1) timeline.appendChild(svg("line", {x1: x(t), x2: x(t), y1: 0, y2: h - 12, "class": "close"}));
      });
      S.marks.forEach(function (m) {
        if (m[0] < t0 || m[0] > t1) return;
        timeline.appendChild(svg("rect", {x: x(m[0]), y: 1 + m[1] * rowH, width: 2, height: Math.max(1, rowH - 1),
                                          "class": m[2] === DATA ? "data" : "burst"}));
      });
      var label = svg("text", {x: width - 4, y: h - 2, "class": "axis"});
      label.textContent = t1.toPrecision(6) + " s";
      timeline.appendChild(label);
    }

    function drawTable() {
      var number = tbody.children.length;
      S.rows.forEach(function (row) {
        if (!row.dirty) return;
        row.dirty = false;
        if (!row.tr) {
          row.tr = el("tr");
          row.tr.appendChild(el("td", ++number));
          for (var i = 0; i < 4; i++) row.tr.appendChild(el("td"));
          tbody.appendChild(row.tr);
        }
        var cells = row.tr.children;
        cells[1].textContent = row.time;
        row.values.forEach(function (v, k) { cells[2 + k].textContent = v === null ? "" : v; });
      });
    }

    function redraw() {
      drawTopology();
      drawTimeline();
      drawTable();
    }

    reset();
    return {
      addLines: addLines,
      addPoints: addPoints,
      setWindow: function (t0, t1) { S.window = t0 === null ? null : [t0, t1]; schedule(); },
      redraw: redraw,
      reset: reset,
      modules: function () { return S.modules; },
      fields: fields
    };
  }

  global.ZorvinView = {create: create, fields: fields};
})(window);
