#!/usr/bin/python3
"""Pages of zorvin-view in a real browser: headless Chromium driven by
Selenium (Debian's chromium, chromium-driver and python3-selenium), and the
screenshot of the viewer that the README shows.

    tests/tools/browser.py --zorvinsim build/zorvinsim -o docs/viewer.png

runs the example configuration with its event log on for a short window,
makes the run's page and saves a screenshot of it with a tournament and a
node clicked.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import support

WINDOW = (1600, 1000)
PACKAGES = "chromium chromium-driver python3-selenium"
CHROMEDRIVER = "/usr/bin/chromedriver"


def start():
    """A headless Chromium that keeps its console log; AssertionError
    naming the Debian packages when it cannot start."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
    except ImportError as e:
        raise AssertionError(f"{e}: install Debian's {PACKAGES} (make test does)") from None
    if not os.access(CHROMEDRIVER, os.X_OK):
        raise AssertionError(f"no {CHROMEDRIVER}: install Debian's {PACKAGES} (make test does)")
    options = Options()
    # As root (the test machines), Chromium runs only without its sandbox.
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              f"--window-size={WINDOW[0]},{WINDOW[1]}"):
        options.add_argument(a)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def load(driver, page):
    """Opens a page file and waits until its script says it is ready."""
    from selenium.webdriver.support.ui import WebDriverWait
    driver.get("file://" + os.path.abspath(page))
    WebDriverWait(driver, 60).until(
        lambda d: d.execute_script("return document.documentElement.dataset.ready === 'true'"))


def ready_after(driver):
    """Milliseconds from the start of navigation to the page's ready mark."""
    return driver.execute_script(
        "var m = performance.getEntriesByName('ready'); return m.length ? m[0].startTime : null")


def severe_console_entries(driver):
    """The console entries of level SEVERE since the last call."""
    return [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]


def click(driver, element):
    """Clicks an element where it stands, scrolled into view first."""
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
    element.click()


def show(driver, tournament, node):
    """Clicks the tournament row at that index and the node of that index,
    and puts the top of the page back in view."""
    from selenium.webdriver.common.by import By
    click(driver, driver.find_elements(By.CSS_SELECTOR, "#tournaments tbody tr")[tournament])
    click(driver, driver.find_element(By.CSS_SELECTOR, f'#topology circle[data-node="{node}"]'))
    driver.execute_script("window.scrollTo(0, 0)")


def example_screenshot(zorvinsim, output):
    """Runs the example for a short window with its event log on, makes its
    page and saves a screenshot to output."""
    example = os.path.join(support.SOURCE, "examples", "zorvin.ini")
    with tempfile.TemporaryDirectory() as folder:
        # The first entry of a key wins: these come before the example's.
        with open(os.path.join(folder, "view.ini"), "w", encoding="utf-8") as f:
            f.write("[General]\nrecord-eventlog = true\n"
                    "eventlog-recording-intervals = 1..1.25\nsim-time-limit = 1.25s\n"
                    f"include {example}\n")
        subprocess.run([zorvinsim, "-f", "view.ini", "-r", "1"], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
        page = os.path.join(folder, "zorvin.html")
        subprocess.run([sys.executable, support.VIEW, os.path.join(folder, "zorvin.elog"),
                        "--vec", os.path.join(folder, "zorvin.vec"),
                        "--sca", os.path.join(folder, "zorvin.sca"), "-o", page], check=True)
        driver = start()
        try:
            load(driver, page)
            show(driver, tournament=1, node=3)
            driver.save_screenshot(output)
        finally:
            driver.quit()


def main(argv):
    p = argparse.ArgumentParser(description="The screenshot of the viewer on the example.")
    p.add_argument("--zorvinsim", required=True, help="the program to run")
    p.add_argument("-o", "--output", required=True, help="the screenshot, .png")
    args = p.parse_args(argv)
    example_screenshot(os.path.abspath(args.zorvinsim), args.output)
    print(f"wrote {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
