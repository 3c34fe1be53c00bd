"""wol-serve's page in a real browser, Debian's chromium without a screen,
driven by selenium: the token pasted once, Wake pressed, what happened
shown, and the packet at the test's receiver on 127.0.0.1. Then, with no
tokens (where only a header guards the wakes), a page of another origin
posts a form to the API and calls it with fetch, as an attacker's page
would: nothing is woken.

    serve_browser_test.py WOL-SERVE

Debian's /usr/bin/python3 with python3-selenium, chromium and
chromium-driver; without them it skips (77) and says which is missing."""
import http.server
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
from loopback_receiver import Receiver, magic_packet  # noqa: E402
from running_program import WAIT, start_on_free_port  # noqa: E402

TOOL = sys.argv[1:]
del sys.argv[1:]
LO = "127.0.0.1"
MAC = "00:11:22:33:44:55"


def cannot_run(why):
    print(f"SKIP: {why}")
    sys.exit(77)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    cannot_run("python3-selenium is not installed (for /usr/bin/python3)")
for program in ("chromium", "chromedriver"):
    if not shutil.which(program):
        cannot_run(f"{program} is not installed (chromium, chromium-driver)")


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--disable-dev-shm-usage", f"--user-data-dir={profile}"):
        options.add_argument(argument)
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


class AttackPage(http.server.BaseHTTPRequestHandler):
    """Another origin's page: a form posted to the API into a frame, and two
    fetch calls, a simple one and one with the header; the title says when
    all have ended."""
    target = ""

    def do_GET(self):  # noqa: N802 (the name http.server calls)
        page = f"""<!DOCTYPE html><html><head><title>working</title></head><body>
<iframe name="sink"></iframe>
<form id="form" method="post" action="{self.target}" target="sink">
<input name="x" value="1"></form>
<script>
const frame = document.querySelector("iframe");
const formDone = new Promise((done) => frame.addEventListener("load", done));
document.getElementById("form").submit();
const simple = fetch("{self.target}", {{method: "POST", mode: "no-cors",
  headers: {{"Content-Type": "text/plain"}}, body: "x"}}).catch(() => null);
const withHeader = fetch("{self.target}", {{method: "POST",
  headers: {{"X-Requested-With": "wol-serve"}}}}).catch(() => null);
Promise.all([formDone, simple, withHeader]).then(() => {{ document.title = "done"; }});
</script></body></html>""".encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def log_message(self, *_):
        pass


class ServePage(unittest.TestCase):
    def setUp(self):
        self.temporary = tempfile.TemporaryDirectory()
        self.work = self.temporary.name
        self.receiver = Receiver()
        self.machines = os.path.join(self.work, "machines")
        with open(self.machines, "w", encoding="utf-8") as f:
            f.write(f"desktop {MAC} -i {LO} -p {self.receiver.port}\n"
                    f"office 66:77:88:99:aa:bb -i {LO} -p {self.receiver.port}\n")
        self.driver = browser(os.path.join(self.work, "profile"))
        self.wait = WebDriverWait(self.driver, WAIT)

    def tearDown(self):
        self.driver.quit()
        self.receiver.close()
        self.temporary.cleanup()

    def serve(self, *extra):
        program, port = start_on_free_port(
            lambda port: TOOL + ["--machines", self.machines, "--listen", f"{LO}:{port}"]
            + list(extra), r"serving ", kind=socket.SOCK_STREAM)
        self.addCleanup(program.close)
        return program, port

    def test_a_token_pasted_once_then_wake_pressed_wakes_the_machine(self):
        made = subprocess.run(TOOL + ["--new-token", "phone", "desktop"], capture_output=True,
                              text=True, timeout=WAIT, check=True, stdin=subprocess.DEVNULL)
        token, line = [each.strip() for each in made.stdout.splitlines()][1:4:2]
        tokens = os.path.join(self.work, "tokens")
        with open(tokens, "w", encoding="utf-8") as f:
            f.write(line + "\n")
        _, port = self.serve("--tokens", tokens)
        self.driver.get(f"http://{LO}:{port}/")
        field = self.wait.until(expected_conditions.visibility_of_element_located((By.ID, "token")))
        field.send_keys(token)
        self.driver.find_element(By.CSS_SELECTOR, "#token-form button").click()
        wake = self.wait.until(expected_conditions.element_to_be_clickable(
            (By.CSS_SELECTOR, "button[aria-label='Wake desktop']")))
        names = [each.text for each in self.driver.find_elements(By.CSS_SELECTOR, "li .name")]
        self.assertEqual(names, ["desktop"])  # the machines of this token only
        wake.click()
        self.wait.until(lambda driver: driver.find_element(By.CSS_SELECTOR, "li .result")
                        .text.startswith("sent"))
        result = self.driver.find_element(By.CSS_SELECTOR, "li .result").text
        self.assertIn(f"to {LO}:{self.receiver.port}", result)
        self.assertEqual(self.receiver.take(1), [magic_packet(MAC)])
        # The token stays in this browser: the list comes again without it.
        self.driver.refresh()
        self.wait.until(expected_conditions.element_to_be_clickable(
            (By.CSS_SELECTOR, "button[aria-label='Wake desktop']")))
        self.assertFalse(self.driver.find_element(By.ID, "token-form").is_displayed())

    def test_a_page_of_another_origin_wakes_nothing(self):
        program, port = self.serve()
        AttackPage.target = f"http://{LO}:{port}/api/machines/desktop/wake"
        attacker = http.server.HTTPServer((LO, 0), AttackPage)
        threading.Thread(target=attacker.serve_forever, daemon=True).start()
        self.addCleanup(attacker.shutdown)
        self.driver.get(f"http://{LO}:{attacker.server_address[1]}/")
        self.wait.until(lambda driver: driver.title == "done")
        # A wake of the test's own: the only packet that arrives.
        with socket.create_connection((LO, port), timeout=WAIT) as connection:
            connection.sendall(b"POST /api/machines/office/wake HTTP/1.1\r\nHost: "
                               + f"{LO}:{port}".encode() + b"\r\nX-Requested-With: wol-serve\r\n"
                               b"Content-Length: 0\r\nConnection: close\r\n\r\n")
            answer = b""
            while chunk := connection.recv(4096):
                answer += chunk
        self.assertTrue(answer.startswith(b"HTTP/1.1 200"), answer)
        self.assertEqual(self.receiver.take(1), [magic_packet("66:77:88:99:aa:bb")])
        program.signal(signal.SIGTERM)
        self.assertEqual(program.finish(), 0)
        program.rest("err")
        log = program.seen["err"]
        # The form's POST and the simple fetch came, and were refused; the
        # fetch with the header never left the browser (its preflight was
        # refused). The second refusal of a kind may be counted, not logged.
        refused = [line for line in log if "refused (403): no X-Requested-With" in line]
        counted = [int(found.group(1)) for found in
                   (re.search(r"refused (\d+) more \(403\)", line) for line in log) if found]
        self.assertEqual(len(refused) + sum(counted), 2, log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
