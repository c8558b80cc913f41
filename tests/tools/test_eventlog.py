"""The event-log loader on small hand-written logs: every record, the
model's facts, the escapes, malformed lines, a cut last line, and the
partial reads."""

import itertools
import os
import tempfile
import unittest
from unittest import mock

import support  # noqa: F401  (puts the tools on the path)
import zorvin_results as zr
from zorvin.results import eventlog

# Every record of the format, strings with each escape, a display string
# set during set-up and one during an event, sends before the first event
# and during events, an event whose message has no sender, facts with each
# kind of field between the sends, and windows with and without an end.
LOG = r'''elog 2
run 3 "Zorvin\"Net"
config "General" "network" "ZorvinNet"
config "Parameters" "a\\b" "\"x\ty\nz\""
window 0 1.5
window 2
module 0 -1 "ZorvinNet" "Network"
module 1 0 "ZorvinNet.node[0]" "Node"
display 1 "p=1.5,2.5;i=misc/node_vs"
neighbour 0 1 4 onehop
send 7 12 1 1 0 "MSG_MAC_TO_RADIO"
event 0 0 1 7 12 1 0 "MSG_MAC_TO_RADIO"
send 8 23 1 1 0.000196711917205 "MSG \"RADIO\""
bubble 1 "Zürich [1]"
tournament 0 1 3 1e-05 5 listen
display 1 "p=3,4"
event 1 0.000196711917205 1 8 23 -1 1e-05 ""
send 9 15 1 0 0.0002 "x"
bit 0.000196711917205 1 4 dominant repeat lost
send 10 16 1 0 0.0003 "y"
close 0.000196711917205 0 12 1 0 2
end 2 0.5
'''


def read(text, **options):
    """read_eventlog of a file holding text (or bytes)."""
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "run.elog")
        with open(path, "wb") as f:
            f.write(text.encode() if isinstance(text, str) else text)
        return zr.read_eventlog(path, **options)


def contents(log):
    """Everything a log holds, comparable."""
    return (log.version, log.run, log.network, log.config, log.windows, log.modules, log.displays,
            log.bubbles, list(log.events), list(log.sends), log.facts, log.end)


class RecordsTest(unittest.TestCase):
    def test_every_record_and_escape(self):
        log = read(LOG)
        self.assertEqual((log.version, log.run, log.network), (2, 3, 'Zorvin"Net'))
        self.assertEqual(log.windows, [zr.Window(0.0, 1.5), zr.Window(2.0, None)])
        self.assertEqual(log.config, [zr.ConfigEntry("General", "network", "ZorvinNet"),
                                      zr.ConfigEntry("Parameters", "a\\b", '"x\ty\nz"')])
        self.assertEqual(log.modules, [zr.LogModule(0, -1, "ZorvinNet", "Network"),
                                       zr.LogModule(1, 0, "ZorvinNet.node[0]", "Node")])
        self.assertEqual(log.displays, [zr.DisplayChange(1, "p=1.5,2.5;i=misc/node_vs", -1),
                                        zr.DisplayChange(1, "p=3,4", 0)])
        self.assertEqual(log.bubbles, [zr.Bubble(1, "Zürich [1]", 0)])
        self.assertEqual(list(log.events), [
            zr.Event(0, 0.0, 1, 7, 12, 1, 0.0, "MSG_MAC_TO_RADIO"),
            zr.Event(1, 0.000196711917205, 1, 8, 23, -1, 1e-05, "")])
        self.assertEqual(list(log.sends), [
            zr.Send(7, 12, 1, 1, 0.0, "MSG_MAC_TO_RADIO", -1),
            zr.Send(8, 23, 1, 1, 0.000196711917205, 'MSG "RADIO"', 0),
            zr.Send(9, 15, 1, 0, 0.0002, "x", 1),
            zr.Send(10, 16, 1, 0, 0.0003, "y", 1)])
        self.assertEqual([list(log.sends_of(i)) for i in (-1, 0, 1)], [[0], [1], [2, 3]])
        self.assertEqual((log.end, log.first_event), (zr.End(2, 0.5), 0))
        self.assertEqual(log.events[-1].sender, -1)
        self.assertEqual(log.events.time[1], 0.000196711917205)
        facts = {word: found for word, found in log.facts.items() if found}
        self.assertEqual(facts, {
            "neighbour": [zr.FACTS["neighbour"].record(0.0, 1, 4, "onehop")],
            "tournament": [zr.FACTS["tournament"].record(0.0, 1, 3, 1e-05, 5, "listen")],
            "bit": [zr.FACTS["bit"].record(0.000196711917205, 1, 4, "dominant", "repeat", "lost")],
            "close": [zr.FACTS["close"].record(0.000196711917205, 0, 12, 1, 0, 2)]})
        self.assertEqual(facts["close"][0].prio_errors, 2)
        self.assertIsNone(log.lines)

    def test_lines_keeps_every_record_but_events_and_sends(self):
        log = read(LOG, lines=True)
        self.assertEqual(log.lines, [line for line in LOG.splitlines()
                                     if not line.startswith(("event ", "send "))])
        self.assertEqual(read(LOG, select=lambda *_: False, lines=True).lines,
                         [line for line in LOG.splitlines()
                          if not line.startswith(("event ", "send ", "bubble ", "display 1 \"p=3"))])

    def test_a_log_of_version_1_reads_without_facts(self):
        old = "\n".join(line for line in LOG.replace("elog 2", "elog 1").splitlines()
                        if line.split(" ")[0] not in zr.FACTS and not line.startswith("window")) + "\n"
        log = read(old)
        self.assertEqual((log.version, log.windows, len(log.events)), (1, [], 2))
        self.assertFalse(any(log.facts.values()))

    def test_same_records_whatever_the_line_ends_and_the_input(self):
        expected = contents(read(LOG))
        self.assertEqual(contents(read(LOG.replace("\n", "\r\n"))), expected)
        self.assertEqual(contents(zr.parse_eventlog(LOG)), expected)
        self.assertEqual(contents(zr.parse_eventlog(LOG.encode())), expected)

    def test_killed_run_has_no_end(self):
        log = read(LOG[:LOG.index("\nend ") + 1])
        self.assertIsNone(log.end)
        self.assertEqual(len(log.events), 2)


class MalformedTest(unittest.TestCase):
    HEAD = 'elog 2\nrun 1 "N"\n'
    EVENT = 'event 0 0 1 7 12 1 0 "m"\n'

    def test_malformed_lines_name_file_line_and_reason(self):
        h, e = self.HEAD, self.EVENT
        cases = [
            ("empty file", "", 1, "not an event log: it is empty"),
            ("no run record", "elog 1\n", 2, "not an event log: it has no run record"),
            ("first line not elog", 'run 1 "N"\n', 1, "expected the elog record"),
            ("fact before the run record", "elog 2\nopen 0 1\n", 2, "expected the run record"),
            ("fact of too few fields", h + e + "queue 0 5 1\n", 4, "malformed queue record: 2 fields"),
            ("fact word not its own", h + e + "medium 0 5 carrier\n", 4, "'carrier' is none of carrier-on"),
            ("fact time not finite", h + e + "open nan 5\n", 4, "not finite"),
            ("fact priority neither", h + e + "tournament 0 5 1 0 5 listening\n", 4,
             "'listening' is none of an integer, listen"),
            ("fact field not an integer", h + e + "win 0 5 x1\n", 4, "'x1' is not an integer"),
            ("fact of two blanks", h + e + "lost 0 5  3\n", 4, "malformed lost record"),
            ("window after the first event", h + e + "window 0 1\n", 4, "a window record after the first event"),
            ("window without start", h + "window\n", 3, "malformed window"),
            ("another version", 'elog 3\nrun 1 "N"\n', 1, "format version 3; this reader reads versions 1 and 2"),
            ("event before the run record", "elog 1\n" + e, 2, "expected the run record"),
            ("unknown record", h + 'vector 0  "m"  "n"  1\n', 3, "not a record"),
            ("event without its name", h + "event 0 0 1 7 12 1 0\n", 3, "malformed event"),
            ("time not a number", h + 'event 0 x 1 7 12 1 0 "m"\n', 3, "'x' is not a number"),
            ("time not finite", h + e + 'send 8 15 1 1 inf "m"\n', 4, "'inf' is not a finite time"),
            ("end time not finite", h + e + "end 1 nan\n", 4, "'nan' is not a finite time"),
            ("kind not an integer", h + e + 'send 8 1.5 1 1 0 "m"\n', 4, "malformed send"),
            ("send without its name", h + e + "send 8 15 1 1 0\n", 4, "malformed send"),
            ("unknown escape", h + 'event 0 0 1 7 12 1 0 "a\\x"\n', 3, "malformed event"),
            ("quote inside a name", h + 'event 0 0 1 7 12 1 0 "a"b"\n', 3, "malformed event"),
            ("unterminated string", h + 'config "a" "b" "c\n', 3, "malformed config"),
            ("two blanks between fields", h + 'module 0  -1 "N" "T"\n', 3, "malformed module"),
            ("config after the first event", h + e + 'config "a" "b" "c"\n', 4,
             "a config record after the first event"),
            ("module after the first event", h + e + 'module 2 0 "N.x" "T"\n', 4,
             "a module record after the first event"),
            ("record after the end", h + e + "end 1 0\n" + e, 5, "a record after the end record"),
            ("number out of range", h + "event 0 0 1 %d 12 1 0 \"m\"\n" % 2**64, 3, "out of range"),
            ("digits of another script", h + 'event \u0661 0 1 7 12 1 0 "Zürich"\n', 3,
             "malformed event"),
            ("NUL byte", h + 'event 0 0 1 7 12 1 0 "m\0"\n', 3, "NUL"),
            ("not UTF-8", h.encode() + b'event 0 0 1 7 12 1 0 "\xff"\n', 3, "not UTF-8"),
        ]
        for what, text, line, reason in cases:
            with self.subTest(what):
                with self.assertRaises(zr.ResultFormatError) as cm:
                    read(text)
                self.assertEqual(cm.exception.line_number, line)
                self.assertIn(reason, cm.exception.reason)
                self.assertRegex(str(cm.exception), r"run\.elog:%d: " % line)

    def test_an_unknown_record_is_refused_among_skipped_events_too(self):
        # A reader that skips the events (the viewer's) still reads every
        # line's record word: the first unknown one is named, not dropped.
        text = self.HEAD + self.EVENT + "win 0 5 1\nbogus 0 5\n" + self.EVENT + "other\n"
        for what, options in (("every event", {}), ("no event", {"select": lambda *_: False})):
            with self.subTest(what):
                with self.assertRaises(zr.ResultFormatError) as cm:
                    read(text, **options)
                self.assertEqual((cm.exception.line_number, cm.exception.line), (5, "bogus 0 5"))
                self.assertEqual(cm.exception.reason, "not a record of the event log")

    def test_cut_last_line_is_left_out_and_reported(self):
        whole = read(LOG)
        data = LOG.encode()
        last = data.rindex(b"send 10")
        # Within the last line, and within a character of two bytes.
        for cut in (last + 1, last + 12, data.index("ü".encode()) + 1):
            data = LOG.encode()[:cut]
            with self.subTest(cut=cut):
                with self.assertWarns(zr.PartialResultWarning) as cm:
                    log = read(data)
                number = data.count(b"\n") + 1
                self.assertEqual(cm.warning.line_number, number)
                self.assertIn(f"run.elog:{number}: the last line is cut off", str(cm.warning))
                self.assertIsNone(log.end)
                kept = zr.parse_eventlog(data[:data.rindex(b"\n") + 1])
                self.assertEqual(contents(log), contents(kept))
        self.assertIsNotNone(whole.end)


def long_log(events=60):
    """A log of many events, each with its own number of sends, some with a
    display, a bubble or facts (before or after its sends), names with
    escapes and letters beyond ASCII."""
    lines = ['elog 2', 'run 1 "N"', 'config "General" "k" "v"',
             'module 0 -1 "N" "Network"', 'module 1 0 "N.a" "A"', 'module 2 0 "N.b" "B"',
             'display 1 "p=1,2"', 'neighbour 0 1 1 onehop', 'send 0 3 1 2 0 "init"']
    for i in range(events):
        module = 1 + i % 2
        name = ("Zürich", 'a \\"q\\"', "plain")[i % 3]
        lines.append(f'event {i} {i / 7:.12g} {module} {i + 100} {i % 5} {3 - module} {i / 9:.12g} "{name}"')
        if i % 6 == 0:
            lines.append(f"queue {i / 7:.12g} {module} {i % 11} arrived")
        lines += [f'send {1000 + 10 * i + j} {j} {module} {3 - module} {i / 3:.12g} "s{j}"'
                  for j in range(i % 4)]
        if i % 5 == 0:
            lines.append(f"open {i / 7:.12g} {module}")
        if i % 7 == 0:
            lines.append(f'display {module} "p={i},0"')
        if i % 11 == 0:
            lines.append(f'bubble {module} "b{i}"')
    lines.append(f"end {events} {events / 7:.12g}")
    return "\n".join(lines) + "\n"


class PartialReadTest(unittest.TestCase):
    def test_blocks_and_batches_of_any_size_read_alike(self):
        # The file is read in blocks and its lines converted in batches;
        # where they end must not matter, with or without a selection.
        text = long_log()
        select = lambda module, kind, sender: module == 1 and kind != 3  # noqa: E731
        for options in ({}, {"select": select}):
            expected = contents(zr.parse_eventlog(text, **options))
            for block, batch in itertools.product((5, 64, 333), (1, 7)):
                with self.subTest(options=options, block=block, batch=batch), \
                        mock.patch.object(eventlog, "_EVENTLOG_BLOCK", block), \
                        mock.patch.object(eventlog, "_EVENTLOG_BATCH", batch):
                    self.assertEqual(contents(read(text, **options)), expected)

    def test_select_keeps_events_with_their_lines(self):
        text = long_log()
        whole = zr.parse_eventlog(text)
        asked = []

        def select(module, kind, sender):
            asked.append((module, kind, sender))
            return module == 1 and kind != 3

        log = read(text, select=select)
        kept = [i for i, e in enumerate(whole.events) if e.module == 1 and e.kind != 3]
        self.assertEqual(list(log.events), [whole.events[i] for i in kept])
        self.assertEqual([s[:-1] for s in log.sends],
                         [s[:-1] for s in whole.sends if s.event == -1 or s.event in kept])
        self.assertEqual([log.events[s.event].number for s in log.sends if s.event >= 0],
                         [whole.events[s.event].number for s in whole.sends if s.event in kept])
        self.assertEqual([d.text for d in log.displays],
                         [d.text for d in whole.displays if d.event == -1 or d.event in kept])
        self.assertEqual([b.text for b in log.bubbles],
                         [b.text for b in whole.bubbles if b.event in kept])
        self.assertEqual((log.config, log.modules, log.end), (whole.config, whole.modules, whole.end))
        # The facts of every event are read, kept or not.
        self.assertEqual(log.facts, whole.facts)
        self.assertEqual((len(log.facts["queue"]), len(log.facts["open"])), (10, 12))
        # Each combination is asked once.
        self.assertEqual(len(asked), len(set(asked)))
        # The log's first event is known whether or not it was kept, and
        # that of a log recorded over a window is not 0.
        self.assertEqual(read(text, select=lambda m, k, s: m == 2).first_event, 0)
        later = text.replace("event 0 ", "event 57 ", 1)
        self.assertEqual(read(later, select=lambda m, k, s: m == 2).first_event, 57)

    def test_set_up_only(self):
        text = long_log()
        # Nothing after the first event is read, not even a broken line.
        text = text.replace('bubble 1 "b0"', "garbage")
        log = read(text, events=False)
        whole = zr.parse_eventlog(long_log())
        self.assertEqual((log.config, log.modules), (whole.config, whole.modules))
        self.assertEqual([d.text for d in log.displays], ["p=1,2"])
        self.assertEqual(list(log.sends), [whole.sends[0]])
        self.assertEqual((len(log.events), log.end, log.first_event), (0, None, 0))
        self.assertEqual([len(f) for f in log.facts.values() if f], [1])


if __name__ == "__main__":
    unittest.main()
