"""The Browser interface of zorvinsim, started for a test: the program in
a folder of its own with `-u Browser`, its address and token read from its
standard output, requests with or without the token, and its end by
SIGTERM as Ctrl-C would end it."""

import json
import os
import re
import signal
import threading
import subprocess
import urllib.error
import urllib.request

import support

ADDRESS = re.compile(r"^Browser: open (http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32})) in a web browser$")


class LiveProgram:
    """zorvinsim -u Browser on the configuration text, in folder, with the
    further command-line arguments args."""

    def __init__(self, folder, config, args=()):
        program, why = support.zorvinsim()
        if program is None:
            raise AssertionError(why)
        self.folder = folder
        with open(os.path.join(folder, "run.ini"), "w", encoding="utf-8") as f:
            f.write(config)
        self.stdout = open(os.path.join(folder, "stdout.txt"), "w+", encoding="utf-8")
        self.process = subprocess.Popen([program, "-f", "run.ini", "-u", "Browser", *args], cwd=folder,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        for line in self.process.stdout:
            self.stdout.write(line)
            m = ADDRESS.match(line.rstrip("\n"))
            if m:
                self.address, self.port, self.token = m.group(1), int(m.group(2)), m.group(3)
                break
        else:
            raise AssertionError(f"no address in the output:\n{self.process.stderr.read()}")
        self.origin = f"http://127.0.0.1:{self.port}"
        # The rest of the output is drained, so that the program never
        # waits on a full pipe.

        self.reader = threading.Thread(target=self._drain, daemon=True)
        self.reader.start()

    def _drain(self):
        for line in self.process.stdout:
            self.stdout.write(line)

    def request(self, path, method="GET", token=True, host=None):
        """(status, headers, body) of a request; token False leaves it out,
        a text replaces it."""
        if token is True:
            token = self.token
        if token:
            path += ("&" if "?" in path else "?") + "token=" + token
        req = urllib.request.Request(self.origin + path, method=method, data=b"" if method == "POST" else None)
        if host:
            req.add_header("Host", host)
        try:
            with urllib.request.urlopen(req, timeout=60) as r:
                return r.status, r.headers, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.headers, e.read()

    def api(self, verb, method="GET", **params):
        query = "&".join(f"{k}={v}" for k, v in params.items())
        status, _, body = self.request(f"/api/{verb}" + (f"?{query}" if query else ""), method)
        assert status == 200, (status, body)
        return json.loads(body)

    def terminate(self, timeout=120):
        """SIGTERM, as Ctrl-C; the exit code."""
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=timeout)
        self.reader.join(timeout=10)
        self.stdout.close()
        return code


def example_screenshot(zorvinsim, output):
    """The README's picture: the example configuration's run 1 of 20 nodes
    set up, run until 2 s, then stepped, with a MAC open in the
    inspector."""
    import tempfile
    import time
    import browser
    from selenium.webdriver.common.by import By
    os.environ["ZORVINSIM"] = zorvinsim
    with open(os.path.join(support.SOURCE, "examples", "zorvin.ini"), encoding="utf-8") as f:
        config = f.read()
    with tempfile.TemporaryDirectory() as folder:
        program = LiveProgram(folder, config)
        driver = browser.start()
        try:
            driver.get(program.address)
            program.api("setup", "POST", run=1)
            program.api("until", "POST", time="2s")
            deadline = time.time() + 120
            while program.api("state")["status"]["phase"] != "paused" or \
                    float(program.api("state")["status"]["time"]) < 2:
                assert time.time() < deadline, "the run did not reach 2 s"
                time.sleep(0.1)
            for _ in range(12):
                program.api("step", "POST")
            time.sleep(1)
            browser.click(driver, driver.find_element(By.CSS_SELECTOR, '#topology circle[data-node="3"]'))
            time.sleep(1)
            # Tall enough for the timeline below the topology.
            driver.set_window_size(1600, 1300)
            time.sleep(0.5)
            driver.execute_script("window.scrollTo(0, 0)")
            driver.save_screenshot(output)
        finally:
            driver.quit()
            program.terminate()


if __name__ == "__main__":
    import argparse
    parser = argparse.ArgumentParser(description="The README's screenshot of the live page.")
    parser.add_argument("--zorvinsim", required=True)
    parser.add_argument("-o", "--output", required=True)
    args = parser.parse_args()
    example_screenshot(os.path.abspath(args.zorvinsim), os.path.abspath(args.output))
