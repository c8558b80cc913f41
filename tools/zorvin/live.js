// The live page of the Browser interface: its controls, the feed, the
// inspector, the event lists and the panes.  The topology, timeline,
// tournament table and configuration are drawn by ZorvinView (view.js, the
// recorded viewer's drawing code); this script gives it the feed's record
// lines as they come.  Every request carries the page's own token; every text from the
// program goes in through textContent, never as markup.
(function () {
  "use strict";
  var token = new URLSearchParams(location.search).get("token") || "";
  var MAX_EVENTS = 500, MAX_OUTPUT = 200000;
  var $ = function (id) { return document.getElementById(id); };
  var modules = new Map();   // id -> {path, type}
  var status = {phase: "idle"};
  var inspected = null;      // module id
  var lastRefresh = 0;
  var lastListed = -1;       // the number of the newest event in the list

  function el(tag, text, cls) {
    var e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }
  function row(cells) {
    var tr = el("tr");
    cells.forEach(function (c) { tr.appendChild(el("td", c)); });
    return tr;
  }
  function url(path, params) {
    var q = new URLSearchParams(params || {});
    q.set("token", token);
    return path + "?" + q.toString();
  }
  function api(verb, params, post) {
    return fetch(url("/api/" + verb, params), {method: post ? "POST" : "GET"})
      .then(function (r) { return r.json(); });
  }
  function command(verb, params) {
    $("answer").textContent = "";
    // The state shown is the feed's: an answer may come after the feed
    // told of what followed.
    return api(verb, params, true).then(function (a) {
      if (!a.ok) $("answer").textContent = a.error;
      return a;
    });
  }

  // A node opens its MAC, whose watches tell the protocol's state.
  var view = ZorvinView.create($("view"), {follow: true, onNodeClick: function (node) {
    if (node) inspect(node.mac >= 0 ? node.mac : node.id);
  }});

  // ------------------------------------------------------------ status
  function showStatus(s) {
    status = s;
    $("event-number").textContent = s.event;
    $("sim-time").textContent = s.time;
    $("events-per-second").textContent = Math.round(s.eventsPerSecond);
    $("phase").textContent = s.phase + (s.phase === "running" ? " (" + s.mode + ")" : "");
    $("reason").textContent = s.reason || "";
    document.documentElement.dataset.phase = s.phase;
    var inRun = s.phase === "paused" || s.phase === "running" || s.phase === "ended";
    ["step", "run", "fast", "until-time-go", "until-event-go"].forEach(function (b) {
      $(b).disabled = !inRun || s.phase === "ended";
    });
    $("stop").disabled = s.phase !== "running";
    $("finish").disabled = !inRun;
    $("setup").disabled = s.phase !== "idle";
    $("setup-again").disabled = s.phase !== "idle" || !s.run;
    var now = Date.now();
    if (inRun && (s.phase !== "running" || now - lastRefresh > 1000)) {
      lastRefresh = now;
      refreshNextEvents();
      if (inspected !== null) inspect(inspected);
    }
  }

  // ------------------------------------------------------------ the feed
  function resetRun() {
    view.reset();
    modules.clear();
    inspected = null;
    lastListed = -1;
    ["events", "next-events"].forEach(function (id) { $(id).tBodies[0].textContent = ""; });
    $("output").textContent = "";
    $("inspector").textContent = "";
    $("module-list").textContent = "";
  }

  function addRecords(lines) {
    var events = $("events").tBodies[0], list = document.createDocumentFragment();
    lines.forEach(function (line) {
      var word = line.slice(0, line.indexOf(" "));
      if (word === "module") {
        var f = ZorvinView.fields(line);
        modules.set(Number(f[1]), {parent: Number(f[2]), path: f[3], type: f[4]});
        var o = el("option", f[3]);
        o.value = f[1];
        list.appendChild(o);
      } else if (word === "event") {
        var e = ZorvinView.fields(line), m = modules.get(Number(e[3])), n = Number(e[1]);
        // Running fast lists no event: say how many the list skips, so that
        // the rows above and below the gap are not read as consecutive.
        if (n > lastListed + 1 && lastListed >= 0) {
          var gap = el("tr", null, "gap"), td = el("td", "… " + (n - lastListed - 1) + " events not listed (run fast)");
          td.colSpan = 5;
          gap.appendChild(td);
          events.insertBefore(gap, events.firstChild);
        }
        lastListed = n;
        var tr = row([e[1], e[2], m ? m.path : e[3], e[8], e[5]]);
        events.insertBefore(tr, events.firstChild);
        if (events.children.length > MAX_EVENTS) events.lastChild.remove();
      }
    });
    $("module-list").appendChild(list);
    try {
      view.addLines(lines);
    } catch (e) {
      $("messages").textContent += e.message + "\n";
    }
  }

  function openFeed() {
    var feed = new EventSource(url("/feed"));
    feed.addEventListener("reset", resetRun);
    feed.onmessage = function (e) { addRecords(e.data.split("\n")); };
    feed.addEventListener("output", function (e) {
      var out = $("output");
      out.textContent = (out.textContent + JSON.parse(e.data)).slice(-MAX_OUTPUT);
      out.scrollTop = out.scrollHeight;
    });
    feed.addEventListener("notice", function (e) {
      $("messages").textContent += JSON.parse(e.data) + "\n";
    });
    feed.addEventListener("status", function (e) {
      showStatus(JSON.parse(e.data));
      if (!document.documentElement.dataset.drawn && modules.size) {
        document.documentElement.dataset.drawn = "true";
        requestAnimationFrame(function () { performance.mark("drawn"); });
      }
    });
  }

  // ------------------------------------------------------------ inspector
  function table(id, heads, rows) {
    var t = el("table");
    if (id) t.id = id;
    var h = el("tr");
    heads.forEach(function (x) { h.appendChild(el("th", x)); });
    t.appendChild(el("thead")).appendChild(h);
    var b = t.appendChild(el("tbody"));
    rows.forEach(function (r) { b.appendChild(row(r)); });
    return t;
  }

  function inspect(id) {
    inspected = id;
    $("module-list").value = String(id);
    return api("module", {id: id}).then(function (m) {
      if (inspected !== id) return;
      var box = $("inspector");
      box.textContent = "";
      if (m.ok === false) { box.appendChild(el("p", m.error)); return; }
      box.appendChild(el("p", m.path + " (" + m["class"] + ", id " + m.id + ")", "path"));
      box.appendChild(el("h2", "Parameters"));
      box.appendChild(table("params", ["name", "value"], m.params.map(function (p) { return [p.name, p.value]; })));
      box.appendChild(el("h2", "Watches"));
      box.appendChild(table("watches", ["name", "value"], m.watches.map(function (w) { return [w.name, w.value]; })));
      m.queues.forEach(function (q) {
        box.appendChild(el("h2", "Queue " + q.name));
        box.appendChild(table(null, ["id", "message", "kind", "priority"],
                              q.messages.map(function (x) { return [x.id, x.name, x.kind, x.priority]; })));
      });
      box.appendChild(el("h2", "Gates"));
      box.appendChild(table("gates", ["gate", "", "connected to"], m.gates.map(function (g) {
        return [g.name, g.output ? "\u2192" : "\u2190", g.peer === null ? "-" : g.peer];
      })));
      if (m.submodules.length) {
        box.appendChild(el("h2", "Submodules"));
        var p = box.appendChild(el("p"));
        m.submodules.forEach(function (s) {
          var a = p.appendChild(el("button", s.name));
          a.type = "button";
          a.addEventListener("click", function () { inspect(s.id); });
        });
      }
    });
  }

  function refreshNextEvents() {
    api("events", {k: 10}).then(function (list) {
      var body = $("next-events").tBodies[0];
      body.textContent = "";
      if (!Array.isArray(list)) return;
      list.forEach(function (e) { body.appendChild(row([e.time, e.path, e.name, e.kind])); });
    });
  }

  // ------------------------------------------------------------ controls
  function setUp(run) { return command("setup", {run: run}); }
  $("setup").addEventListener("click", function () { setUp($("run-list").value); });
  $("setup-again").addEventListener("click", function () { setUp(status.run); });
  ["step", "run", "fast", "stop", "finish"].forEach(function (verb) {
    $(verb).addEventListener("click", function () { command(verb); });
  });
  $("until-time-go").addEventListener("click", function () { command("until", {time: $("until-time").value}); });
  $("until-event-go").addEventListener("click", function () { command("until", {event: $("until-event").value}); });
  $("module-list").addEventListener("change", function () { inspect(Number($("module-list").value)); });
  $("module-filter").addEventListener("input", function () {
    var f = $("module-filter").value;
    Array.from($("module-list").options).forEach(function (o) { o.hidden = f && o.textContent.indexOf(f) < 0; });
  });

  api("state").then(function (s) {
    var list = $("run-list");
    s.runs.forEach(function (n) { var o = el("option", n); o.value = n; list.appendChild(o); });
    showStatus(s.status);
    openFeed();
    document.documentElement.dataset.ready = "true";
    performance.mark("ready");
  });
})();
