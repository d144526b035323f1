#!/usr/bin/env python3
"""The manual pages say what the programs and the library do: the options
`unz --help` and `pxw --help` name are the options their pages name (and
pxw's verbs its verbs), unz's exit statuses are the page's, korrin's those
of Unit1.h, libpixwork's calls and ordinals those of pixwork.def; and man
renders every page without a warning.

  test_manpages.py MAN_DIR UNZ PXW UNIT1_H PIXWORK_DEF
"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?:^|(?<=[\s,\[]))(--?[a-z][a-z-]*|--)(?=$|[\s,\]])")


def rendered(page):
    """The page as man shows it, in plain ASCII; man's warnings alongside."""
    env = dict(os.environ, LC_ALL="C", MANWIDTH="200")
    p = subprocess.run(["man", "--warnings", "-l", page], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True, env=env)
    return p.stdout, (p.stderr.strip() if p.returncode == 0 else "exit %d %s" % (p.returncode, p.stderr))


def sections(text):
    """Section name -> its lines, as man lays out a page (names at column 0)."""
    out, current = {}, None
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Z ]+$", line):
            current = line.strip()
            out[current] = []
        elif current:
            out[current].append(line)
    return out


def terms(lines):
    """The terms of a list: the lines indented as the section's text is
    (seven columns), their description below them indented further."""
    return [line.strip() for line in lines if re.match(r"^ {7}\S", line)]


def options(lines):
    return {m.group(1) for line in lines for m in OPTION.finditer(line)}


def help_text(program):
    return subprocess.run([program, "--help"], check=True, stdout=subprocess.PIPE, text=True).stdout


def unz_help(unz):
    text = help_text(unz)
    column = [re.split(r"\s{2,}", line.strip())[0] for line in text.splitlines() if re.match(r"^ {2}-", line)]
    statuses = {int(m.group(1)) for m in re.finditer(r"^ {1,3}(\d+) ", text.split("Exit status:")[1], re.M)}
    return options(column), statuses


def pxw_help(pxw):
    text = help_text(pxw)
    verbs = {line.split()[0] for line in text.split("Verbs:")[1].splitlines() if line.startswith("  ")}
    return options(text.splitlines()), verbs


def compare(failures, what, from_program, from_page):
    if from_program != from_page:
        failures.append("%s: only in the program: %s; only in the page: %s" % (
            what, sorted(from_program - from_page), sorted(from_page - from_program)))


def numbers(lines):
    return {int(t) for t in terms(lines) if t.isdigit()}


def main():
    man_dir, unz, pxw, unit1_h, pixwork_def = sys.argv[1:6]
    failures = []
    pages = {}
    for name in ("korrin.1", "unz.1", "pxw.1", "libpixwork.3"):
        text, warnings = rendered(os.path.join(man_dir, name))
        if warnings:
            failures.append("%s: man says %s" % (name, warnings))
        pages[name] = sections(text)

    unz_options, unz_statuses = unz_help(unz)
    page = pages["unz.1"]
    compare(failures, "unz options", unz_options, options(terms(page["OPTIONS"])))
    compare(failures, "unz exit statuses", unz_statuses, numbers(page["EXIT STATUS"]))

    pxw_options, pxw_verbs = pxw_help(pxw)
    page = pages["pxw.1"]
    compare(failures, "pxw options", pxw_options,
            options(terms(page["SYNOPSIS"]) + terms(page["OPTIONS"]) + terms(page["VERBS"])))
    compare(failures, "pxw verbs", pxw_verbs, {t.split()[0] for t in terms(page["VERBS"])})

    with open(unit1_h) as f:
        korrin_statuses = {int(v) for v in re.findall(r"^\s*rs\w+ = (\d+),", f.read(), re.M)}
    compare(failures, "korrin exit statuses", korrin_statuses, numbers(pages["korrin.1"]["EXIT STATUS"]))

    with open(pixwork_def) as f:
        exports = set(re.findall(r"^\s*(PXW_\w+) @(\d+)\s*$", f.read(), re.M))
    described = set(re.findall(r"^(PXW_\w+)\(.*\), (\d+)$", "\n".join(terms(pages["libpixwork.3"]["FUNCTIONS"])), re.M))
    compare(failures, "libpixwork calls", exports, described)

    for failure in failures:
        print(failure)
    if not failures:
        print("4 pages render cleanly and agree with --help, Unit1.h and pixwork.def")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
