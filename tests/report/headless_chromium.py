"""Debian's chromium, headless, driven through chromium-driver by Selenium:
the browser the report's tests and its timing open pages in."""

import os
import shutil

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def chromium_path():
    """The chromium on PATH, or None."""
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def start(profile, capabilities=None):
    """A headless chromium with the fresh profile folder `profile`, which
    makes no request of its own (no background networking, updates, sync)."""
    options = webdriver.ChromeOptions()
    options.binary_location = chromium_path() or "/usr/bin/chromium"
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1400,1000",
                 "--user-data-dir=" + profile):
        options.add_argument(flag)
    # Chromium will not start as root without it; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    for name, value in (capabilities or {}).items():
        options.set_capability(name, value)
    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    return webdriver.Chrome(service=Service(executable_path=driver_path), options=options)
