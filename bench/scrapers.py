#!/usr/bin/env python3
"""The scrapers a user would write instead, timed on the page tavro-bench generated.

Each cuts the same four fields of every deal (title, link, unit price, amount) with the page
already in memory, and prints the min and median of its runs in milliseconds:
    python3 bench/scrapers.py PAGE [RUNS]
"""
import statistics
import sys
import time

SECTION_START = ">成交时间</li>".encode("gbk")
SECTION_END = b'<div class="pagebox beta">'
DELIMITER = b' </div><div class="listmain'
FIELDS = [
    (b'_blank">', b"</a></li>"),
    (b'<a href="', b'"'),
    (b'<span class="orange">', b"</span></li>"),
    (b'<li class="orange">', "元</li>".encode("gbk")),
]


def between(text, start, end):
    at = text.find(start)
    if at < 0:
        return b""
    at += len(start)
    stop = text.find(end, at)
    return b"" if stop < 0 else text[at:stop]


def find_split(page):
    section = between(page, SECTION_START, SECTION_END)
    return [[between(piece, s, e) for s, e in FIELDS] for piece in section.split(DELIMITER)]


def lxml_scraper(page):
    from lxml import html

    tree = html.fromstring(page.decode("gbk", "replace"))
    rows = []
    for row in tree.xpath('//div[@class="listmain"]'):
        link = row.xpath(".//a/@href")
        title = row.xpath(".//a/text()")
        price = row.xpath('.//span[@class="orange"]/text()')
        amount = row.xpath('.//li[@class="orange"]/text()')
        rows.append([title[:1], link[:1], price[:1], amount[:1]])
    return rows


def timed(scraper, page, runs):
    samples = []
    for _ in range(runs):
        start = time.perf_counter()
        scraper(page)
        samples.append((time.perf_counter() - start) * 1000)
    return min(samples), statistics.median(samples)


def main():
    page = open(sys.argv[1], "rb").read()
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    low, mid = timed(find_split, page, runs)
    print(f"python-find {low:.2f} {mid:.2f}")
    try:
        import lxml  # noqa: F401
    except ImportError:
        print("lxml missing")
        return
    low, mid = timed(lxml_scraper, page, max(1, runs // 2))
    print(f"lxml {low:.2f} {mid:.2f}")


if __name__ == "__main__":
    main()
