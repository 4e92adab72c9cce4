#!/usr/bin/python3
"""Opens the workflow's index.html in headless Chromium and checks what a reader would see.

Usage: page_test.py RESULTS [SCREENSHOT.png]
Every chromosome of summary.tsv has a card; every modelled one's 3D view has drawn (its part of a
screenshot holds the chain in many colours, not a blank canvas) with every bond to a bead without
data as a dashed gap; the page logs no error and
throws no exception; it loads nothing but files; and every link and picture of the page names a
file that exists. Chromium is driven over the DevTools protocol on a pipe, with software WebGL
and host names resolving nowhere, so that nothing leaves the machine.
"""
import base64
import csv
import fcntl
import io
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

from PIL import Image

VIEWPORT = (1400, 1000)
DRAW_TIMEOUT_SECONDS = 60
# A drawn view: this share of its pixels differ from the white background, in this many colours.
MIN_DRAWN_SHARE = 0.01
MIN_COLOURS = 12
LOCAL_SCHEMES = ("file:", "data:", "blob:", "about:")


class DevTools:
    """The browser's end of --remote-debugging-pipe: JSON messages ended by a NUL byte."""

    def __init__(self, profile):
        to_browser, self.commands = os.pipe()
        self.replies, from_browser = os.pipe()
        # the browser reads commands on fd 3 and writes replies on fd 4
        child_in = fcntl.fcntl(to_browser, fcntl.F_DUPFD_CLOEXEC, 10)
        child_out = fcntl.fcntl(from_browser, fcntl.F_DUPFD_CLOEXEC, 10)
        arguments = [shutil.which("chromium") or "chromium", "--headless=new", "--remote-debugging-pipe",
                     "--no-sandbox", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                     "--host-resolver-rules=MAP * ~NOTFOUND", "--disable-background-networking",
                     "--disable-component-update", "--no-first-run", "--no-default-browser-check",
                     f"--window-size={VIEWPORT[0]},{VIEWPORT[1]}", f"--user-data-dir={profile}", "about:blank"]
        self.browser = subprocess.Popen(
            arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, close_fds=False,
            preexec_fn=lambda: (os.dup2(child_in, 3), os.dup2(child_out, 4)))
        for fd in (to_browser, from_browser, child_in, child_out):
            os.close(fd)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def read_message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.replies, 1 << 16)
            if not chunk:
                raise RuntimeError("chromium closed the DevTools pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.read_message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]
            self.events.append(reply)

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        self.browser.wait(timeout=30)
        os.close(self.commands)
        os.close(self.replies)


def evaluate(tools, session, expression):
    result = tools.call("Runtime.evaluate", session, expression=expression, returnByValue=True)
    return result["result"].get("value")


def open_page(tools, page):
    target = tools.call("Target.createTarget", url="about:blank")["targetId"]
    session = tools.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
    for domain in ("Runtime", "Log", "Page", "Network"):
        tools.call(f"{domain}.enable", session)
    tools.call("Page.navigate", session, url=page.as_uri())
    deadline = time.monotonic() + DRAW_TIMEOUT_SECONDS
    state = "location.protocol === 'file:' && document.readyState === 'complete' && !!document.body.dataset.views"
    while not evaluate(tools, session, state) and time.monotonic() < deadline:
        time.sleep(0.2)
    return session


def problems_logged(events):
    """The page's errors and exceptions, and whatever it loaded from outside the file system."""
    found = []
    for event in events:
        method, params = event.get("method"), event.get("params", {})
        if method == "Runtime.exceptionThrown":
            found.append(f"exception: {params['exceptionDetails'].get('exception', {}).get('description')}")
        elif method == "Runtime.consoleAPICalled" and params["type"] in ("error", "assert"):
            found.append("console error: " + " ".join(str(a.get("value", a.get("description"))) for a in params["args"]))
        elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
            found.append(f"log error: {params['entry']['text']} {params['entry'].get('url', '')}")
        elif method == "Network.requestWillBeSent" and not params["request"]["url"].startswith(LOCAL_SCHEMES):
            found.append(f"request beyond the file system: {params['request']['url']}")
    return found


def view_pixels(tools, session, card_id):
    """The pixels of a card's 3D view, in a screenshot taken with the card scrolled into view."""
    rect = evaluate(tools, session, f"""(() => {{
        const view = document.getElementById({json.dumps(card_id)}).querySelector('.view');
        view.scrollIntoView({{block: 'center'}});
        const r = view.getBoundingClientRect();
        return [r.left, r.top, r.right, r.bottom, window.devicePixelRatio];
    }})()""")
    time.sleep(0.3)
    shot = tools.call("Page.captureScreenshot", session, format="png")["data"]
    image = Image.open(io.BytesIO(base64.b64decode(shot))).convert("RGB")
    left, top, right, bottom, ratio = rect
    return image.crop(tuple(int(round(v * ratio)) for v in (left + 2, top + 2, right - 2, bottom - 2)))


def drawn(pixels):
    colours = pixels.getcolors(maxcolors=1 << 20)
    painted = [(count, c) for count, c in colours if min(c) < 235]
    share = sum(count for count, _ in painted) / (pixels.width * pixels.height)
    hues = {(c[0] // 32, c[1] // 32, c[2] // 32) for _, c in painted}
    return share >= MIN_DRAWN_SHARE and len(hues) >= MIN_COLOURS, share, len(hues)


def gap_problems(tools, session):
    """Every bond to a bead without data is drawn as a dashed gap, and the page's legend says so."""
    cards = evaluate(tools, session, """[...document.querySelectorAll('.card[data-model]')].map(c => {
        const model = JSON.parse(document.getElementById(c.dataset.model).textContent);
        return [c.querySelector('h2').textContent, model.residues, model.masked, c.dataset.gapBonds];
    })""")
    problems = []
    for chrom, residues, masked, drawn in cards:
        without = set(masked)
        expected = sum(1 for a, b in zip(residues, residues[1:]) if a in without or b in without)
        if drawn != str(expected):
            problems.append(f"{chrom}: {drawn} bonds drawn as a gap, not the {expected} to beads without data")
    legend = evaluate(tools, session, "document.body.textContent")
    if "bins without data are a gap in the chain" not in legend:
        problems.append("the page does not say how bins without data are drawn")
    if not any(masked for _, _, masked, _ in cards):
        print("page check: no card has beads without data")
    return problems


def missing_links(tools, session, page):
    links = evaluate(tools, session, """[...document.querySelectorAll('[href], [src]')]
        .map(e => e.getAttribute('href') || e.getAttribute('src'))""")
    missing = []
    for link in links:
        parsed = urllib.parse.urlparse(link)
        target = page.parent / urllib.parse.unquote(parsed.path)
        if parsed.scheme or parsed.netloc or not target.is_file():
            missing.append(link)
    return links, missing


def main():
    results = pathlib.Path(sys.argv[1]).resolve()
    page = results / "index.html"
    with open(results / "summary.tsv", newline="") as table:
        rows = list(csv.DictReader(table, delimiter="\t"))
    failures = []
    with tempfile.TemporaryDirectory() as profile:
        tools = DevTools(profile)
        try:
            session = open_page(tools, page)
            if evaluate(tools, session, "document.body.dataset.views") != "drawn":
                failures.append("the page never marked its views drawn")
            cards = evaluate(tools, session, """[...document.querySelectorAll('.card')].map(c =>
                [c.id, c.querySelector('h2').textContent, c.dataset.model ? c.dataset.drawn || 'no' : 'skipped'])""")
            if [c[1] for c in cards] != [r["chromosome"] for r in rows]:
                failures.append(f"cards {[c[1] for c in cards]} against the summary's chromosomes")
            for (card_id, chrom, state), row in zip(cards, rows):
                if (state != "skipped") != (row["status"] == "modelled"):
                    failures.append(f"{chrom}: card {state}, summary {row['status']}")
                if state == "skipped":
                    continue
                ok, share, colours = drawn(view_pixels(tools, session, card_id))
                if state != "yes" or not ok:
                    failures.append(f"{chrom}: 3D view not drawn ({share:.1%} painted, {colours} colours)")
            failures += gap_problems(tools, session)
            links, missing = missing_links(tools, session, page)
            failures += [f"link to nothing: {link}" for link in missing]
            if len(sys.argv) > 2:
                evaluate(tools, session, "window.scrollTo(0, 0)")
                shot = tools.call("Page.captureScreenshot", session, format="png")["data"]
                pathlib.Path(sys.argv[2]).write_bytes(base64.b64decode(shot))
            failures += problems_logged(tools.events)
        finally:
            tools.close()
    for failure in failures:
        print("page check:", failure)
    print(f"page check: {len(cards)} cards, {len(links)} links, {'FAILED' if failures else 'all good'}")
    sys.exit(1 if failures else 0)


main()
