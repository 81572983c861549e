#!/usr/bin/env python3
"""Mutation check of the core rules, to run by hand before a release.

Each line of the slip list changes one line of the game: the script applies
it to a copy of the source tree (never to the checkout it is run from),
rebuilds the copy incrementally, runs the tests named for that slip and puts
the line back. A slip that some test fails on is caught; one that passes
every named test survived and needs a test (or a reason why it is harmless).

    python3 tools/mutate/mutate.py                 # every slip of tools/mutate/slips.txt
    python3 tools/mutate/mutate.py --only week,nrbf  # the slips whose id contains "week" or "nrbf"
    python3 tools/mutate/mutate.py --list FILE --work DIR --jobs 8

The copy and its build stay in --work (default: $TMPDIR/reefpop-mutate-<id of
this checkout>), so a second run builds only what changed; a second run on
the same folder at the same time is refused. Exit status: 0 when every slip was
caught, 1 when one survived, 2 for a bad list, a broken copy or a red
baseline.

A slip list line has five fields separated by " @@ ":

    id @@ file @@ original text @@ replacement text @@ ctest regex

The original text must occur exactly once in the file. Lines that are blank
or start with "#" are skipped. In the texts, "\\n" stands for a line break
and "\\t" for a tab.
"""

import argparse
import fcntl
import filecmp
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SEP = " @@ "
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Slip:
    def __init__(self, lineno, ident, path, original, replacement, tests):
        self.lineno = lineno
        self.id = ident
        self.path = path
        self.original = original
        self.replacement = replacement
        self.tests = tests


def unescape(text):
    return text.replace("\\n", "\n").replace("\\t", "\t")


def read_list(path):
    slips, errors = [], []
    with open(path, encoding="utf-8") as f:
        for n, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            fields = line.split(SEP)
            if len(fields) != 5:
                errors.append(f"{path}:{n}: {len(fields)} fields, want 5 separated by '{SEP.strip()}'")
                continue
            ident, file, original, replacement, tests = (x.strip() for x in fields)
            slips.append(Slip(n, ident, file, unescape(original), unescape(replacement), tests))
    ids = [s.id for s in slips]
    for ident in sorted({i for i in ids if ids.count(i) > 1}):
        errors.append(f"{path}: the id {ident} is used twice")
    return slips, errors


def copy_tree(src, dst):
    """Brings the copy up to date with the sources (not builds or git data):
    a file whose bytes differ is written afresh, so it is newer than anything
    built from it, and an unchanged one keeps its time, so it is not rebuilt.
    Files deleted from the sources are deleted from the copy."""
    skip = {".git", ".cache", "__pycache__"}

    def skipped(rel, name):
        return name in skip or (rel == "." and (name.startswith("build") or name.endswith("-build")))

    for directory, dirs, files in os.walk(src, topdown=True):
        rel = os.path.relpath(directory, src)
        dirs[:] = [d for d in dirs if not skipped(rel, d)]
        os.makedirs(os.path.join(dst, rel), exist_ok=True)
        for name in files:
            if skipped(rel, name):
                continue
            source, target = os.path.join(directory, name), os.path.join(dst, rel, name)
            if os.path.isfile(target) and filecmp.cmp(source, target, shallow=False):
                continue
            shutil.copyfile(source, target)
            shutil.copymode(source, target)
    for directory, dirs, files in os.walk(dst, topdown=True):
        rel = os.path.relpath(directory, dst)
        dirs[:] = [d for d in dirs if not skipped(rel, d)]
        for name in files:
            if not os.path.exists(os.path.join(src, rel, name)):
                os.remove(os.path.join(directory, name))


def run(cmd, log, timeout=None, env=None):
    with open(log, "w", encoding="utf-8") as out:
        try:
            return subprocess.run(cmd, stdout=out, stderr=subprocess.STDOUT, timeout=timeout, env=env).returncode
        except subprocess.TimeoutExpired:
            return "timeout"


def failed_tests(log):
    """The names ctest lists under "The following tests FAILED"."""
    names = []
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            in_list = False
            for line in f:
                if "The following tests FAILED" in line:
                    in_list = True
                    continue
                m = re.match(r"\s+\d+ - (.+) \(([^)]*)\)\s*$", line)
                if in_list and m:
                    names.append(m.group(1) if m.group(2) == "Failed" else f"{m.group(1)} ({m.group(2)})")
                elif in_list:
                    break
    except OSError:
        pass
    return names


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list", default=os.path.join(ROOT, "tools", "mutate", "slips.txt"))
    # One work folder per checkout, so runs from two checkouts never share a copy.
    checkout = hashlib.sha1(ROOT.encode()).hexdigest()[:8]
    parser.add_argument("--work", default=os.path.join(tempfile.gettempdir(), "reefpop-mutate-" + checkout))
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--only", default="", help="run only the slips whose id contains this text "
                        "(several texts separated by commas)")
    parser.add_argument("--timeout", type=int, default=900, help="seconds for one slip's tests")
    args = parser.parse_args()

    slips, errors = read_list(args.list)
    wanted = [w for w in args.only.split(",") if w] or [""]
    slips = [s for s in slips if any(w in s.id for w in wanted)]
    for e in errors:
        print(e)
    if errors or not slips:
        print("no slips to run" if not errors else "fix the slip list first")
        return 2

    os.makedirs(args.work, exist_ok=True)
    lock = open(os.path.join(args.work, "lock"), "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        print(f"another run is using {args.work}; wait for it or pass --work")
        return 2
    src = os.path.join(args.work, "src")
    build = os.path.join(args.work, "build")
    logs = os.path.join(args.work, "logs")
    os.makedirs(logs, exist_ok=True)
    print(f"copy of {ROOT} in {src}")
    copy_tree(ROOT, src)

    # Every slip must name a line that is there exactly once, before any build.
    for s in slips:
        path = os.path.join(src, s.path)
        if not os.path.isfile(path):
            errors.append(f"{args.list}:{s.lineno}: {s.id}: no file {s.path}")
            continue
        with open(path, encoding="utf-8") as f:
            count = f.read().count(s.original)
        if count != 1:
            errors.append(f"{args.list}:{s.lineno}: {s.id}: the original text occurs {count} times in {s.path}")
    for e in errors:
        print(e)
    if errors:
        return 2

    env = dict(os.environ)
    # A temporary folder of its own: the scene tests name their folders after
    # the test, and another checkout's test run must not share them.
    env["TMPDIR"] = os.path.join(args.work, "tmp")
    os.makedirs(env["TMPDIR"], exist_ok=True)
    env.setdefault("SDL_VIDEODRIVER", "offscreen")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    configure = ["cmake", "-S", src, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"]
    make = ["cmake", "--build", build, "-j", str(args.jobs)]
    if run(configure, os.path.join(logs, "configure.log"), env=env) != 0 or \
            run(make, os.path.join(logs, "build.log"), env=env) != 0:
        print(f"the unchanged copy does not build; see {logs}")
        return 2
    regex = "|".join(sorted({f"({s.tests})" for s in slips}))
    baseline = os.path.join(logs, "baseline.log")
    if run(["ctest", "--test-dir", build, "-j", str(args.jobs), "-R", regex, "--timeout", "600"],
           baseline, timeout=args.timeout * 4, env=env) != 0:
        print(f"the unchanged copy fails its tests: {', '.join(failed_tests(baseline)) or baseline}")
        return 2

    results = []
    for s in slips:
        path = os.path.join(src, s.path)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        started = time.time()
        try:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text.replace(s.original, s.replacement, 1))
            log = os.path.join(logs, s.id + ".log")
            if run(make, log, env=env) != 0:
                verdict, detail = "BUILD FAILED", f"see {log}"
            else:
                rc = run(["ctest", "--test-dir", build, "-j", str(args.jobs), "-R", s.tests, "--timeout", "600",
                          "--output-on-failure"],
                         log, timeout=args.timeout, env=env)
                if rc == 0:
                    verdict, detail = "SURVIVED", f"tests {s.tests} all pass"
                elif rc == "timeout":
                    verdict, detail = "caught", "the tests hung (timed out)"
                else:
                    verdict, detail = "caught", ", ".join(failed_tests(log)) or f"ctest exit {rc}"
        finally:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            # An unchanged file again, but newer: the next build compiles it once more.
        results.append((s, verdict, detail, time.time() - started))
        print(f"{verdict:12} {s.id:32} {detail}", flush=True)

    run(make, os.path.join(logs, "restore.log"), env=env)
    caught = sum(1 for _, v, _, _ in results if v == "caught")
    survived = [s.id for s, v, _, _ in results if v == "SURVIVED"]
    broken = [s.id for s, v, _, _ in results if v == "BUILD FAILED"]
    print()
    print(f"{caught} of {len(results)} slips caught")
    if survived:
        print("survived: " + ", ".join(survived))
    if broken:
        print("did not build (fix the slip): " + ", ".join(broken))
    return 1 if survived or broken else 0


if __name__ == "__main__":
    sys.exit(main())
