#!/usr/bin/env python3
"""Turns the user guide (docs/USER.md) into the help file that F1 opens
beside the program. Knows only what the guide uses: headings, paragraphs,
bullet lists, tables, fenced code, rules, **bold**, `code` and [links](#id).

usage: md_to_html.py <guide.md> <help.html>"""

import html
import re
import sys


def anchor(title):
    # The ids the guide's own links use: lower case, blanks to dashes.
    return re.sub(r"[^\w-]", "", title.strip().lower().replace(" ", "-"))


def inline(text):
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) >= 2:
            out.append("<code>" + html.escape(part[1:-1]) + "</code>")
            continue
        part = html.escape(part, quote=False)
        part = re.sub(r"\*\*(.+?)\*\*", r"<b>\1</b>", part)
        part = re.sub(r"\[([^\]]+)\]\(([^)]+)\)", r'<a href="\2">\1</a>', part)
        out.append(part)
    return "".join(out)


def convert(lines):
    body = []
    para = []
    items = []
    rows = []
    code = None

    def flush():
        if para:
            body.append("<p>" + inline(" ".join(para)) + "</p>")
            para.clear()
        if items:
            body.append("<ul>" + "".join("<li>" + inline(i) + "</li>" for i in items) + "</ul>")
            items.clear()
        if rows:
            cells = [[c.strip() for c in r.strip().strip("|").split("|")] for r in rows]
            head, rest = cells[0], [r for r in cells[1:] if not all(set(c) <= set("-: ") for c in r)]
            t = "<table><tr>" + "".join("<th>" + inline(c) + "</th>" for c in head) + "</tr>"
            for r in rest:
                t += "<tr>" + "".join("<td>" + inline(c) + "</td>" for c in r) + "</tr>"
            body.append(t + "</table>")
            rows.clear()

    for line in lines:
        line = line.rstrip("\n")
        if code is not None:
            if line.startswith("```"):
                body.append("<pre>" + html.escape("\n".join(code)) + "</pre>")
                code = None
            else:
                code.append(line)
            continue
        if line.startswith("```"):
            flush()
            code = []
        elif m := re.match(r"(#{1,6}) (.*)", line):
            flush()
            level, title = len(m.group(1)), m.group(2)
            body.append(f'<h{level} id="{anchor(title)}">{inline(title)}</h{level}>')
        elif line.strip() == "---":
            flush()
            body.append("<hr>")
        elif line.startswith("|"):
            if para or items:
                flush()
            rows.append(line)
        elif line.startswith("- "):
            if para or rows:
                flush()
            items.append(line[2:])
        elif line.startswith("  ") and items:
            items[-1] += " " + line.strip()
        elif not line.strip():
            flush()
        else:
            para.append(line.strip())
    flush()
    return body


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        body = convert(f.readlines())
    page = ["<!DOCTYPE html>", '<html lang="ru"><head><meta charset="utf-8">',
            "<title>Corvello</title><style>",
            "body{font-family:sans-serif;max-width:60em;margin:1em auto;padding:0 1em;line-height:1.4}",
            "table{border-collapse:collapse}td,th{border:1px solid #aaa;padding:.2em .5em;text-align:left}",
            "code,pre{background:#f3f3f3}pre{padding:.5em}",
            "</style></head><body>"] + body + ["</body></html>", ""]
    with open(target + ".tmp", "w", encoding="utf-8") as f:
        f.write("\n".join(page))
    import os
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main()
