#!/usr/bin/env python3
"""End-to-end tests of the plug-in's languages.

Runs the real plug-in executable against the local simulator (with the
driver of commands_e2e.py) once in English and once in another locale, and
checks that every text of the English run comes out as the catalogue of
that locale translates it: command help, progress lines, table headings,
failure messages and the metadata answer. The expected texts are read from
the catalogue files of the source tree, never written here. Tables in
languages with wide characters are checked for alignment by display width.

    locale_e2e.py --exe PATH/vantor-ng --sim PATH/vantor-sim [unittest options]
"""

import argparse
import json
import os
import re
import subprocess
import sys
import unicodedata
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import commands_e2e as base  # noqa: E402
from commands_e2e import ACCOUNT_NAME, EMAIL, PluginCase  # noqa: E402

SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
CATALOGUE_DIR = os.path.join(SOURCE, "src", "plugin", "resources", "i18n")

PLACEHOLDER = re.compile(r"\{\{\.([A-Za-z0-9_]+)\}\}")

_catalogues = {}


def catalogue(locale):
    """The plug-in's catalogue of `locale` as a map from id to translation."""
    if locale not in _catalogues:
        with open(os.path.join(CATALOGUE_DIR, locale + ".all.json"), encoding="utf-8") as f:
            _catalogues[locale] = {e["id"]: e["translation"] for e in json.load(f)}
    return _catalogues[locale]


def tr(locale, text, **values):
    """What the plug-in should print for the English `text` in `locale`:
    the catalogue's translation with its values filled in, the id itself
    when the catalogue lacks it."""
    translated = catalogue(locale).get(text) or text
    return PLACEHOLDER.sub(lambda m: values[m.group(1)], translated)


def tr_joined(locale, text):
    """`tr` of a text the plug-in builds as a translated lead followed by a
    literal tail (such as a flag text ending in another flag's name): the
    longest catalogue id that `text` starts with is translated."""
    if text in catalogue(locale):
        return tr(locale, text)
    leads = [i for i in catalogue(locale) if text.startswith(i)]
    if not leads:
        return text
    lead = max(leads, key=len)
    return tr(locale, lead) + text[len(lead):]


def width(text):
    """Terminal columns of `text`: wide East Asian characters take two,
    combining marks none."""
    total = 0
    for ch in text:
        if unicodedata.combining(ch):
            continue
        total += 2 if unicodedata.east_asian_width(ch) in ("W", "F") else 1
    return total


def display_cut(line, start, end=None):
    """The part of `line` from display column `start` up to `end`; None
    when a cut falls inside a wide character."""
    out, col = [], 0
    for ch in line:
        w = width(ch)
        if col >= start and (end is None or col + w <= end):
            out.append(ch)
        elif col < start < col + w or (end is not None and col < end < col + w):
            return None
        col += w
    return "".join(out)


def table(text):
    """A list table as (headers, rows of cells), cut at the display columns
    where the heading line's cells start (cells are separated by three or
    more blanks; a heading holds at most single blanks). Fails when a row
    does not fit those columns: a cell that does not start at its column
    or runs into the next one."""
    lines = text.split("\n")
    assert lines[-1] == "", "a table ends with a line break"
    header = lines[0]
    starts, col, blanks = [], 0, 3
    for ch in header:
        if ch != " " and blanks >= 3:
            starts.append(col)
        blanks = blanks + 1 if ch == " " else 0
        col += width(ch)
    bounds = list(zip(starts, starts[1:] + [None]))
    headers = [display_cut(header, s, e).strip() for s, e in bounds]
    rows = []
    for line in lines[1:-1]:
        cells = []
        for s, e in bounds:
            cell = display_cut(line, s, e)
            assert cell is not None, "a wide character straddles column %d: %r" % (s, line)
            # Every column but the last ends with its three separating blanks.
            assert e is None or cell.endswith("   "), "column at %d overruns: %r" % (s, line)
            assert not cell.startswith(" ") or cell.strip() == "", "cell starts after column %d: %r" % (s, line)
            cells.append(cell.strip())
        rows.append(cells)
    return headers, rows, starts


class LocaleCase(PluginCase):
    """Runs of the logged-in executable under a chosen OS locale and host
    configuration locale."""

    def run_in(self, args, lang=None, configured="", lc_all=None):
        """Runs the executable with LANG=`lang` (unset when None), LC_ALL
        and LC_MESSAGES unset unless `lc_all` is given, and `configured` as
        the host configuration's locale."""
        path = os.path.join(self.config_dir, "config.json")
        with open(path, encoding="utf-8") as f:
            config = json.load(f)
        config["Locale"] = configured
        with open(path, "w", encoding="utf-8") as f:
            json.dump(config, f, indent=2)
        env = base.host_env(self.dir, self.config_dir, self.sim.url, lang=lang)
        if lc_all is not None:
            env["LC_ALL"] = lc_all
        done = subprocess.run([base.EXE, *args], stdin=subprocess.DEVNULL, capture_output=True, env=env,
                              timeout=120)
        return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8")

    def english(self, *args):
        return self.run_in(list(args), lang="en_US.UTF-8")

    def assertTranslatedHelp(self, english, got, locale, ids):
        """`got` is the English help with each of `ids` (headings,
        description, flag texts) replaced by its translation."""
        for text in ids:
            self.assertIn(text, english)
            self.assertIn(text, catalogue(locale), "the catalogue lacks %r" % text)
        want = english
        for text in sorted(ids, key=len, reverse=True):
            want = want.replace(text, tr(locale, text))
        self.assertNotEqual(want, english, "nothing to translate in %s" % locale)
        self.assertEqual(got, want)

    def assertTranslatedList(self, command, english, got, locale, line):
        """A list in `locale`: the translated progress line, the translated
        headings over the same rows as in English, aligned by display width."""
        values = {"AccountName": ACCOUNT_NAME, "Username": EMAIL}
        en_line = tr("en_US", line, **values) + "\n"
        self.assertTrue(english.startswith(en_line), english[:200])
        en_headers, en_rows, _ = table(english[len(en_line):])

        want_line = tr(locale, line, **values) + "\n"
        self.assertNotEqual(want_line, en_line, "%s: the progress line is not translated" % locale)
        self.assertTrue(got.startswith(want_line), "%s %s: %r" % (locale, command, got[:300]))
        headers, rows, _ = table(got[len(want_line):])
        self.assertEqual(headers, [tr(locale, h) for h in en_headers])
        self.assertNotEqual(headers, en_headers)
        self.assertEqual(len(rows), len(en_rows))
        self.assertGreater(len(rows), 0)
        self.assertEqual([r[0] for r in rows], [r[0] for r in en_rows])

    def assertTranslatedFailure(self, english, got, locale):
        """The FAILED block of `english` (exit code 1, standard output)
        translated: the translated FAILED, then the translated message."""
        self.assertEqual((english[0], english[2]), (1, ""))
        en_lines = english[1].split("\n")
        self.assertEqual(en_lines[0], "FAILED")
        message = en_lines[1]
        self.assertIn(message, catalogue(locale), "the catalogue lacks %r" % message)
        self.assertEqual(got, (1, "%s\n%s\n\n" % (tr(locale, "FAILED"), tr(locale, message)), ""))


HELP_IMAGES = ["NAME:", "USAGE:", "OPTIONS:", "List all images in the region", "Format output in JSON"]
LISTS = [
    ("images", "Listing images under account {{.AccountName}} as user {{.Username}}..."),
    ("instances", "Listing instances under account {{.AccountName}} as user {{.Username}}..."),
]


class TranslatedOutput(LocaleCase):
    """Help, progress lines, tables and failures in another language, chosen
    by the operating system's locale or by the host configuration."""

    # (OS locale, configured locale, locale whose catalogue should speak)
    CHOICES = [
        ("de_DE.UTF-8", "", "de_DE"),
        ("en_US.UTF-8", "ja_JP", "ja_JP"),
        ("en_US.UTF-8", "zh_Hant", "zh_Hant"),
    ]

    def test_help_lists_and_failures_are_translated(self):
        en_help = self.english("help", "images")
        self.assertEqual((en_help[0], en_help[2]), (0, ""))
        en_lists = {command: self.english(command) for command, _ in LISTS}
        en_failure = self.english("image")
        for lang, configured, locale in self.CHOICES:
            with self.subTest(lang=lang, configured=configured):
                code, out, err = self.run_in(["help", "images"], lang=lang, configured=configured)
                self.assertEqual((code, err), (0, ""))
                self.assertTranslatedHelp(en_help[1], out, locale, HELP_IMAGES)

                for command, line in LISTS:
                    code, out, err = self.run_in([command], lang=lang, configured=configured)
                    self.assertEqual((code, err), (0, ""), out)
                    self.assertEqual(en_lists[command][0], 0)
                    self.assertTranslatedList(command, en_lists[command][1], out, locale, line)

                self.assertTranslatedFailure(en_failure, self.run_in(["image"], lang=lang, configured=configured),
                                             locale)


# Names with wide characters put into the simulator's records, so that
# cells as well as headings are wider than their number of characters.
WIDE_NAMES = {"instances": ["ウェブ-01", "資料庫-01"], "images": ["東京イメージ"]}


class WideSimulator(base.Simulator):
    """The simulator over a copy of its seed whose first records of
    WIDE_NAMES carry those names."""

    def __init__(self, workdir):
        with open(os.path.join(SOURCE, "sim", "seed.json"), encoding="utf-8") as f:
            seed = json.load(f)
        for kind, names in WIDE_NAMES.items():
            for record, name in zip(seed[kind], names):
                record["name"] = name
        path = os.path.join(workdir, "wide-seed.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(seed, f, ensure_ascii=False)
        self.token = subprocess.run([base.SIM, "--make-token", "--seed", path], check=True, capture_output=True,
                                    text=True).stdout.strip()
        self.log = open(os.path.join(workdir, "sim.log"), "w")
        self.proc = subprocess.Popen([base.SIM, "--port", "0", "--token", self.token, "--seed", path],
                                     stdout=subprocess.PIPE, stderr=self.log, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("listening on "):
            self.proc.kill()
            raise RuntimeError("the simulator did not start: %r" % line)
        self.url = line[len("listening on "):].strip()


class WideTables(LocaleCase):
    """Tables in Japanese and Traditional Chinese, with wide headings and
    wide cells, stay aligned by display width."""

    @classmethod
    def setUpClass(cls):
        plain, base.Simulator = base.Simulator, WideSimulator
        try:
            super().setUpClass()
        finally:
            base.Simulator = plain

    def test_wide_headings_keep_columns_aligned(self):
        # The table parser fails on any row that is off its heading's
        # columns; here the widths themselves are checked too: each column
        # is as wide as its widest cell plus three blanks.
        for configured in ("ja_JP", "zh_Hant"):
            for command, _ in LISTS:
                with self.subTest(configured=configured, command=command):
                    code, out, err = self.run_in([command], lang="en_US.UTF-8", configured=configured)
                    self.assertEqual((code, err), (0, ""), out)
                    headers, rows, starts = table(out[out.index("\n") + 1:])
                    self.assertTrue(any(width(h) > len(h) for h in headers), "no wide heading: %r" % headers)
                    names = [r[1] for r in rows]
                    for name in WIDE_NAMES[command]:
                        self.assertIn(name, names)
                    for i in range(len(starts) - 1):
                        widest = max(width(c) for c in [headers[i]] + [r[i] for r in rows])
                        self.assertEqual(starts[i + 1] - starts[i], widest + 3, "column %r" % headers[i])


class LocaleChoice(LocaleCase):
    """Which catalogue speaks, from the host configuration's locale and the
    operating system's."""

    def test_locale_choice(self):
        en_help = self.english("help", "images")[1]
        cases = [
            # (LANG, LC_ALL, configured locale, catalogue that should speak)
            ("zh_TW.UTF-8", None, "", "zh_Hant"),
            ("zh_CN.UTF-8", None, "", "zh_Hans"),
            ("pt_PT.UTF-8", None, "", "pt_BR"),   # first catalogue of the language
            ("de_AT.UTF-8", None, "", "de_DE"),
            ("ko_KR", None, "", "ko_KR"),
            ("nl_NL.UTF-8", None, "", "en_US"),
            ("C", None, "", "en_US"),
            (None, None, "", "en_US"),
            ("de_DE.UTF-8", "fr_FR.UTF-8", "", "fr_FR"),  # LC_ALL wins over LANG
            ("de_DE.UTF-8", None, "es_ES", "es_ES"),      # the configuration wins over the OS
            (None, None, "xx_YY", "en_US"),               # names no catalogue: English, no crash
        ]
        for lang, lc_all, configured, locale in cases:
            with self.subTest(lang=lang, lc_all=lc_all, configured=configured):
                code, out, err = self.run_in(["help", "images"], lang=lang, configured=configured, lc_all=lc_all)
                self.assertEqual((code, err), (0, ""))
                if locale == "en_US":
                    self.assertEqual(out, en_help)
                else:
                    self.assertTranslatedHelp(en_help, out, locale, HELP_IMAGES)

    def test_unknown_configured_locale_still_runs_commands(self):
        code, out, err = self.run_in(["image"], lang=None, configured="xx_YY")
        self.assertEqual((code, out, err), self.english("image"))


class TranslatedMetadata(LocaleCase):
    """The metadata answer is translated at start-up from the OS locale."""

    def test_metadata_descriptions_follow_the_os_locale(self):
        code, out, err = self.english("SendMetadata")
        self.assertEqual((code, err), (0, ""))
        english = json.loads(out)
        code, out, err = self.run_in(["SendMetadata"], lang="fr_FR.UTF-8")
        self.assertEqual((code, err), (0, ""))
        french = json.loads(out)

        def translate(node):
            """`node` with every Description translated into French."""
            if isinstance(node, list):
                return [translate(n) for n in node]
            if isinstance(node, dict):
                return {k: tr_joined("fr_FR", v) if k == "Description" else translate(v) for k, v in node.items()}
            return node

        descriptions = [english["Namespaces"][0]["Description"]] + [c["Description"] for c in english["Commands"]]
        descriptions += [f["Description"] for c in english["Commands"] for f in c["Flags"]]
        missing = sorted({d for d in descriptions if tr_joined("fr_FR", d) == d})
        self.assertEqual(missing, [], "descriptions the French catalogue lacks")
        self.assertEqual(len(french["Commands"]), 49)
        self.assertEqual(french, translate(english))
        self.assertNotEqual(french, english)


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--exe", required=True, help="the plug-in executable")
    parser.add_argument("--sim", required=True, help="the simulator executable")
    known, rest = parser.parse_known_args()
    base.EXE, base.SIM = known.exe, known.sim
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
