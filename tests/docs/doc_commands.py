#!/usr/bin/env python3
"""Runs the command blocks that the docs mark, and checks what they print
against what the docs quote.

  doc_commands.py ROOT DOC.md...

A fenced block right after a line `<!-- doc-test -->` (or `<!-- doc-test:
OPTIONS -->`, options separated by `;`) belongs to the test:

  a `sh` block       its lines run with bash -e, under a timeout, in a
                     scratch folder of the doc's own: `build` links to the
                     repository's build, `examples` and `docs` are copies,
                     `out` is empty, HOME is a folder of its own and LV2_PATH
                     is unset. The blocks of one doc run in order there.
    in-root            run in the repository itself instead (a script that
                       works on its own tree)
    given NAME.wav     first a made-up WAV by that name (stereo, 44.1 kHz,
                       32-bit float, 2.27 s)
    fresh PATH ...     first remove these files of the scratch folder: the
                       block writes them anew
    same PATH ...      afterwards each file holds the repository's bytes
    expect "TEXT"      what the block printed contains TEXT: a figure the
                       prose quotes
    then "COMMAND"     afterwards COMMAND succeeds (bash, same folder;
                       DOC_TEST_ROOT names the repository)
  a plain block      with `output`: each of its lines is a line of what the
                     block before printed (standard output and error);
    varies LABEL ...   of lines starting with LABEL only the label is
                       checked (a speed, say)
"""
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

MARK = re.compile(r"^<!-- doc-test(?::\s*(.*?))?\s*-->\s*$")
TIMEOUT = 300


def blocks(path):
    """The marked blocks of a doc: (line number, options, info string, lines)."""
    lines = open(path, encoding="utf-8").read().split("\n")
    found = []
    i = 0
    while i < len(lines):
        m = MARK.match(lines[i])
        if not m:
            i += 1
            continue
        if i + 1 >= len(lines) or not lines[i + 1].startswith("```"):
            raise SystemExit(f"{path}:{i + 1}: doc-test mark without a fenced block right after it")
        info = lines[i + 1][3:].strip()
        end = i + 2
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        found.append((i + 1, options(m.group(1) or "", path, i + 1), info, lines[i + 2:end]))
        i = end + 1
    return found


def options(text, path, line):
    """`name args...; name args...` as {name: [args]}."""
    result = {}
    for part in filter(None, (p.strip() for p in text.split(";"))):
        words = shlex.split(part)
        if words[0] not in ("in-root", "given", "fresh", "same", "expect", "then", "output", "varies"):
            raise SystemExit(f"{path}:{line}: unknown doc-test option {words[0]!r}")
        result.setdefault(words[0], []).extend(words[1:])
    return result


def scratch_for(root):
    scratch = tempfile.mkdtemp(prefix="doc-test.")
    os.symlink(os.path.join(root, "build"), os.path.join(scratch, "build"))
    for folder in ("examples", "docs"):
        shutil.copytree(os.path.join(root, folder), os.path.join(scratch, folder))
    for folder in ("out", "home"):
        os.mkdir(os.path.join(scratch, folder))
    return scratch


def run(command, cwd, env):
    """Runs COMMAND in a process group of its own, all of which is killed
    when it outlasts the timeout."""
    child = subprocess.Popen(["bash", "-e", "-o", "pipefail", "-c", command], cwd=cwd, env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, start_new_session=True)
    try:
        out, _ = child.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        os.killpg(child.pid, signal.SIGKILL)
        child.communicate()
        return 124, f"(no end after {TIMEOUT} s)"
    return child.returncode, out.decode("utf-8", "replace")


def check_doc(root, doc):
    failures = []
    scratch = scratch_for(root)
    env = {k: v for k, v in os.environ.items() if k != "LV2_PATH"}
    env["HOME"] = os.path.join(scratch, "home")
    env["DOC_TEST_ROOT"] = root
    printed = None
    name = os.path.relpath(doc, root)
    try:
        for line, opts, info, body in blocks(doc):
            where = f"{name}:{line}"
            if "output" in opts:
                if printed is None:
                    failures.append(f"{where}: an output block with no run before it")
                    continue
                got = [l.rstrip() for l in printed.split("\n")]
                varies = tuple(opts.get("varies", []))
                for want in body:
                    label = want.split()[0] if want.split() else ""
                    if label in varies:
                        ok = any(g.split()[:1] == [label] for g in got)
                    else:
                        ok = want.rstrip() in got
                    if not ok:
                        failures.append(f"{where}: the run did not print {want!r}")
                continue
            if info != "sh":
                failures.append(f"{where}: a marked block that is neither sh nor output")
                continue
            cwd = root if "in-root" in opts else scratch
            for wav in opts.get("given", []):
                subprocess.run([sys.executable, os.path.join(root, "tests/lv2/wav_tool.py"), "make",
                                os.path.join(cwd, wav), "2", "44100", "100001", "3"],
                               check=True, timeout=60, stdout=subprocess.DEVNULL)
            for path in opts.get("fresh", []):
                if os.path.lexists(os.path.join(cwd, path)):
                    os.remove(os.path.join(cwd, path))
            status, printed = run("\n".join(body), cwd, env)
            print(f"{where}: exit {status}: {' / '.join(l.strip() for l in body if l.strip())[:120]}")
            if status != 0:
                failures.append(f"{where}: exit {status}:\n{printed[-3000:]}")
                continue
            for text in opts.get("expect", []):
                if text not in printed:
                    failures.append(f"{where}: the run did not print {text!r}")
            for path in opts.get("same", []):
                with open(os.path.join(cwd, path), "rb") as a, open(os.path.join(root, path), "rb") as b:
                    if a.read() != b.read():
                        failures.append(f"{where}: {path} as written differs from the repository's")
            for command in opts.get("then", []):
                status, text = run(command, cwd, env)
                if status != 0:
                    failures.append(f"{where}: afterwards `{command}` failed, exit {status}:\n{text[-2000:]}")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return failures


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    root = os.path.abspath(argv[1])
    failures = []
    for doc in argv[2:]:
        failures += check_doc(root, os.path.join(root, doc))
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        raise SystemExit(f"doc_commands: {len(failures)} failure(s)")
    print(f"doc_commands: the marked commands of {', '.join(argv[2:])} ran as their docs say")


if __name__ == "__main__":
    main(sys.argv)
