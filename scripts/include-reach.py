#!/usr/bin/env python3
"""How far a header reaches, and whether each source file compiles on its own.

The unity build hides both: a batch rebuilds as a whole, and a file that forgets an include borrows
it from a neighbour in its batch. This script looks at the files one by one, with the flags of a
build configured with -DTSF_UNITY=OFF (configuring is enough, nothing has to be built):

  cmake --preset asan -B build/nounity -DTSF_UNITY=OFF
  scripts/include-reach.py reach app/bot/registries/tavern_marks.hpp ...   # files that include it
  scripts/include-reach.py check [--including HEADER] [FILE ...]       # g++ -fsyntax-only each

`reach` lists, per header, the source files whose include closure (g++ -MM) holds it, i.e. the
files a change to the header rebuilds. `check` compiles each file alone (-fsyntax-only); with
--including, the files whose closure holds that header.
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def load_commands(build_dir):
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    by_file = {}
    for entry in entries:
        path = os.path.relpath(entry["file"], ROOT)
        if path.startswith("build") or not path.endswith(".cpp"):
            continue
        by_file.setdefault(path, entry)
    return by_file


def flags_of(entry, mode):
    args = shlex.split(entry["command"])
    out, skip = [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD") or arg.startswith("-fdiagnostics-color"):
            continue
        out.append(arg)
    return out + (["-MM", "-MG"] if mode == "deps" else ["-fsyntax-only"])


def run(entry, mode):
    result = subprocess.run(flags_of(entry, mode), cwd=entry["directory"], capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


def headers_of(entry):
    code, out, err = run(entry, "deps")
    if code != 0:
        raise RuntimeError(err)
    names = out.replace("\\\n", " ").split(":", 1)[1].split()
    found = set()
    for name in names:
        full = os.path.normpath(os.path.join(entry["directory"], name))
        rel = os.path.relpath(full, ROOT)
        if not rel.startswith(".."):
            found.add(rel)
    return found


def closures(commands, jobs):
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = {pool.submit(headers_of, entry): path for path, entry in commands.items()}
        return {futures[f]: f.result() for f in concurrent.futures.as_completed(futures)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build/nounity"))
    parser.add_argument("--jobs", type=int, default=2)
    sub = parser.add_subparsers(dest="what", required=True)
    reach = sub.add_parser("reach")
    reach.add_argument("headers", nargs="+")
    reach.add_argument("--list", action="store_true", help="print the files, not only their number")
    check = sub.add_parser("check")
    check.add_argument("--including")
    check.add_argument("files", nargs="*")
    args = parser.parse_args()

    commands = load_commands(args.build_dir)
    if args.what == "reach":
        closure = closures(commands, args.jobs)
        for header in args.headers:
            files = sorted(path for path, heads in closure.items() if header in heads)
            print(f"{header}: {len(files)} of {len(closure)} source files")
            if args.list:
                for path in files:
                    print(f"  {path}")
        return 0

    files = args.files or sorted(commands)
    if args.including:
        closure = closures({path: commands[path] for path in files}, args.jobs)
        files = sorted(path for path, heads in closure.items() if args.including in heads)
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for path, (code, _, err) in zip(files, pool.map(lambda p: run(commands[p], "syntax"), files)):
            if code != 0:
                failed += 1
                print(f"FAIL {path}\n{err}", file=sys.stderr)
    print(f"{len(files) - failed} of {len(files)} files compile on their own")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
