#!/usr/bin/env python3
"""Measures how many planted faults the tools' tests catch.

    scripts/mutate.py [--seed N] [--faults N] [--program P] [--work DIR] [--quick] [--list]

Each fault is one line of the tools' sources changed in one way. The
sources are those of wol-wake, wol-listen and wol-relay and the parts they
share (tools/common), as the tree holds them: every tools/<program>/*.cpp
and tools/common/*.cpp but the Windows side (*_win32.cpp), so that a new
file is drawn as soon as it exists. --program (wol-wake, wol-listen,
wol-relay or common) draws from one of them only; by default one sample is
drawn over all of them. The line is drawn at random, every line of code
equally likely (blank lines, comments, preprocessor lines and lone braces
aside), then one change among those that apply to it: a comparison, a
logical or arithmetic operator, a constant one more or one less, true and
false swapped, a negation dropped or a condition negated, a string emptied,
a statement deleted, an empty value returned. A line to which none applies,
and a change that does not compile, are drawn again; a fault drawn twice
counts once. The seed makes the draw the same on every run. --list prints
the draw without building anything (a change that does not compile is
replaced by the next one when measuring).

Each run copies the working tree as it is (the tracked files with their
uncommitted changes, and the new files git does not ignore) into DIR/src
(default DIR: build/mutation), replacing any earlier copy: a file whose
content changed is written again, one gone is deleted, so that the build in
DIR/build, configured on that copy, rebuilds exactly what changed. Every
fault is built there without warnings as errors. A fault whose objects are
byte for byte those of the unchanged source is equivalent (the compiler
made the same code of it): it is counted apart and not tested.

A program's fault is tested by that program's tests, as ctest runs them:
its unit tests (wol_<program>_core_test) and its loopback test
(wol_<program>_test), inside a network namespace of the script's own (so
that a fault that would send elsewhere sends nowhere), then, if none of
those caught it, its network-namespace tests (which make namespaces of
their own: listen_netns_test for wol-listen, relay_netns_test for
wol-relay, the others for wol-wake). A fault in tools/common is tested by
tools_common_test and by the tests of every program that links the file,
and is caught if any of them catches it. A test that exits with 77 skipped
and caught nothing; one that outlasts its bound (its ctest TIMEOUT, else
three minutes) counts as caught. The tests run once without a fault first.
It needs root. It prints each fault and the first test that caught it, and
at the end, for each program and in all, the faults drawn, those that did
not compile, the equivalent ones, those caught and those that survived,
the score, and the survivors.
"""
import argparse
import glob
import hashlib
import json
import math
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = ("wol-wake", "wol-listen", "wol-relay")
GROUPS = PROGRAMS + ("common",)
COMMON_TEST = "tools_common_test"
BUILD_WAIT = 900  # seconds: a bound for a build on a loaded machine
TEST_WAIT = 180  # seconds: a test's bound where ctest gives it none
SKIPPED = 77  # a test that could not run here: it caught nothing


def short(program):
    """wol-wake -> wake: the part of a program's name in its tests' names."""
    return program[len("wol-"):]


def unit_test(program):
    return f"wol_{short(program)}_core_test"


def loopback_test(program):
    return f"wol_{short(program)}_test"


def netns_owner(test):
    """The program whose namespace test TEST is: its own name for the
    tests named after wol-listen and wol-relay, wol-wake for the others."""
    name = test[:-len("_netns_test")]
    return f"wol-{name}" if f"wol-{name}" in PROGRAMS else "wol-wake"


def tree_files(exclude):
    """The working tree's files as they are now: tracked (with their
    changes, but those deleted) and new ones that git does not ignore,
    relative to TOP, but those under the folder EXCLUDE."""
    listed = subprocess.run(["git", "-C", TOP, "ls-files", "-z", "-c", "-o", "--exclude-standard"],
                            check=True, stdout=subprocess.PIPE).stdout.decode()
    prefix = os.path.relpath(exclude, TOP) + os.sep
    return sorted({f for f in listed.split("\0")
                   if f and not f.endswith("/") and not f.startswith(prefix)
                   and os.path.isfile(os.path.join(TOP, f))})


def sources(files, groups):
    """Each group's sources among FILES: tools/<group>/*.cpp, POSIX side."""
    return {group: [f for f in files
                    if os.path.dirname(f) == f"tools/{group}" and f.endswith(".cpp")
                    and not f.endswith("_win32.cpp")]
            for group in groups}


def group_of(path):
    return path.split("/")[1]


def fresh_copy(files, source):
    """Makes SOURCE a copy of FILES of the tree: a file whose content is
    already there is left as it is (the build keeps its objects), any other
    is written again (newer than every object), one no longer in the tree
    is deleted. Returns how many were written."""
    wanted = set(files)
    written = 0
    if os.path.isdir(source):
        for root, dirs, names in os.walk(source, topdown=False):
            for name in names:
                path = os.path.join(root, name)
                if os.path.relpath(path, source) not in wanted:
                    os.remove(path)
            for name in dirs:
                path = os.path.join(root, name)
                if os.path.islink(path):
                    os.remove(path)
                elif not os.listdir(path):
                    os.rmdir(path)
    for name in files:
        origin, copy = os.path.join(TOP, name), os.path.join(source, name)
        with open(origin, "rb") as f:
            content = f.read()
        if os.path.isfile(copy) and not os.path.islink(copy):
            with open(copy, "rb") as f:
                if f.read() == content:
                    shutil.copymode(origin, copy)
                    continue
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        if os.path.lexists(copy):
            os.remove(copy)
        with open(copy, "wb") as f:
            f.write(content)
        shutil.copymode(origin, copy)
        written += 1
    return written


def code_lines(path):
    """The (number, text) of every line of code of a source."""
    lines = []
    comment = False
    with open(path, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            bare = text.strip()
            if comment:
                comment = "*/" not in bare
                continue
            if bare.startswith("/*"):
                comment = "*/" not in bare
                continue
            if (not bare or bare.startswith("//") or bare.startswith("#")
                    or re.fullmatch(r"[{}();,\s]*(//.*)?", bare)
                    or re.fullmatch(r"(namespace\b.*|\} // namespace.*|(public|private|protected):)",
                                    bare)):
                continue
            lines.append((number, text))
    return lines


def changes(text):
    """Every way of changing the line once: (description, new line)."""
    code, _, comment = text.partition(" //")
    code = code.rstrip("\n")
    out = []

    def each(pattern, replace, what):
        for match in re.finditer(pattern, code):
            new = code[:match.start()] + replace(match) + code[match.end():]
            if new != code:
                out.append((what, new + (" //" + comment if comment else "\n")))

    swaps = {" == ": " != ", " != ": " == ", " <= ": " < ", " >= ": " > ", " < ": " <= ",
             " > ": " >= ", " && ": " || ", " || ": " && ", " + ": " - ", " - ": " + ",
             " * ": " / ", " += ": " -= ", " -= ": " += "}
    each(r" (==|!=|<=|>=|<|>|&&|\|\||\+|-|\*|\+=|-=) ", lambda m: swaps[m.group(0)],
         "operator swapped")
    each(r"\+\+|--", lambda m: "--" if m.group(0) == "++" else "++", "increment swapped")
    each(r"(?<![\w.])(\d+)(?![\w.])", lambda m: str(int(m.group(1)) + 1), "constant + 1")
    each(r"(?<![\w.])([1-9]\d*)(?![\w.])", lambda m: str(int(m.group(1)) - 1), "constant - 1")
    each(r"(?<![\w.])(0x[0-9A-Fa-f]+)U?(?![\w.])",
         lambda m: hex(int(m.group(1), 16) ^ 1), "constant's low bit flipped")
    each(r"\btrue\b|\bfalse\b", lambda m: "false" if m.group(0) == "true" else "true",
         "true and false swapped")
    each(r"!(?!=)", lambda m: "", "negation dropped")
    each(r"(?<=\bif \()(.*)(?=\) \{$)", lambda m: "!(" + m.group(1) + ")", "condition negated")
    each(r'"(?:[^"\\]|\\.)+"', lambda m: '""', "string emptied")
    bare = code.strip()
    if bare.endswith(";") and not bare.startswith(("return", "}", "case", "default")) \
            and "(" in bare:
        out.append(("statement deleted", "\n"))
    if bare in ("break;", "continue;"):
        out.append(("statement deleted", "\n"))
    each(r"(?<=\breturn )(.+)(?=;$)", lambda m: "{}" if m.group(1) != "{}" else m.group(1),
         "nothing returned")
    return out


def draws(population, seed, no_change):
    """The faults in the order they are drawn, endlessly: (path, number,
    line, change, new line). Counts in NO_CHANGE, by group, the lines drawn
    again because no change applies to them."""
    draw = random.Random(seed)
    drawn = set()
    while True:
        path, number, text = draw.choice(population)
        possible = changes(text)
        if not possible:
            no_change[group_of(path)] += 1
            continue
        what, new = draw.choice(possible)
        if (path, number, new) in drawn:
            continue  # the same fault twice counts once
        drawn.add((path, number, new))
        yield path, number, text, what, new


def describe(path, number, what, before, after):
    return f"{path}:{number} {what}: {before.strip()!r} -> {after.strip()!r}"


def run(command, cwd=TOP, env=None, wait=TEST_WAIT, started=None):
    """Runs COMMAND in a process group of its own, bounded by WAIT seconds:
    (status, output); the status is None where it outlasted its bound, and
    then the whole group is ended (SIGTERM, so that a test's own cleanup
    runs; SIGKILL where that takes a minute). STARTED, where given, is
    called with the process id."""
    with tempfile.TemporaryFile() as output:
        process = subprocess.Popen(command, cwd=cwd, env=env, stdout=output,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        if started:
            started(process.pid)
        status = None
        try:
            status = process.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            pass
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        output.seek(0)
        text = output.read().decode(errors="replace")
    return status, text if status is not None else f"timed out after {wait} s\n{text}"


def ctest_tests(build):
    """The build's tests as ctest runs them: name -> (command, directory,
    environment, bound in seconds)."""
    listed = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                            stdout=subprocess.PIPE).stdout
    tests = {}
    for test in json.loads(listed)["tests"]:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        environment = dict(item.split("=", 1) for item in properties.get("ENVIRONMENT", []))
        if "command" not in test:
            continue  # a program that is not built
        tests[test["name"]] = (test["command"], properties.get("WORKING_DIRECTORY", build),
                               environment, properties.get("TIMEOUT", TEST_WAIT))
    return tests


def objects(build, path):
    """The object files that the build compiles the source PATH into."""
    folder, name = os.path.split(path)
    return sorted(glob.glob(os.path.join(build, folder, "CMakeFiles", "*.dir", name + ".o")))


def digest(file):
    with open(file, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def symbols(file, strong_only):
    """The global symbols that FILE defines (those an archive member is
    linked for, with STRONG_ONLY: no weak or inline ones)."""
    listed = subprocess.run(["nm", "-g", "--defined-only", file], check=True,
                            stdout=subprocess.PIPE).stdout.decode()
    kinds = "TDBRG" if strong_only else "TDBRGWVuiS"
    return {fields[2] for fields in (line.split() for line in listed.splitlines())
            if len(fields) == 3 and fields[1] in kinds}


def linked_by(build, common_sources, programs):
    """For each shared source, the programs it is linked into (from the
    static library, a program takes only the objects it uses), as the
    build's programs show it: PROGRAMS maps a program to its file."""
    defined = {name: symbols(path, strong_only=False) for name, path in programs.items()}
    linked = {}
    for source in common_sources:
        own = set()
        for file in objects(build, source):
            own |= symbols(file, strong_only=True)
        linked[source] = [name for name in PROGRAMS
                          if name in defined and own & defined[name]]
    return linked


def tests_for(group, linked, netns):
    """The tests of a fault in GROUP, in the order they run: the quick ones
    (unit and loopback tests, each program's), then the namespace tests.
    LINKED: the programs a shared fault is linked into."""
    programs = [group] if group in PROGRAMS else linked
    quick = ([COMMON_TEST] if group == "common" else []) + [unit_test(p) for p in programs] \
        + [loopback_test(p) for p in programs]
    return quick, [t for t in netns if netns_owner(t) in programs]


def interval(caught, tested):
    """The score's 95% interval (Wilson's), in percent."""
    if not tested:
        return 0, 100
    z = 1.96
    p = caught / tested
    centre = (p + z * z / (2 * tested)) / (1 + z * z / tested)
    half = z * math.sqrt(p * (1 - p) / tested + z * z / (4 * tested * tested)) \
        / (1 + z * z / tested)
    return round(100 * max(0, centre - half)), round(100 * min(1, centre + half))


def summary(results, not_compiling, groups):
    """The table of what the faults of each group, and all, came to."""
    lines = [f"{'':11}{'drawn':>6}{'not compiling':>15}{'equivalent':>12}{'caught':>8}"
             f"{'survived':>10}  score (caught of those not equivalent)"]
    for name in list(groups) + ["all"]:
        mine = [r for r in results if name in ("all", r["group"])]
        failed = sum(n for g, n in not_compiling.items() if name in ("all", g))
        equivalent = sum(1 for r in mine if r["equivalent"])
        caught = sum(1 for r in mine if r["caught"])
        survived = len(mine) - equivalent - caught
        tested = caught + survived
        if tested:
            low, high = interval(caught, tested)
            score = f"{caught}/{tested} = {round(100 * caught / tested)}% (95%: {low}-{high}%)"
        else:
            score = "-"
        lines.append(f"{name:11}{len(mine):6}{failed:15}{equivalent:12}{caught:8}{survived:10}"
                     f"  {score}")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=20261223)
    parser.add_argument("--faults", type=int, default=80)
    parser.add_argument("--program", choices=GROUPS,
                        help="draw from this program's sources only (default: all of them)")
    parser.add_argument("--work", default=os.path.join(TOP, "build", "mutation"))
    parser.add_argument("--quick", action="store_true", help="no namespace tests")
    parser.add_argument("--list", action="store_true",
                        help="print the draw and stop (no build, no root)")
    options = parser.parse_args()
    work = os.path.abspath(options.work)
    groups = [options.program] if options.program else list(GROUPS)
    files = tree_files(work)
    drawn_from = sources(files, groups)
    root = TOP if options.list else os.path.join(work, "src")
    if not options.list:
        if os.geteuid() != 0:
            sys.exit("mutate.py: needs root (network namespaces)")
        written = fresh_copy(files, root)
        print(f"the tree as it is now, {len(files)} files, copied to {root} "
              f"({written} of them new or changed since the last copy)", flush=True)
    population = [(path, number, text) for group in groups for path in drawn_from[group]
                  for number, text in code_lines(os.path.join(root, path))]
    count = {g: sum(1 for p, _, _ in population if group_of(p) == g) for g in groups}
    print(f"seed {options.seed}: {len(population)} lines of code in "
          f"{sum(len(s) for s in drawn_from.values())} sources ("
          + ", ".join(f"{g} {count[g]} in {len(drawn_from[g])}" for g in groups) + ")",
          flush=True)
    no_change = {g: 0 for g in groups}
    faults = draws(population, options.seed, no_change)
    if options.list:
        listed = [next(faults) for _ in range(options.faults)]
        for n, (path, number, text, what, new) in enumerate(listed, 1):
            print(f"{n:3} {describe(path, number, what, text, new)}")
        print("drawn: " + ", ".join(
            f"{g} {sum(1 for f in listed if group_of(f[0]) == g)}" for g in groups)
              + "; lines drawn again (no change applies): " + str(sum(no_change.values()))
              + "; a fault that does not compile is replaced by the next draw")
        return
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("mutate.py: ended (SIGTERM)"))

    source = root
    build = os.path.join(work, "build")
    cache = os.path.join(build, "CMakeCache.txt")
    if os.path.isfile(cache):
        with open(cache, encoding="utf-8") as f:
            if f"CMAKE_HOME_DIRECTORY:INTERNAL={source}\n" not in f.read():
                shutil.rmtree(build)  # configured on another copy
    subprocess.run(["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_C_COMPILER=gcc", "-DCMAKE_CXX_COMPILER=g++",
                    "-DTARNWICK_WOL_WERROR=OFF"], check=True, stdout=subprocess.DEVNULL)
    # The programs, their unit tests, and what the namespace tests run
    # besides (library_send).
    build_targets = ["cmake", "--build", build, "-j2", "--target"] + list(PROGRAMS) \
        + [COMMON_TEST] + [unit_test(p) for p in PROGRAMS] + ["library_send"]
    status, output = run(build_targets, wait=BUILD_WAIT)
    if status != 0:
        sys.exit(f"mutate.py: the build fails without a fault:\n{output}")
    tests = ctest_tests(build)  # once built: ctest names only the programs it finds
    netns = sorted(t for t in tests if t.endswith("_netns_test"))
    for name in (loopback_test(p) for p in PROGRAMS):
        if name not in tests:
            sys.exit(f"mutate.py: the build has no {name} (Python 3?)")
    program_files = {p: tests[loopback_test(p)][0][-1] for p in PROGRAMS}
    linked = linked_by(build, drawn_from.get("common", []), program_files)
    baseline = {path: [digest(o) for o in objects(build, path)]
                for group in groups for path in drawn_from[group]}
    for path, found in baseline.items():
        if not found:
            sys.exit(f"mutate.py: {path} is not built (no object file in {build})")

    namespace = f"tarnwick-wol-mutation-{os.getpid()}"
    subprocess.run(["ip", "netns", "add", namespace], check=True)
    inside = ["ip", "netns", "exec", namespace]
    results = []
    not_compiling = {g: 0 for g in groups}

    def run_test(name):
        command, directory, environment, wait = tests[name]
        process = []
        status, output = run(inside + command, cwd=directory,
                             env=dict(os.environ, **environment), wait=float(wait),
                             started=process.append)
        if status is None and name in netns:
            # The namespaces it made (named after its process), where its
            # cleanup did not run.
            child = re.compile(rf"tarnwick-wol-.*-{process[0]}$")
            for line in subprocess.run(["ip", "netns", "list"], stdout=subprocess.PIPE,
                                       check=False).stdout.decode().splitlines():
                if line.split() and child.match(line.split()[0]):
                    subprocess.run(["ip", "netns", "del", line.split()[0]], check=False)
        return status, output

    started = time.monotonic()
    try:
        subprocess.run(["ip", "-n", namespace, "link", "set", "lo", "up"], check=True)
        needed = []
        for group in groups:
            quick, slow = tests_for(group, list(PROGRAMS), netns)
            needed += [t for t in quick + ([] if options.quick else slow) if t not in needed]
        for name in needed:
            status, output = run_test(name)
            if status == SKIPPED:
                print(f"    {name} skipped: {output.strip().splitlines()[-1:]}", flush=True)
            elif status != 0:
                sys.exit(f"mutate.py: {name} fails without a fault:\n{output}")
        print(f"without a fault: {', '.join(needed)} pass "
              f"({time.monotonic() - started:.0f} s)", flush=True)
        by_programs = {}
        for path, programs in linked.items():
            by_programs.setdefault(", ".join(programs) or "no program", []).append(
                os.path.basename(path))
        for programs, names in by_programs.items():
            print(f"shared sources linked into {programs}: {' '.join(names)}", flush=True)
        started = time.monotonic()
        while len(results) < options.faults:
            path, number, text, what, new = next(faults)
            group = group_of(path)
            file = os.path.join(source, path)
            with open(file, "rb") as f:
                original = f.read()
            with open(file, encoding="utf-8", newline="") as f:
                mutated = f.readlines()
            mutated[number - 1] = new
            fault_started = time.monotonic()
            with open(file, "w", encoding="utf-8", newline="") as f:
                f.writelines(mutated)
            try:
                status, _ = run(build_targets, wait=BUILD_WAIT)
                if status != 0:
                    not_compiling[group] += 1
                    print(f"    does not compile, drawn again: "
                          f"{describe(path, number, what, text, new)}", flush=True)
                    continue
                equivalent = [digest(o) for o in objects(build, path)] == baseline[path]
                caught = None
                quick, slow = tests_for(group, linked.get(path, []), netns)
                for name in ([] if equivalent else quick + ([] if options.quick else slow)):
                    status, output = run_test(name)
                    if status == SKIPPED:
                        print(f"    {name} skipped: {output.strip().splitlines()[-1:]}",
                              flush=True)
                    elif status != 0:
                        caught = name
                        break
                fault = dict(group=group, file=path, line=number, change=what,
                             before=text.strip(), after=new.strip(), equivalent=equivalent,
                             caught=caught, seconds=round(time.monotonic() - fault_started))
                results.append(fault)
                outcome = ("equivalent (the same object code)" if equivalent
                           else caught or "SURVIVED")
                print(f"{len(results):3} {describe(path, number, what, text, new)}: {outcome} "
                      f"({fault['seconds']} s)", flush=True)
            finally:
                with open(file, "wb") as f:
                    f.write(original)
    finally:
        subprocess.run(["ip", "netns", "del", namespace], check=False)
        subprocess.run(build_targets, check=False, stdout=subprocess.DEVNULL)
    seconds = time.monotonic() - started
    print(f"\nseed {options.seed}: {len(results)} faults in {seconds / 60:.1f} min "
          f"({seconds / max(1, len(results)):.0f} s a fault, builds that fail included); "
          f"lines drawn again because no change applies: {sum(no_change.values())}")
    print(summary(results, not_compiling, groups))
    print("(not compiling: drawn again, not among those drawn)")
    for r in results:
        if not r["caught"] and not r["equivalent"]:
            print("survived: " + describe(r["file"], r["line"], r["change"], r["before"],
                                          r["after"]))
    name = f"mutation-{options.seed}" + (f"-{options.program}" if options.program else "")
    with open(os.path.join(work, name + ".json"), "w", encoding="utf-8") as f:
        json.dump(dict(seed=options.seed, program=options.program or "all", results=results,
                       not_compiling=not_compiling, no_change_applies=no_change), f, indent=1)


if __name__ == "__main__":
    main()
