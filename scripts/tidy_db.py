#!/usr/bin/env python3
"""Writes a clang-tidy compilation database for one source file an entry.

The build compiles its sources in unity batches, so its own database names the batch files. Each
batch's sources get the batch's command, with the options only g++ knows taken out and the
language level spelled as clang 16 spells it.
  scripts/tidy_db.py <build dir> <output dir>
"""
import json
import os
import re
import sys

GCC_ONLY = ["-fsanitize=address,undefined", "--param=asan-globals=0", "-Wno-subobject-linkage",
            "-Wmismatched-tags", "-Wshadow=local", "-Wno-maybe-uninitialized", "-Werror"]


def clang_command(command: str) -> str:
    for option in GCC_ONLY:
        command = command.replace(" " + option, "")
    return command.replace("-std=c++23", "-std=c++2b")


def main() -> int:
    build, out = sys.argv[1], sys.argv[2]
    entries = []
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as handle:
        for entry in json.load(handle):
            source = entry["file"]
            if "/Unity/unity_" in source:
                with open(source, encoding="utf-8") as batch:
                    members = re.findall(r'#include "([^"]+)"', batch.read())
            else:
                members = [source]
            for member in members:
                entries.append({"directory": entry["directory"], "file": member,
                                "command": clang_command(entry["command"].replace(source, member))})
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "compile_commands.json"), "w", encoding="utf-8") as handle:
        json.dump(entries, handle)
    return 0


if __name__ == "__main__":
    sys.exit(main())
