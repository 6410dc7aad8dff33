#!/usr/bin/env python3
"""scripts/check-docs on a small docs tree (tests/check_docs/fixture/) with one of
each fault planted beside the forms that must pass: every fault is reported at its
line, nothing else is, and the same tree without the faults passes."""
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.realpath(__file__))
SCRIPT = os.path.join(HERE, "..", "scripts", "check-docs")
FIXTURE = os.path.join(HERE, "check_docs", "fixture")


def load_script():
    loader = importlib.machinery.SourceFileLoader("check_docs", SCRIPT)
    module_spec = importlib.util.spec_from_loader("check_docs", loader)
    module = importlib.util.module_from_spec(module_spec)
    loader.exec_module(module)
    return module


def run(root, *args):
    with tempfile.TemporaryDirectory() as build:
        done = subprocess.run([sys.executable, SCRIPT, "--root", root, build, *args], capture_output=True, text=True)
    return done.returncode, done.stdout.splitlines()


def line_of(root, page, text):
    with open(os.path.join(root, page), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if text in line:
                return number
    raise AssertionError("%s not in %s" % (text, page))


class CheckDocsTest(unittest.TestCase):
    def test_each_planted_fault_is_reported_at_its_line_and_nothing_else(self):
        status, out = run(FIXTURE)
        self.assertEqual(status, 1)
        planted = [
            ("README.md", "[a missing page]", "the link docs/nothing.md leads nowhere: no docs/nothing.md"),
            ("README.md", "[a missing anchor]",
             "the link docs/guide.md#no-such-heading leads nowhere: docs/guide.md has no heading #no-such-heading"),
            ("README.md", "[a missing anchor here]", "the link #nowhere leads nowhere: README.md has no heading #nowhere"),
            ("README.md", "`tools/gone.sh`", "`tools/gone.sh` names nothing in the repository"),
            ("README.md", "`tools/README.md`", "`tools/README.md` names nothing in the repository"),
            ("docs/guide.md", "output printf",
             "the sample differs from what `printf 'one\\ntwo\\n'` prints (status 0):"),
        ]
        reports = [line for line in out if not line.startswith("    ")]
        expected = []
        for page, where, what in planted:
            # A sample is reported at its fence, the line after its marker.
            number = line_of(FIXTURE, page, where) + (1 if "output" in where else 0)
            expected.append("%s:%d: %s" % (page, number, what))
        self.assertEqual(reports, expected)

    def test_a_differing_sample_shows_both_sides(self):
        _, out = run(FIXTURE)
        self.assertIn("    -three", out)
        self.assertIn("    +two", out)

    def test_the_tree_without_its_faults_passes_and_samples_write_in_their_own_folder(self):
        with tempfile.TemporaryDirectory() as folder:
            root = os.path.join(folder, "tree")
            shutil.copytree(FIXTURE, root)
            readme = os.path.join(root, "README.md")
            with open(readme, encoding="utf-8") as f:
                text = f.read()
            text = text[: text.index("Broken:")]
            with open(readme, "w", encoding="utf-8") as f:
                f.write(text)
            guide = os.path.join(root, "docs", "guide.md")
            with open(guide, encoding="utf-8") as f:
                text = f.read()
            text = text[: text.index("A sample that does not:")]
            text += "<!-- check-docs: output touch written && echo $(ls written) -->\n```\nwritten\n```\n"
            with open(guide, "w", encoding="utf-8") as f:
                f.write(text)
            status, out = run(root)
            self.assertEqual((status, out), (0, []))
            self.assertFalse(os.path.exists(os.path.join(root, "written")))

    def test_links_and_paths_alone_without_running_samples(self):
        status, out = run(FIXTURE, "--no-run")
        self.assertEqual(status, 1)
        self.assertFalse(any("sample" in line for line in out))
        self.assertEqual(len(out), 5)

    def test_a_bad_command_line_is_status_2(self):
        for args in (["--bogus"], ["a", "b"]):
            done = subprocess.run([sys.executable, SCRIPT, "--root", FIXTURE, *args], capture_output=True, text=True)
            self.assertEqual(done.returncode, 2, args)

    def test_anchors_are_githubs(self):
        anchor = load_script().github_anchor
        cases = [
            ("1. Building a plug-in", "1-building-a-plug-in"),
            ("The library's boundary", "the-librarys-boundary"),
            ("Faults: what the host does when a plug-in throws", "faults-what-the-host-does-when-a-plug-in-throws"),
            ("`Velmora::Plugin::VelmoraPlugin` (`plugin.h`)", "velmorapluginvelmoraplugin-pluginh"),
            ("CanvasWrapper, Vector2F", "canvaswrapper-vector2f"),
            ("snake_case and [a link](x.md)", "snake_case-and-a-link"),
            ("Live — the window", "live--the-window"),
            ("1920 × 1080", "1920--1080"),
        ]
        for heading, expected in cases:
            self.assertEqual(anchor(heading), expected, heading)


if __name__ == "__main__":
    unittest.main()
