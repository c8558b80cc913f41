// The run viewer's page script.  Its data is the JSON document of the
// element #run-data (see zorvin/view.py for its fields); every text from it
// goes into the page through textContent or an attribute, never as markup.
// Times inside are whole nanoseconds from the window's start (D.start, in
// seconds); the cursor is kept in seconds, as the tournaments' starts are.
(function () {
  "use strict";

  var D = JSON.parse(document.getElementById("run-data").textContent);
  var SVG = "http://www.w3.org/2000/svg";
  var byIndex = new Map();
  D.nodes.forEach(function (n, row) { n.row = row; byIndex.set(n.i, n); });

  var S = {
    cursor: D.start,          // seconds
    view0: 0, view1: D.span,  // the timeline's visible time, ns
    selected: null,           // index of the clicked node
    currentRow: null          // the tournament row last clicked
  };
  var ROW_H = 14, AXIS_H = 22, GUTTER = 62;
  var COLOURS = {
    bursts: ["#9c36b5", "#7b8794", "#1c4f9c", "#6fa0e0"],  // other, start of tournament, dominant, repeat
    slot: ["#e3ecf8", "#f8ecd9"], sot: "#eceff3",
    data: "#2f9e44", missed: "#f76707", collision: "#d62728", lost: "#d62728",
    cursor: "#c92a2a", won: "#2f9e44", lostTournament: "#5b6775",
    sel: "#ffe3e3", hop1: "#fff0e6", hop2: "#fff8e1", band: "#f7f9fb"
  };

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
  function bits(p) { return (p & ((1 << D.bits) - 1)).toString(2).padStart(D.bits, "0"); }
  function ns(sec) { return (sec - D.start) * 1e9; }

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
  // Whether an element [start, end) of a flat list holds t.
  function covers(list, stride, t) {
    var k = countUpTo(list, stride, t);
    return k > 0 && list[(k - 1) * stride + 1] > t;
  }

  // ------------------------------------------------------------ header

  function buildHeader() {
    var title = "Run " + D.run + " of " + D.network;
    document.title = title + " (zorvin-view)";
    document.getElementById("title").textContent = title;
    document.getElementById("summary").textContent =
      D.source + ": " + D.nodes.length + " nodes, from " + seconds(D.start) + " s to " +
      seconds(D.end) + " s; " + D.rows.length + " tournaments";
  }

  // ---------------------------------------------------------- topology

  var circles = [], sendingLayer, selLinks, rangeCircle, nodeRadius;

  function buildTopology() {
    var root = document.getElementById("topology");
    var xs = D.nodes.map(function (n) { return n.x; });
    var ys = D.nodes.map(function (n) { return n.y; });
    var minX = Math.min.apply(null, xs), maxX = Math.max.apply(null, xs);
    var minY = Math.min.apply(null, ys), maxY = Math.max.apply(null, ys);
    var size = Math.max(maxX - minX, maxY - minY, D.range);
    nodeRadius = Math.min(Math.max(size / 150, 2), D.range / 10);
    var pad = nodeRadius * 4;
    root.setAttribute("viewBox", [minX - pad, minY - pad, size + 2 * pad, size + 2 * pad].join(" "));
    var d = [];
    D.nodes.forEach(function (n) {
      n.n1.forEach(function (m) {
        if (m > n.i) { var o = byIndex.get(m); d.push("M" + n.x + " " + n.y + "L" + o.x + " " + o.y); }
      });
    });
    root.appendChild(svg("path", { "class": "links", d: d.join(""), "vector-effect": "non-scaling-stroke" }));
    rangeCircle = svg("circle", { "class": "range", r: D.range, visibility: "hidden", "vector-effect": "non-scaling-stroke" });
    root.appendChild(rangeCircle);
    selLinks = svg("path", { "class": "sel-links", d: "", "vector-effect": "non-scaling-stroke" });
    root.appendChild(selLinks);
    var most = Math.max.apply(null, D.nodes.map(function (n) { return n.tx; }).concat([1]));
    var group = svg("g", {});
    D.nodes.forEach(function (n) {
      var c = svg("circle", { "class": "node" + (n.pe > 0 ? " pe" : ""), cx: n.x, cy: n.y, r: nodeRadius,
        fill: "hsl(215, 70%, " + (93 - 61 * n.tx / most).toFixed(1) + "%)", "vector-effect": "non-scaling-stroke" });
      c.setAttribute("data-node", String(n.i));
      var tip = svg("title", {});
      tip.textContent = n.path + ": " + n.tx + " data messages sent" +
        (n.pe > 0 ? ", in " + n.pe + " prioritization errors" : "");
      c.appendChild(tip);
      circles[n.row] = c;
      group.appendChild(c);
    });
    root.appendChild(group);
    sendingLayer = svg("g", {});
    root.appendChild(sendingLayer);
    if (D.nodes.length <= 60) {
      var labels = svg("g", {});
      D.nodes.forEach(function (n) {
        var t = svg("text", { x: n.x, y: n.y - nodeRadius * 2.2 });
        t.textContent = String(n.i);
        labels.appendChild(t);
      });
      root.appendChild(labels);
    }
    root.addEventListener("click", function (e) {
      var c = e.target.closest("circle.node");
      selectNode(c ? Number(c.getAttribute("data-node")) : null);
    });
  }

  function selectNode(i) {
    S.selected = i;
    var n = i === null ? null : byIndex.get(i);
    var one = new Set(n ? n.n1 : []), two = new Set(n ? n.n2 : []);
    D.nodes.forEach(function (m) {
      var c = circles[m.row];
      c.classList.toggle("sel", n !== null && m.i === i);
      c.classList.toggle("hop1", one.has(m.i));
      c.classList.toggle("hop2", two.has(m.i));
      c.classList.toggle("dim", n !== null && m.i !== i && !one.has(m.i) && !two.has(m.i));
    });
    var info = document.getElementById("node-info");
    info.textContent = "";
    if (n === null) {
      selLinks.setAttribute("d", "");
      rangeCircle.setAttribute("visibility", "hidden");
      info.appendChild(el("p", "Click a node to see its neighbours."));
    } else {
      selLinks.setAttribute("d", n.n1.map(function (m) {
        var o = byIndex.get(m); return "M" + n.x + " " + n.y + "L" + o.x + " " + o.y;
      }).join(""));
      rangeCircle.setAttribute("cx", n.x);
      rangeCircle.setAttribute("cy", n.y);
      rangeCircle.setAttribute("visibility", "visible");
      info.appendChild(el("p", n.path + " at (" + n.x + ", " + n.y + "): " + n.tx +
        " data messages sent, " + n.pe + " prioritization errors taken part in"));
      info.appendChild(el("p", n.n1.length + " one-hop neighbours: " + (n.n1.join(", ") || "none")));
      info.appendChild(el("p", n.n2.length + " two-hop neighbours: " + (n.n2.join(", ") || "none")));
      scrollToRow(n.row);
    }
    requestDraw();
  }

  // Who sends at the cursor: a ring over each node whose carrier burst or
  // data message covers that instant.
  function updateSending() {
    var t = ns(S.cursor), carriers = 0, data = 0;
    sendingLayer.textContent = "";
    D.nodes.forEach(function (n) {
      var isData = covers(n.d, 2, t), isCarrier = !isData && covers(n.b, 3, t);
      if (!isData && !isCarrier) return;
      if (isData) data++; else carriers++;
      sendingLayer.appendChild(svg("circle", { "class": "sending" + (isData ? " data" : ""),
        cx: n.x, cy: n.y, r: nodeRadius * 1.9, "vector-effect": "non-scaling-stroke" }));
    });
    document.getElementById("sending").textContent = "At the cursor: " + carriers +
      " nodes send a carrier burst, " + data + " a data message.";
  }

  // ---------------------------------------------------------- timeline

  var canvas, ctx, scroller, spacer, ratio = 1, drawPending = false;

  function setupTimeline() {
    scroller = document.getElementById("tl-scroll");
    canvas = document.getElementById("timeline");
    spacer = document.getElementById("tl-spacer");
    ctx = canvas.getContext("2d");
    resize();
    window.addEventListener("resize", function () { resize(); requestDraw(); });
    scroller.addEventListener("scroll", requestDraw);
    canvas.addEventListener("wheel", function (e) {
      if (e.ctrlKey || e.metaKey) {
        e.preventDefault();
        zoomAt(e.offsetX, e.deltaY > 0 ? 1.25 : 0.8);
      } else if (e.shiftKey) {
        e.preventDefault();
        pan(e.deltaY * (S.view1 - S.view0) / 1000);
      }
    }, { passive: false });
    var drag = null;
    canvas.addEventListener("mousedown", function (e) { drag = { x: e.clientX, moved: false }; });
    window.addEventListener("mousemove", function (e) {
      if (drag) {
        var dx = e.clientX - drag.x;
        if (Math.abs(dx) > 2) drag.moved = true;
        if (drag.moved) { pan(-dx / scale()); drag.x = e.clientX; }
      }
    });
    window.addEventListener("mouseup", function () { setTimeout(function () { drag = null; }, 0); });
    canvas.addEventListener("click", function (e) {
      if (drag && drag.moved) return;
      if (e.offsetX >= GUTTER) setCursor(D.start + timeAt(e.offsetX) / 1e9);
    });
    canvas.addEventListener("mousemove", function (e) {
      var row = rowAt(e.offsetY), text = "";
      if (e.offsetX >= GUTTER) text = seconds(D.start + timeAt(e.offsetX) / 1e9) + " s";
      if (row !== null) text += ", " + D.nodes[row].path;
      document.getElementById("pointer").textContent = text;
    });
    document.getElementById("zoom-in").addEventListener("click", function () { zoomAt(centreX(), 0.5); });
    document.getElementById("zoom-out").addEventListener("click", function () { zoomAt(centreX(), 2); });
    document.getElementById("zoom-fit").addEventListener("click", function () { setView(0, D.span); });
    setView(0, D.span);
  }

  function resize() {
    ratio = window.devicePixelRatio || 1;
    // As high as the rows need, up to the style's height.
    scroller.style.maxHeight = (AXIS_H + D.nodes.length * ROW_H + 2) + "px";
    var w = scroller.clientWidth, h = scroller.clientHeight;
    canvas.width = Math.round(w * ratio);
    canvas.height = Math.round(h * ratio);
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
    spacer.style.height = Math.max(0, AXIS_H + D.nodes.length * ROW_H - h) + "px";
  }

  function plotWidth() { return Math.max(1, canvas.clientWidth - GUTTER - 6); }
  function scale() { return plotWidth() / (S.view1 - S.view0); }
  function xOf(t) { return GUTTER + (t - S.view0) * scale(); }
  function timeAt(x) { return S.view0 + (x - GUTTER) / scale(); }
  function centreX() { return GUTTER + plotWidth() / 2; }
  function rowAt(y) {
    var r = Math.floor((y - AXIS_H + scroller.scrollTop) / ROW_H);
    return y >= AXIS_H && r >= 0 && r < D.nodes.length ? r : null;
  }
  function scrollToRow(row) {
    var top = row * ROW_H, visible = scroller.clientHeight - AXIS_H;
    if (top < scroller.scrollTop || top + ROW_H > scroller.scrollTop + visible) {
      scroller.scrollTop = Math.max(0, top - visible / 2);
    }
  }

  // Shows the times t0 to t1 (ns from the window's start), at least a
  // microsecond; the canvas names them in seconds.
  function setView(t0, t1) {
    var span = Math.max(t1 - t0, 1000);
    S.view0 = t0; S.view1 = t0 + span;
    canvas.setAttribute("data-from", String(D.start + S.view0 / 1e9));
    canvas.setAttribute("data-to", String(D.start + S.view1 / 1e9));
    requestDraw();
  }
  function zoomAt(x, factor) {
    var t = timeAt(x), span = Math.min(Math.max((S.view1 - S.view0) * factor, 1000), D.span * 1.2 + 1000);
    var t0 = t - (x - GUTTER) / plotWidth() * span;
    setView(t0, t0 + span);
  }
  function pan(dt) { setView(S.view0 + dt, S.view1 + dt); }

  function requestDraw() {
    if (drawPending) return;
    drawPending = true;
    window.requestAnimationFrame(function () { drawPending = false; draw(); });
  }

  function draw() {
    var w = canvas.clientWidth, h = canvas.clientHeight;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, w, h);
    var top = scroller.scrollTop, first = Math.max(0, Math.floor(top / ROW_H));
    var one = new Set(), two = new Set();
    if (S.selected !== null) { one = new Set(byIndex.get(S.selected).n1); two = new Set(byIndex.get(S.selected).n2); }
    ctx.save();
    ctx.beginPath();
    ctx.rect(GUTTER, AXIS_H, w - GUTTER, h - AXIS_H);
    ctx.clip();
    for (var r = first; r < D.nodes.length; r++) {
      var y = AXIS_H + r * ROW_H - top;
      if (y > h) break;
      var n = D.nodes[r];
      var band = n.i === S.selected ? COLOURS.sel : one.has(n.i) ? COLOURS.hop1 : two.has(n.i) ? COLOURS.hop2 :
        (r % 2 ? COLOURS.band : null);
      if (band) { ctx.fillStyle = band; ctx.fillRect(GUTTER, y, w - GUTTER, ROW_H); }
      drawRow(n, y);
    }
    drawCursor(h);
    ctx.restore();
    drawGutter(first, top, h);
    drawAxis(w);
  }

  // Visits the elements of a flat list that reach into the visible time.
  function visible(list, stride, reach, visit) {
    var k = Math.max(0, countUpTo(list, stride, S.view0 - reach) - 1);
    for (; k * stride < list.length && list[k * stride] <= S.view1; k++) visit(k * stride);
  }

  function span(t0, t1, y, height, colour) {
    var x0 = xOf(t0), x1 = xOf(t1);
    ctx.fillStyle = colour;
    ctx.fillRect(x0, y, Math.max(1, x1 - x0), height);
  }

  function drawRow(n, y) {
    var tick = D.tick, sot = D.sotTicks * tick, total = (D.bitTicks * D.bits + 276) * tick;
    visible(n.t, 4, total, function (k) {
      var ref = n.t[k], flags = n.t[k + 1];
      span(ref - sot, ref, y + 1, ROW_H - 2, COLOURS.sot);
      for (var b = 0; b < D.bits; b++) {
        for (var s = 0; s < 2; s++) {
          var slot = D.slots[s];
          span(ref + (slot[0] + D.bitTicks * b) * tick, ref + (slot[1] + D.bitTicks * b) * tick,
            y + 1, ROW_H - 2, COLOURS.slot[s]);
        }
      }
      if (flags & 1) span(ref, ref + D.bitTicks * D.bits * tick, y, 2, flags & 2 ? COLOURS.won : COLOURS.lostTournament);
    });
    visible(n.miss, 3, 0, function (k) {
      var x0 = xOf(n.miss[k]), x1 = xOf(n.miss[k + 1]);
      ctx.strokeStyle = COLOURS.missed;
      ctx.lineWidth = 1.5;
      ctx.strokeRect(x0, y + 3, Math.max(2, x1 - x0), ROW_H - 6);
    });
    visible(n.b, 3, 0, function (k) {
      span(n.b[k], n.b[k + 1], y + 3, ROW_H - 6, COLOURS.bursts[n.b[k + 2]]);
    });
    n.lost.forEach(function (entry) {
      var k = entry[0] * 3;
      if (n.b[k + 1] < S.view0 || n.b[k] > S.view1) return;
      var x = xOf(n.b[k]);
      ctx.fillStyle = COLOURS.lost;
      ctx.beginPath();
      ctx.moveTo(x, y + ROW_H - 1); ctx.lineTo(x + 4, y + ROW_H - 1); ctx.lineTo(x, y + ROW_H - 5);
      ctx.fill();
    });
    visible(n.d, 2, 0, function (k) { span(n.d[k], n.d[k + 1], y + 2, ROW_H - 4, COLOURS.data); });
    visible(n.c, 1, 0, function (k) {
      var x = xOf(n.c[k]);
      ctx.strokeStyle = COLOURS.collision;
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.moveTo(x - 4, y + 1); ctx.lineTo(x + 4, y + ROW_H - 1);
      ctx.moveTo(x + 4, y + 1); ctx.lineTo(x - 4, y + ROW_H - 1);
      ctx.stroke();
    });
  }

  function drawCursor(h) {
    var x = xOf(ns(S.cursor));
    ctx.strokeStyle = COLOURS.cursor;
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.moveTo(x, AXIS_H); ctx.lineTo(x, h);
    ctx.stroke();
  }

  function drawGutter(first, top, h) {
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, AXIS_H, GUTTER, h - AXIS_H);
    ctx.fillStyle = "#1d2733";
    ctx.font = "11px system-ui, sans-serif";
    ctx.textBaseline = "middle";
    ctx.textAlign = "right";
    for (var r = first; r < D.nodes.length; r++) {
      var y = AXIS_H + r * ROW_H - top;
      if (y > h) break;
      if (y + ROW_H / 2 > AXIS_H) ctx.fillText("node " + D.nodes[r].i, GUTTER - 6, y + ROW_H / 2);
    }
  }

  function drawAxis(w) {
    ctx.fillStyle = "#f7f9fb";
    ctx.fillRect(0, 0, w, AXIS_H);
    ctx.strokeStyle = "#d5dbe3";
    ctx.beginPath(); ctx.moveTo(0, AXIS_H - 0.5); ctx.lineTo(w, AXIS_H - 0.5); ctx.stroke();
    var spanNs = S.view1 - S.view0, raw = spanNs / 8, step = Math.pow(10, Math.floor(Math.log10(raw)));
    if (raw / step >= 5) step *= 5; else if (raw / step >= 2) step *= 2;
    var digits = Math.max(0, Math.min(9, 9 - Math.floor(Math.log10(step))));
    ctx.fillStyle = "#5b6775";
    ctx.font = "11px system-ui, sans-serif";
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    for (var t = Math.ceil(S.view0 / step) * step; t <= S.view1; t += step) {
      var x = xOf(t);
      if (x < GUTTER + 20 || x > w - 20) continue;
      ctx.fillText((D.start + t / 1e9).toFixed(digits), x, AXIS_H / 2);
      ctx.beginPath(); ctx.moveTo(x, AXIS_H - 5); ctx.lineTo(x, AXIS_H); ctx.stroke();
    }
    ctx.textAlign = "left";
    ctx.fillText("time (s)", 4, AXIS_H / 2);
  }

  function setCursor(sec) {
    S.cursor = sec;
    var c = document.getElementById("cursor");
    c.textContent = "cursor " + seconds(sec) + " s";
    c.setAttribute("data-time", String(sec));
    updateSending();
    requestDraw();
  }

  // ------------------------------------------------------- tournaments

  function buildTournaments() {
    var body = document.querySelector("#tournaments tbody");
    D.rows.forEach(function (r) {
      var tr = el("tr");
      if ((r.pe || 0) > 0 || (r.co || 0) > 0) tr.className = "error";
      tr.setAttribute("data-start", String(r.s === null ? r.c : r.s));
      tr.appendChild(el("td", r.n, "num"));
      tr.appendChild(el("td", r.s === null ? "before the log" : seconds(r.s), "num"));
      tr.appendChild(el("td", seconds(r.c), "num"));
      var con = el("td", null, "contenders");
      con.appendChild(el("div", r.con.map(function (c) { return c[0] + ": " + bits(c[1]); }).join(", ") || "none"));
      tr.appendChild(con);
      tr.appendChild(el("td", r.win.join(", ") || "none"));
      tr.appendChild(el("td", r.lis + (r.und ? " (+" + r.und + " undetermined)" : ""), "num"));
      tr.appendChild(el("td", r.tx === null ? "-" : r.tx, "num"));
      tr.appendChild(count(r.co, "collision"));
      tr.appendChild(count(r.pe, "prioritization error"));
      tr.addEventListener("click", function () { showTournament(r, tr); });
      body.appendChild(tr);
    });
  }

  function count(value, what) {
    var td = el("td", value === null ? "-" : value, "num");
    if (value > 0) { td.classList.add("mark"); td.title = what + (value > 1 ? "s" : ""); }
    return td;
  }

  function showTournament(r, tr) {
    if (S.currentRow) S.currentRow.classList.remove("current");
    S.currentRow = tr;
    tr.classList.add("current");
    var start = r.s === null ? r.c : r.s;
    var t = ns(start);
    setView(t - (D.sotTicks + 60) * D.tick, t + (D.bitTicks * D.bits + 320) * D.tick);
    setCursor(start);
  }

  // ------------------------------------------------ scalars, configuration

  function fillTable(id, rows, empty) {
    var body = document.querySelector("#" + id + " tbody");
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

  buildHeader();
  buildTopology();
  setupTimeline();
  buildTournaments();
  fillTable("scalars", D.scalars, "No scalar file was given (--sca).");
  fillTable("config", D.config, "The log holds no configuration.");
  setCursor(D.start);
  draw();
  performance.mark("ready");
  document.documentElement.setAttribute("data-ready", "true");
})();
