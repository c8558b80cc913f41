"""The Browser interface in a real browser: a run set up, stepped, run to
a time, run fast and finished from the page in headless Chromium, against
the console's run of the same configuration (its event log, vector and
scalar files); the token and the Host header checked on every request;
nothing loaded from elsewhere; markup shown as text; SIGTERM ending the
program as on the console."""

import os
import tempfile
import time
import unittest

import browser
import live
import support
import zorvin_results as zr
from zorvin import view

MARKUP = "<img src=x onerror=alert(1)>"
NODES = 14
NO_PRIORITY = 0xFFFF

CONFIG = support.recorded_network("1.5s", MARKUP, "express-mode = true", NODES)


def wait(driver, condition, timeout=60):
    from selenium.webdriver.support.ui import WebDriverWait
    return WebDriverWait(driver, timeout, poll_frequency=0.05).until(lambda d: condition())


def cells(driver, selector):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll(arguments[0]),"
        " tr => Array.from(tr.children, td => td.textContent))", selector)


class LivePageTest(unittest.TestCase):
    """One Browser program and one page for the whole class: the tests run
    in the order of their names, each going on from where the last one
    left the run."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.console_dir = os.path.join(cls.tmp.name, "console")
        cls.browser_dir = os.path.join(cls.tmp.name, "browser")
        os.makedirs(cls.console_dir)
        os.makedirs(cls.browser_dir)
        support.run_recorded(cls.console_dir, CONFIG)
        cls.log = os.path.join(cls.console_dir, "zorvin.elog")
        cls.program = live.LiveProgram(cls.browser_dir, CONFIG)
        cls.driver = browser.start()
        cls.driver.get(cls.program.address)
        wait(cls.driver, lambda: cls.script("return document.documentElement.dataset.ready === 'true'"))

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        if cls.program.process.poll() is None:
            cls.program.terminate()
        cls.tmp.cleanup()

    @classmethod
    def script(cls, code, *args):
        return cls.driver.execute_script(code, *args)

    def click(self, id):
        from selenium.webdriver.common.by import By
        browser.click(self.driver, self.driver.find_element(By.ID, id))

    def phase(self):
        return self.script("return document.documentElement.dataset.phase")

    def event_number(self):
        return self.script("return document.getElementById('event-number').textContent")

    def assert_console_clean(self):
        self.assertEqual(browser.severe_console_entries(self.driver), [])

    def test_1_step_ten_events_shows_the_logs_first_ten(self):
        self.click("setup")
        wait(self.driver, lambda: self.phase() == "paused")
        self.assertEqual(self.event_number(), "0")
        for n in range(1, 11):
            self.click("step")
            wait(self.driver, lambda: self.event_number() == str(n) and self.phase() == "paused")
        shown = list(reversed(cells(self.driver, "#events tbody tr")))
        events = logged_events(self.log, 11)
        self.assertEqual([[r[0], r[1], r[2], r[4]] for r in shown], events[:10])

        # What comes next is listed in the order of delivery: event 10 first.
        # The page asks for the list when the status says paused, so it may
        # still show the one of the step before.
        def first_next():
            rows = cells(self.driver, "#next-events tbody tr")
            return [rows[0][0], rows[0][1], rows[0][3]] if rows else None
        from selenium.common.exceptions import TimeoutException
        try:
            wait(self.driver, lambda: first_next() == events[10][1:])
        except TimeoutException:  # the comparison below says what the list shows
            pass
        self.assertEqual(first_next(), events[10][1:])
        self.assert_console_clean()

    def test_2_run_until_one_second(self):
        from selenium.webdriver.common.by import By
        field = self.driver.find_element(By.ID, "until-time")
        field.clear()
        field.send_keys("1s")
        self.click("until-time-go")
        wait(self.driver, lambda: self.phase() == "paused" and float(
            self.script("return document.getElementById('sim-time').textContent")) > 1)
        # The tournament table: the vector file's points up to 1 s.  The page
        # draws the table at its next frame after the feed's records, which
        # may come after the status that says paused.
        points = view._points(zr.read_vectors(os.path.join(self.console_dir, "zorvin.vec")))
        points = [(round(t, 9), *counts) for t, *counts in points if t <= 1.0]
        wait(self.driver, lambda: len(cells(self.driver, "#tournaments tbody tr")) >= len(points))
        rows = cells(self.driver, "#tournaments tbody tr")
        self.assertGreater(len(rows), 3)
        self.assertEqual([(float(r[2]), int(r[6]), int(r[7]), int(r[8])) for r in rows], points)
        # Each MAC's inspector: what its latest tournament (by the log) made it.
        for node, (prio, listen) in sorted(mac_state_at(self.log, 1.0).items()):
            with self.subTest(node=node):
                browser.click(self.driver, self.driver.find_element(
                    By.CSS_SELECTOR, f'#topology circle[data-node="{node}"]'))
                wait(self.driver, lambda: self.script(
                    "var p = document.querySelector('#inspector .path');"
                    " return p !== null && p.textContent.indexOf(arguments[0]) === 0",
                    f"ZorvinNet.node[{node}].mac "))
                watches = dict(cells(self.driver, "#watches tbody tr"))
                self.assertEqual(watches["prio"], str(prio))
                self.assertEqual(watches["listen"], "true" if listen else "false")
                self.assertIn("state", watches)
                self.assertIn("winner", watches)
        # One more step: the list marks the events that running fast did not
        # list (after the ten steps of the first test) rather than joining them.
        reached = int(self.event_number())
        self.click("step")
        wait(self.driver, lambda: self.event_number() == str(reached + 1) and self.phase() == "paused")
        listed = cells(self.driver, "#events tbody tr")
        self.assertEqual(listed[0][0], str(reached))
        self.assertEqual(listed[1], [f"… {reached - 10} events not listed (run fast)"])
        self.assertEqual(listed[2][0], "9")
        self.assert_console_clean()

    def test_3_finish_writes_the_consoles_files(self):
        self.click("fast")
        wait(self.driver, lambda: self.phase() == "ended")
        self.assertIn("Simulation time limit reached", self.script(
            "return document.getElementById('reason').textContent"))
        self.click("finish")
        wait(self.driver, lambda: self.phase() == "idle")
        for name in ("zorvin.vec", "zorvin.sca", "zorvin.elog"):
            with self.subTest(file=name):
                with open(os.path.join(self.console_dir, name), "rb") as a, \
                        open(os.path.join(self.browser_dir, name), "rb") as b:
                    self.assertEqual(b.read(), a.read())
        self.assertIn("total tournaments:", self.script("return document.getElementById('output').textContent"))
        self.assert_console_clean()

    def test_4_markup_is_text(self):
        from selenium.common.exceptions import NoAlertPresentException
        config = cells(self.driver, "#config tbody tr")
        self.assertIn(["General", "description", f'"{MARKUP}"'], config)
        # A module path and a bubble as the drawing code gets them from records.
        quoted = MARKUP.replace('"', '\\"')
        lines = ["elog 2", f'module 0 -1 "Zorvin{quoted}Net" "Network"',
                 f'module 1 0 "Zorvin{quoted}Net.node[0]" "Node"', 'display 1 "p=5,5"',
                 'event 1 0.5 1 0 1 -1 0 "m"', f'bubble 1 "{quoted}"']
        shown = self.driver.execute_async_script(
            "var done = arguments[1], box = document.createElement('div'); document.body.appendChild(box);"
            "var v = ZorvinView.create(box, {follow: true}); v.addLines(arguments[0]); v.selectNode(0);"
            "requestAnimationFrame(function () { var t = Array.from(box.querySelectorAll('#node-info, "
            "#topology title, #topology text.bubble'), e => e.textContent); box.remove(); done(t); });", lines)
        self.assertEqual(len(shown), 3, shown)
        for text in shown:
            self.assertIn(MARKUP, text)
        self.assertEqual(self.script("return document.querySelectorAll('img').length"), 0)
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text
        self.assert_console_clean()

    def test_5_nothing_is_loaded_from_elsewhere(self):
        origin = self.program.origin
        loaded = self.script("return performance.getEntriesByType('resource').map(e => e.name)")
        self.assertTrue(loaded)
        for name in loaded:
            self.assertTrue(name.startswith(origin + "/"), name)
        _, headers, body = self.program.request("/")
        policy = headers["Content-Security-Policy"]
        self.assertIn("default-src 'none'", policy)
        self.assertIn("script-src 'self'", policy)
        self.assertNotIn(b"//", body.replace(b"http://www.w3.org", b""))


def logged_events(path, count):
    """[number, time, module path, kind] of the first events of a log, as
    its lines write them."""
    paths = {m.id: m.path for m in zr.read_eventlog(path, events=False).modules}
    found = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("event "):
                w = line.split(" ")
                found.append([w[1], w[2], paths[int(w[3])], w[5]])
                if len(found) == count:
                    break
    return found


def mac_state_at(log_path, t):
    """{node: (prio, listen)} of every MAC once the events up to t are
    handled, from the `tournament` facts the MACs reported: the latest
    names the priority a MAC contends with, or `listen`, and a listener
    holds no priority; before its first, a MAC holds none and does not
    listen."""
    macs = {m.id: int(m.path.split("[")[1].split("]")[0])
            for m in zr.read_eventlog(log_path, events=False).modules if m.path.endswith(".mac")}
    state = {node: (NO_PRIORITY, False) for node in macs.values()}
    with open(log_path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("tournament "):
                _, time, module, _number, _sot, _bits, priority = line.split()
                if float(time) > t:
                    break
                listen = priority == "listen"
                state[macs[int(module)]] = (NO_PRIORITY if listen else int(priority), listen)
    return state


class AccessTest(unittest.TestCase):
    """Requests without the token, with a wrong one, or naming another host."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.program = live.LiveProgram(cls.tmp.name, CONFIG)

    @classmethod
    def tearDownClass(cls):
        if cls.program.process.poll() is None:
            cls.program.terminate()
        cls.tmp.cleanup()

    def test_every_request_needs_the_token_and_the_loopback_host(self):
        p = self.program
        wrong = "0" * 32 if p.token != "0" * 32 else "1" * 32
        cases = [("/", "GET"), ("/live.js", "GET"), ("/feed", "GET"), ("/api/state", "GET"),
                 ("/api/setup?run=1", "POST"), ("/api/fast", "POST")]
        for path, method in cases:
            with self.subTest(path=path):
                for token in (False, wrong, p.token[:-1], p.token + "0", p.token.upper()):
                    status, _, body = p.request(path, method, token=token)
                    self.assertEqual((status, body), (403, b""), token)
                status, _, _ = p.request(path, method, host=f"attacker.example:{p.port}")
                self.assertEqual(status, 403)
        # Nothing was set up by the refused commands.
        self.assertEqual(p.api("state")["status"]["phase"], "idle")
        status, headers, body = p.request("/")
        self.assertEqual(status, 200)
        self.assertIn(p.token.encode(), body)
        self.assertEqual(p.request("/", host=f"localhost:{p.port}")[0], 200)


class NamedRunTest(unittest.TestCase):
    def test_a_run_named_on_the_command_line_is_set_up_and_paused_when_the_page_opens(self):
        with tempfile.TemporaryDirectory() as folder:
            p = live.LiveProgram(folder, CONFIG + "[Run 2]\nZorvinNet.pError = 0.1\n", ["-r", "2"])
            driver = browser.start()
            try:
                driver.get(p.address)
                phase = "return document.documentElement.dataset.phase"
                wait(driver, lambda: driver.execute_script(phase) == "paused")
                self.assertEqual(driver.find_element("id", "event-number").text, "0")
                # The run's network reached the page: its nodes are drawn.
                nodes = "return document.querySelectorAll('circle.node').length"
                wait(driver, lambda: driver.execute_script(nodes) == NODES)
                status = p.api("state")["status"]
                self.assertEqual((status["phase"], status["run"], status["event"]), ("paused", 2, 0))
                self.assertEqual(browser.severe_console_entries(driver), [])
            finally:
                driver.quit()
                self.assertEqual(p.terminate(), 2)
        # Without -r, nothing is set up until the page asks.
        with tempfile.TemporaryDirectory() as folder:
            p = live.LiveProgram(folder, CONFIG)
            try:
                self.assertEqual(p.api("state")["status"]["phase"], "idle")
            finally:
                p.terminate()


class StopSignalTest(unittest.TestCase):
    def test_sigterm_while_running_fast_finishes_the_run_and_exits_2(self):
        with tempfile.TemporaryDirectory() as folder:
            p = live.LiveProgram(folder, CONFIG.replace("sim-time-limit = 1.5s", "sim-time-limit = 1000s"))
            p.api("setup", "POST", run=1)
            deadline = time.time() + 60
            while p.api("state")["status"]["phase"] != "paused":
                self.assertLess(time.time(), deadline)
                time.sleep(0.05)
            p.api("fast", "POST")
            while float(p.api("state")["status"]["time"]) < 0.2:
                self.assertLess(time.time(), deadline)
                time.sleep(0.05)
            self.assertEqual(p.terminate(), 2)
            with open(os.path.join(folder, "stdout.txt"), encoding="utf-8") as f:
                out = f.read()
            self.assertIn("SIGINT or SIGTERM received, exiting.", out)
            self.assertIn("Calling finish() at end of Run #1...", out)
            [scalars] = zr.read_scalars(os.path.join(folder, "zorvin.sca"))
            self.assertGreater(scalars.value("total tournaments: "), 0)


if __name__ == "__main__":
    unittest.main()
