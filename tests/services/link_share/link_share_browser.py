#!/usr/bin/env python3
"""Drives headless Chromium through a link share over its DevTools pipe (standard library only).

    link_share_browser.py <url> <pin> <download dir>

Opens the URL, expects the PIN page, types the PIN and submits the form, expects the list page, clicks the first
file's link and waits until the browser has saved the download in <download dir>. Prints the saved file's name.
Exit 0 on success, 1 on a failed check, 77 when Chromium cannot start here.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

TIMEOUT_S = 60


class Browser:
    def __init__(self, profile):
        exe = shutil.which("chromium") or shutil.which("chromium-browser")
        if not exe:
            raise FileNotFoundError("chromium is not installed")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The DevTools pipe: the browser reads commands on its fd 3 and writes answers and events on its fd 4.
        def fds():
            high_r, high_w = os.dup(to_browser_r), os.dup(from_browser_w)  # neither is 3 or 4 now
            os.dup2(high_r, 3)
            os.dup2(high_w, 4)
        self.proc = subprocess.Popen(
            [exe, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
             "--ignore-certificate-errors", "--user-data-dir=" + profile, "--remote-debugging-pipe", "about:blank"],
            close_fds=False, preexec_fn=fds,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        return self.wait(lambda m: m.get("id") == self.next_id)

    def read_one(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise EOFError("the browser closed its DevTools pipe")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def wait(self, predicate, deadline_s=TIMEOUT_S):
        for i, event in enumerate(self.events):
            if predicate(event):
                return self.events.pop(i)
        end = time.monotonic() + deadline_s
        while time.monotonic() < end:
            message = self.read_one()
            if predicate(message):
                if "error" in message:
                    raise RuntimeError("DevTools error: %s" % message["error"])
                return message
            self.events.append(message)
        raise TimeoutError("no matching DevTools message")

    def close(self):
        try:
            self.proc.kill()
        finally:
            self.proc.wait()


def main():
    url, pin, download_dir = sys.argv[1], sys.argv[2], sys.argv[3]
    profile = tempfile.mkdtemp(prefix="tavelo-chromium-")
    try:
        browser = Browser(profile)
    except OSError as e:
        print("cannot start chromium: %s" % e)
        return 77
    try:
        try:
            browser.send("Target.setDiscoverTargets", {"discover": True})
        except (EOFError, OSError) as e:
            print("chromium did not start: %s; %s" % (e, browser.proc.stderr.read().decode(errors="replace")[-2000:]))
            return 77
        target = browser.send("Target.createTarget", {"url": "about:blank"})["result"]["targetId"]
        session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["result"]["sessionId"]
        browser.send("Browser.setDownloadBehavior",
                     {"behavior": "allow", "downloadPath": download_dir, "eventsEnabled": True})
        browser.send("Page.enable", session=session)

        def load(action):
            browser.events.clear()
            action()
            browser.wait(lambda m: m.get("method") == "Page.loadEventFired" and m.get("sessionId") == session)

        def evaluate(expression):
            answer = browser.send("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                                  session=session)
            return answer["result"]["result"].get("value")

        load(lambda: browser.send("Page.navigate", {"url": url}, session=session))
        body = evaluate("document.body.innerText")
        if "Type the PIN" not in body:
            print("expected the PIN page, got: %r" % body)
            return 1
        load(lambda: evaluate(
            "document.querySelector('input[name=pin]').value = %s; document.querySelector('button').click(); true"
            % json.dumps(pin)))
        body = evaluate("document.body.innerText")
        links = evaluate("Array.from(document.querySelectorAll('a')).map(a => a.href)")
        if "Each download is confirmed" not in body or not links:
            print("expected the list page, got: %r" % body)
            return 1
        print("links: %s" % " ".join(links))
        evaluate("document.querySelector('a').click(); true")
        begin = browser.wait(lambda m: m.get("method") == "Browser.downloadWillBegin")
        guid = begin["params"]["guid"]
        done = browser.wait(lambda m: m.get("method") == "Browser.downloadProgress"
                            and m["params"].get("guid") == guid and m["params"].get("state") in ("completed", "canceled"))
        if done["params"]["state"] != "completed":
            print("the download was cancelled")
            return 1
        print("saved: %s" % begin["params"]["suggestedFilename"])
        return 0
    finally:
        browser.close()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
