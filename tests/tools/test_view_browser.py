"""The viewer's page in a real browser: a run of the program with its event
log on, its page opened in headless Chromium, the drawing, the clicks and
the console checked, markup in the log and the configuration shown as
text, and a log recorded over a window drawn over that window.  A
screenshot of the page is kept in the build folder."""

import os
import subprocess
import sys
import tempfile
import unittest

import browser
import support
import zorvin_results as zr
from zorvin import view

MARKUP = "</script><img src=x onerror=alert(1)>"
NODES = 14

CONFIG = support.recorded_network("0.8s", MARKUP, "express-mode = false\nevent-banners = false", NODES)


def screenshot_path():
    build = os.environ.get("ZORVIN_BINARY_DIR") or os.path.join(support.SOURCE, "build")
    folder = os.path.join(build, "viewer")
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, "viewer-test.png")


def with_markup_in_paths(path):
    """Rewrites a log so that every module path holds MARKUP."""
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    with open(path, "w", encoding="utf-8") as f:
        for line in lines:
            if line.startswith("module "):
                line = line.replace('"ZorvinNet', '"Zorvin' + MARKUP + "Net")
            f.write(line)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        folder = cls.tmp.name
        cls.report = support.neighbour_report(support.run_recorded(folder, CONFIG))
        log = os.path.join(folder, "zorvin.elog")
        with_markup_in_paths(log)
        vec, sca = os.path.join(folder, "zorvin.vec"), os.path.join(folder, "zorvin.sca")
        [cls.scalars] = zr.read_scalars(sca)
        cls.points = view._points(zr.read_vectors(vec))
        # Where each tournament starts: when the Observer opened it.
        facts = zr.read_eventlog(log, select=lambda *_: False).facts
        cls.starts = [max(o.time for o in facts["open"] if o.time <= c.time) for c in facts["close"]]
        cls.page = os.path.join(folder, "run.html")
        subprocess.run([sys.executable, support.VIEW, log, "--vec", vec, "--sca", sca, "-o", cls.page],
                       check=True, capture_output=True)
        cls.driver = browser.start()
        browser.load(cls.driver, cls.page)
        cls.load_errors = browser.severe_console_entries(cls.driver)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.tmp.cleanup()

    def script(self, code, *args):
        return self.driver.execute_script(code, *args)

    def assert_console_clean(self):
        self.assertEqual(browser.severe_console_entries(self.driver), [])

    def test_loads_without_error_and_draws_every_node(self):
        self.assertEqual(self.load_errors, [])
        self.assertIsNotNone(browser.ready_after(self.driver))
        nodes = self.script("return Array.from(document.querySelectorAll('#topology circle.node'),"
                            " c => Number(c.getAttribute('data-node')))")
        self.assertEqual(sorted(nodes), list(range(NODES)))

    def test_the_table_is_the_vectors_and_a_click_moves_the_cursor_to_a_start(self):
        from selenium.webdriver.common.by import By
        cells = self.script("return Array.from(document.querySelectorAll('#tournaments tbody tr'),"
                            " tr => Array.from(tr.cells, td => td.textContent))")
        self.assertEqual(len(cells), self.scalars.value("total tournaments: "))
        self.assertEqual([(float(c[2]), int(c[6]), int(c[7]), int(c[8])) for c in cells],
                         [(round(t, 9), *counts) for t, *counts in self.points])
        self.assertEqual([int(c[0]) for c in cells], list(range(1, len(cells) + 1)))
        rows = self.driver.find_elements(By.CSS_SELECTOR, "#tournaments tbody tr")
        for number, (tr, start) in enumerate(zip(rows, self.starts), 1):
            with self.subTest(tournament=number):
                browser.click(self.driver, tr)
                cursor = self.driver.find_element(By.ID, "cursor")
                self.assertEqual(float(cursor.get_attribute("data-time")), start)
                # The timeline shows the tournament.
                timeline = self.driver.find_element(By.ID, "timeline")
                shown = [float(timeline.get_attribute(a)) for a in ("data-from", "data-to")]
                self.assertTrue(shown[0] < start < self.points[number - 1][0] < shown[1], shown)
                self.assertIn("current", tr.get_attribute("class"))
        self.assert_console_clean()

    def test_clicking_a_node_marks_exactly_its_neighbour_lists(self):
        from selenium.webdriver.common.by import By

        def marked(cls):
            return sorted(self.script(
                "return Array.from(document.querySelectorAll('#topology circle.node.' + arguments[0]),"
                " c => Number(c.getAttribute('data-node')))", cls))

        self.assertEqual(len(self.report), NODES)
        for node, (one_hop, two_hop) in sorted(self.report.items()):
            with self.subTest(node=node):
                browser.click(self.driver, self.driver.find_element(
                    By.CSS_SELECTOR, f'#topology circle[data-node="{node}"]'))
                self.assertEqual(marked("sel"), [node])
                self.assertEqual(marked("hop1"), sorted(one_hop))
                self.assertEqual(marked("hop2"), sorted(two_hop))
        self.assertTrue(any(two for _, two in self.report.values()), "a network of one hop tests little")
        self.assert_console_clean()

    def test_markup_from_the_log_and_the_configuration_is_text(self):
        from selenium.common.exceptions import NoAlertPresentException
        from selenium.webdriver.common.by import By
        browser.click(self.driver, self.driver.find_element(By.CSS_SELECTOR,
                                                            '#topology circle[data-node="0"]'))
        texts = self.script(
            "return [document.getElementById('node-info').textContent,"
            " document.querySelector('#topology circle.node').textContent,"
            " Array.from(document.querySelectorAll('#config td'), td => td.textContent)]")
        self.assertIn(f"Zorvin{MARKUP}Net.node[0]", texts[0])
        self.assertIn(MARKUP, texts[1])
        self.assertIn(f'"{MARKUP}"', texts[2])
        self.assertEqual(self.script("return document.querySelectorAll('img').length"), 0)
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text
        self.assert_console_clean()

    def test_the_drawing_code_reads_lines_as_they_come_and_refuses_other_versions(self):
        # Fed in small pieces, as a live page is, the run state is the one
        # of the whole log at once.
        same, rows = self.script("""
            var D = JSON.parse(document.getElementById('run-data').textContent);
            function fed(step) {
              var v = ZorvinView.create(document.createElement('div'), {});
              for (var i = 0; i < D.lines.length; i += step) v.addLines(D.lines.slice(i, i + step));
              return JSON.stringify([v.state.rows.map(function (r) {
                return [r.number, r.start, r.close, r.transmissions, r.collisions, r.prioErrors,
                        r.tournaments.map(function (t) { return [t.node, t.priority, t.won, t.outcomes]; })];
              }), v.state.nodes.map(function (n) { return [n.bursts, n.data, n.lost, n.collisions, n.queue]; })]);
            }
            var whole = fed(D.lines.length);
            return [whole === fed(7), JSON.parse(whole)[0].length];""")
        self.assertTrue(same)
        self.assertEqual(rows, len(self.points))
        refused = self.script("""
            return [['elog 1'], ['elog 3'], ['run 1 "N"'], ['elog 2', 'bogus 1 2']].map(function (lines) {
              try { ZorvinView.create(document.createElement('div'), {}).addLines(lines); return null; }
              catch (e) { return (e instanceof ZorvinView.FormatError) + ': ' + e.message; }
            });""")
        self.assertEqual(refused, [
            "true: an event log of version 1; this page draws version 2, whose records hold the model's facts: "
            "record the run again",
            "true: an event log of version 3; this page draws version 2",
            'true: not an event log: run 1 "N"',
            "true: not a record of the event log: bogus 1 2"])
        self.assert_console_clean()

    def test_screenshot_is_kept(self):
        browser.show(self.driver, tournament=1, node=3)
        path = screenshot_path()
        self.assertTrue(self.driver.save_screenshot(path))
        self.assertEqual(support.png_size(path)[0], browser.WINDOW[0])
        print(f"\nscreenshot of the viewer: {path}")


class WindowPageTest(unittest.TestCase):
    """A log recorded over a window is drawn over that window, with the
    tournaments the Observer closed in it."""

    def test_window(self):
        with tempfile.TemporaryDirectory() as folder:
            support.run_recorded(folder, CONFIG.replace("sim-time-limit = 0.8s", "sim-time-limit = 1.2s")
                                 + "[General]\neventlog-recording-intervals = 0.5..0.7\n")
            page = os.path.join(folder, "win.html")
            subprocess.run([sys.executable, support.VIEW, os.path.join(folder, "zorvin.elog"),
                            "-o", page], check=True, capture_output=True)
            points = view._points(zr.read_vectors(os.path.join(folder, "zorvin.vec")))
            driver = browser.start()
            try:
                browser.load(driver, page)
                closes = driver.execute_script(
                    "return Array.from(document.querySelectorAll('#tournaments tbody tr'),"
                    " tr => Number(tr.cells[2].textContent))")
                shown = driver.execute_script(
                    "var c = document.getElementById('timeline');"
                    " return [Number(c.dataset.from), Number(c.dataset.to)]")
                self.assertEqual(browser.severe_console_entries(driver), [])
            finally:
                driver.quit()
        self.assertEqual(shown, [0.5, 0.7])
        in_window = [round(t, 9) for t, *_ in points if 0.5 <= t <= 0.7]
        self.assertTrue(in_window)
        self.assertEqual(closes, in_window)


if __name__ == "__main__":
    unittest.main()
