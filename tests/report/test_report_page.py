"""The interactive report in a real browser: Debian's chromium, headless,
driven by selenium, with every host name resolving to nothing so that the
page must work offline. Skipped, with the reason, where chromium, its driver
or selenium is not installed.

Environment: DFTKIT_PROGRAM (the dftkit to run), DFT_ARTIFACTS (where the
screenshots are kept)."""

import json
import os
import pathlib
import shutil
import subprocess

import numpy as np
import pytest

CHROMIUM = shutil.which("chromium")
CHROMEDRIVER = shutil.which("chromedriver")
try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:  # the skip below says so
    webdriver = None

missing = [name for name, found in (("chromium", CHROMIUM), ("chromium-driver", CHROMEDRIVER),
                                    ("python3-selenium", webdriver)) if not found]
pytestmark = pytest.mark.skipif(bool(missing), reason="needs " + ", ".join(missing) +
                                " (tools/install-deps test installs them)")

# Only a hang fails on time: a loaded machine may take long, never forever.
HANG_SECONDS = 120
# The colours report_page.js draws with: the spectra, and the folds' curves.
CURVE_RGB = (31, 95, 168)
MODEL_RGB = (192, 57, 43)


def nightly_series(seed, nights, per_night, terms, noise):
    """Times on `nights` nights of a few hours each, values of the `terms`
    (frequency c/d, amplitude, phase) plus Gaussian noise, with errors."""
    random = np.random.default_rng(seed)
    times = np.concatenate([night + 0.1 + 0.3 * np.sort(random.random(per_night)) for night in range(nights)])
    values = 12.0 + noise * random.standard_normal(times.size)
    for frequency, amplitude, phase in terms:
        values += amplitude * np.sin(2 * np.pi * (frequency * times + phase))
    return times, values, np.full(times.size, noise)


def write_table(path, times, values, errors):
    with open(path, "w") as table:
        table.write("# time value error\n")
        for t, v, e in zip(times, values, errors):
            table.write(f"{t:.8f} {v:.6f} {e:.4f}\n")


def report(folder, name, arguments):
    """dftkit report run in `folder` (so that the page names its data as
    given, "star.dat"), the page written to `name` there."""
    subprocess.run([os.environ["DFTKIT_PROGRAM"], "report", *arguments, "-o", name], check=True, cwd=folder,
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=HANG_SECONDS)
    return folder / name


@pytest.fixture(scope="module")
def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1200,1900", "--force-device-scale-factor=1",
                     # No name resolves: a page that asked for anything remote would get nothing.
                     "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_script_timeout(HANG_SECONDS)
    yield driver
    driver.quit()


def opened(browser, page):
    browser.get_log("performance")  # what came before this page is not its own
    browser.get(page.as_uri())
    WebDriverWait(browser, HANG_SECONDS).until(
        lambda b: b.execute_script("return document.body && (document.body.dataset.ready || document.body.dataset.error)"))
    assert browser.execute_script("return document.body.dataset.error || null") is None
    return browser


def requested_urls(browser):
    urls = []
    for entry in browser.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


def drawn_pixels(browser, plot, rgb, index=0):
    """The pixels of the canvas of window.dftReport[plot] (of its index-th
    for the folds) within 40 of `rgb` in each channel."""
    return browser.execute_script("""
        const [name, index, rgb] = arguments;
        const plot = name === "folds" ? window.dftReport.folds[index] : window.dftReport[name];
        const canvas = plot.ctx.canvas;
        const pixels = plot.ctx.getImageData(0, 0, canvas.width, canvas.height).data;
        let count = 0;
        for (let i = 0; i < pixels.length; i += 4) {
          if (pixels[i + 3] > 0 && Math.abs(pixels[i] - rgb[0]) < 40 && Math.abs(pixels[i + 1] - rgb[1]) < 40 &&
              Math.abs(pixels[i + 2] - rgb[2]) < 40) count++;
        }
        return count;""", plot, index, list(rgb))


# The highest amplitude the spectrum plot holds (a spread of 10^5 arguments
# would overflow the stack).
HIGHEST = "return window.dftReport.spectrum.data[1].reduce((a, b) => Math.max(a, b), 0)"


def artifacts():
    folder = pathlib.Path(os.environ.get("DFT_ARTIFACTS", "artifacts"))
    folder.mkdir(parents=True, exist_ok=True)
    return folder


@pytest.fixture(scope="module")
def three_terms(tmp_path_factory):
    folder = tmp_path_factory.mktemp("report")
    times, values, errors = nightly_series(7, nights=40, per_night=30,
                                           terms=[(5.2173, 0.30, 0.1), (7.4410, 0.12, 0.6), (10.4346, 0.05, 0.3)],
                                           noise=0.03)
    write_table(folder / "star.dat", times, values, errors)
    return report(folder, "star.html", ["star.dat", "--fmax", "15", "--count", "3"])


def test_the_page_asks_for_nothing_outside_itself(browser, three_terms):
    opened(browser, three_terms)
    urls = requested_urls(browser)
    assert urls, "the log saw no request at all, not even the page's own"
    assert [url for url in urls if not url.startswith(("file:", "data:", "blob:", "about:"))] == []
    severe = [entry for entry in browser.get_log("browser") if entry["level"] == "SEVERE"]
    assert severe == []


def test_every_plot_drew_its_curves(browser, three_terms):
    opened(browser, three_terms)
    for plot in ("spectrum", "window"):
        assert drawn_pixels(browser, plot, CURVE_RGB) > 300, plot
    assert browser.execute_script("return window.dftReport.folds.length") == 3
    for index in range(3):
        assert drawn_pixels(browser, "folds", MODEL_RGB, index) > 100
        assert drawn_pixels(browser, "folds", CURVE_RGB, index) > 100  # the observations' dots


def test_zoom_by_the_library_reads_back_and_ranges_the_amplitudes_anew(browser, three_terms):
    opened(browser, three_terms)
    whole = browser.execute_script("const u = window.dftReport.spectrum; return [u.scales.x.min, u.scales.x.max, u.scales.y.max]")
    assert whole[0] == pytest.approx(0, abs=1e-9) and whole[1] == pytest.approx(15, rel=1e-3)
    # Around f3 alone, away from f1 and f2, the amplitude axis shrinks to its peak.
    # uPlot applies a new scale once the calling script is done: read it in the next.
    browser.execute_script('window.dftReport.spectrum.setScale("x", {min: 10.2, max: 10.7})')
    zoomed = browser.execute_script("const u = window.dftReport.spectrum; return [u.scales.x.min, u.scales.x.max, u.scales.y.max]")
    assert zoomed[0] == pytest.approx(10.2) and zoomed[1] == pytest.approx(10.7)
    assert 0.05 < zoomed[2] < whole[2] / 2
    # The cursor reads the frequency and amplitude under it.
    browser.execute_script("const u = window.dftReport.spectrum; u.setCursor({left: u.bbox.width / 2 / devicePixelRatio, top: 20});")
    readout = browser.find_element(By.ID, "readout").text
    assert readout.startswith("f = 10.") and "A = " in readout and "S/N limit" in readout
    # Panning keeps the width of the view.
    browser.find_element(By.ID, "pan-right").click()
    panned = browser.execute_script("const u = window.dftReport.spectrum; return [u.scales.x.min, u.scales.x.max]")
    assert panned[1] - panned[0] == pytest.approx(0.5) and panned[0] > 10.2


def test_each_step_takes_a_term_away(browser, three_terms):
    opened(browser, three_terms)
    labels = browser.execute_script('return Array.from(document.getElementById("step").options).map(o => o.textContent)')
    tops = []
    for step in range(len(labels)):
        browser.execute_script("""
            const select = document.getElementById("step");
            select.value = String(arguments[0]);
            select.dispatchEvent(new Event("change"));""", step)
        tops.append(browser.execute_script(HIGHEST))
    assert labels == ["the data", "less f1", "less f1..f2", "less f1..f3"]
    assert tops[0] == pytest.approx(0.30, rel=0.1)
    assert tops[1] == pytest.approx(0.12, rel=0.15)
    assert tops[2] == pytest.approx(0.05, rel=0.25)
    assert tops[3] < 0.02


def test_the_table_sorts_and_copies(browser, three_terms):
    opened(browser, three_terms)
    def names():
        return [row.find_elements(By.TAG_NAME, "td")[0].text
                for row in browser.find_elements(By.CSS_SELECTOR, "#term-table tbody tr")]
    assert names() == ["f1", "f2", "f3"]
    header = lambda: browser.find_elements(By.CSS_SELECTOR, "#term-table th")[2]  # P (d)
    header().click()
    assert names() == ["f3", "f2", "f1"]  # the shortest period first
    header().click()
    assert names() == ["f1", "f2", "f3"]
    browser.find_element(By.ID, "copy-latex").click()
    latex = browser.find_element(By.ID, "copied").get_property("value")
    assert "\\begin{tabular}" in latex and latex.count("\\\\\n") == 4  # the header and three terms
    browser.find_element(By.ID, "copy-csv").click()
    csv = browser.find_element(By.ID, "copied").get_property("value")
    assert csv.startswith("row,frequency,") and len(csv.splitlines()) == 4
    assert "errors quoted: _corr" in browser.find_element(By.ID, "table-note").text
    browser.execute_script("window.scrollTo(0, 0)")
    browser.save_screenshot(str(artifacts() / "report.png"))


def test_a_million_frequencies_open_thinned(browser, tmp_path):
    times, values, errors = nightly_series(11, nights=30, per_night=12, terms=[(5.2173, 0.3, 0.1)], noise=0.05)
    write_table(tmp_path / "long.dat", times, values, errors)
    page = report(tmp_path, "long.html", ["long.dat", "--fmax", "3400", "--count", "1"])
    # Two spectra of 10^6 frequencies and the window, thinned to 2^18 points each.
    assert page.stat().st_size < 12_000_000
    opened(browser, page)
    state = browser.execute_script("const u = window.dftReport.spectrum; return [u.data[0].length, 0, u.data[0][u.data[0].length - 1]]")
    state[1] = browser.execute_script(HIGHEST)
    assert state[0] <= 2 ** 18 and state[2] == pytest.approx(3400, rel=1e-3)
    assert state[1] == pytest.approx(0.3, rel=0.15)  # the peak survives the thinning at its height
    assert drawn_pixels(browser, "spectrum", CURVE_RGB) > 300
    warnings = browser.find_element(By.ID, "warning-list").text
    assert "frequencies; the page holds the lowest and highest point" in warnings
