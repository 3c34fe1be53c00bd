#!/usr/bin/env python3
"""Runs every benchmark of tarnwick-wol and writes bench/results/:

  micro.json      Google Benchmark: wol_packet and wol_send against baselines
  summary.json    the medians, their spread, the ratios and the goals
  peers.csv       packets per second, 10,000 to 127.0.0.1, for each contender
                  (wol-wake and wakeonlan each reading the same file of 10,000;
                  summary.json's "tool" gives their per-target cost and ratio)
  peers.png       the chart of peers.csv (gnuplot)
  relay.json      wol-relay against the naive forwarder (bench/naive_forwarder.py)
                  and the batch floor (bench/batch_forwarder.c), with -i and
                  with -I, in interleaved rounds of relay_bench: added delay
                  and forwards per second; then wol-relay with 100,000 MACs
                  allowed under a flood from outside --from
  listen.json     wol-listen at rising rates, to a file and to a pipe: shown,
                  sent and dropped
  wake.json       (bench/run.py wake) wol-wake -f against wakeonlan -f alone
  serve.json      wol-serve: wakes answered a second with 32 clients and with
                  one, each wake's median and 99th-percentile time, and its
                  memory with 10,000 machines and 1,000 idle connections

  bench/run.py [relay | listen | wake | serve]   one part alone

Everything is sent to 127.0.0.1 only (from 127.0.0.1, or from 127.0.0.2 for
the relay's allowed sender), to sockets this script or its programs hold.
Expects the `bench` preset built and the npm peers installed (bench/run.sh
does both).
"""
import json
import os
import random
import re
import resource
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, "build", "bench", "bin")
RESULTS = os.path.join(ROOT, "bench", "results")
PEERS = os.path.join(ROOT, "bench", "peers")
PACKETS = 10_000
RUNS = 7
RELAY_ROUNDS = 7       # interleaved rounds of every forwarder
RELAY_FORWARDS = 1000  # single requests timed in each run
RELAY_MILLISECONDS = 300  # of requests kept in flight in each run: wol-relay forwards
                          # faster than its highest --global-rate (100000 a second) lets
                          # it go on doing, so a run stays below that many forwards
RELAY_WINDOW = 64      # requests in flight (the naive forwarder's buffer holds them)
FLOOD_SECONDS = 10
FLOOD_RUNS = 3
LISTEN_RATES = (50_000, 75_000, 100_000, 150_000, 200_000, 0)  # 0: as fast as it can
LISTEN_SECONDS = 5
LISTEN_ROUNDS = 3
SERVE_SECONDS = 5
SERVE_ROUNDS = 3
SERVE_MACHINES = 10_000
SERVE_IDLE = 1_000


def run(command, **kwargs):
    return subprocess.run(command, check=True, timeout=600, **kwargs)


def micro_benchmarks():
    out = os.path.join(RESULTS, "micro.json")
    run([os.path.join(BIN, "wol_bench"), "--benchmark_repetitions=15",
         "--benchmark_enable_random_interleaving=true",
         f"--benchmark_out={out}", "--benchmark_out_format=json"],
        stdout=subprocess.DEVNULL)
    with open(out, encoding="utf-8") as f:
        data = json.load(f)
    times = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "iteration":
            times.setdefault(b["run_name"], []).append(b["real_time"])
    return data["context"], {name: {"median_ns": statistics.median(t),
                                    "min_ns": min(t), "max_ns": max(t), "runs": len(t)}
                             for name, t in times.items()}


def strace_counts(command, **kwargs):
    """How many times `command` made each system call, by strace -c."""
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as log:
        run(["strace", "-f", "-c", "-o", log.name] + command, **kwargs)
        calls = {}
        for line in log.read().splitlines():
            fields = line.split()
            if len(fields) >= 5 and fields[3].isdigit() and fields[-1] != "total":
                calls[fields[-1]] = int(fields[3])
        return calls


def syscalls_per_call(port):
    """System calls of wake_loop for N calls minus those for none, per call."""
    def count(n):
        return strace_counts([os.path.join(BIN, "wake_loop"), str(n), str(port)])
    n = 10_000
    none, many = count(0), count(n)
    per_call = {name: (many.get(name, 0) - none.get(name, 0)) / n
                for name in set(many) | set(none)}
    return {name: value for name, value in sorted(per_call.items()) if value}


def macs_file(count):
    """A file of `count` different MACs, one a line, as both tools read it."""
    with tempfile.NamedTemporaryFile("w", suffix=".macs", delete=False) as macs:
        for i in range(count):
            macs.write(f"00:11:22:{(i >> 16) & 255:02x}:{(i >> 8) & 255:02x}:{i & 255:02x}\n")
    return macs.name


def tool_syscalls_per_target(port):
    """System calls of wol-wake -f for 10,001 targets minus those for 1, per target."""
    def count(n):
        macs = macs_file(n)
        try:
            return strace_counts([os.path.join(BIN, "wol-wake"), "-i", "127.0.0.1", "-p",
                                  str(port), "-f", macs], stdout=subprocess.DEVNULL)
        finally:
            os.unlink(macs)
    n = 10_000
    one, many = count(1), count(n + 1)
    per_target = {name: (many.get(name, 0) - one.get(name, 0)) / n
                  for name in set(many) | set(one)}
    return {name: round(value, 3) for name, value in sorted(per_target.items())
            if round(value, 3)}


def seconds(command, cpu=None):
    """Wall-clock seconds of one run of `command`; with `cpu`, the CPU
    seconds it used (user and system, its children's too) appended there.
    Bounded by timeout(1), not by subprocess's own timeout: that one polls
    with growing sleeps and would round every measurement up."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    subprocess.run(["timeout", "600", *command], stdout=subprocess.DEVNULL, check=True)
    elapsed = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if cpu is not None:
        cpu.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
    return elapsed


def interleaved_seconds(contenders, cpu=None):
    """Times every contender once per round, in a new random order each
    round, after one warm-up round that is not counted: no contender always
    runs first, on a cold machine or after a heavy neighbour. With `cpu`
    (a dict), each contender's CPU seconds in each round as well."""
    times = {name: [] for name in contenders}
    used = {name: [] for name in contenders}
    for round_number in range(RUNS + 1):
        order = list(contenders)
        random.shuffle(order)
        for name in order:
            elapsed = seconds(contenders[name], used[name])
            if round_number > 0:
                times[name].append(elapsed)
            else:
                used[name].clear()
    if cpu is not None:
        cpu.update(used)
    return times


def peers(port):
    macs = macs_file(PACKETS)
    try:
        contenders = {
            "tarnwick-wol (C loop)": [os.path.join(BIN, "wake_loop"), str(PACKETS), str(port)],
            "wol-wake (-f)": [os.path.join(BIN, "wol-wake"), "-i", "127.0.0.1", "-p", str(port),
                              "-f", macs],
            "wakeonlan (Debian, -f)": ["wakeonlan", "-i", "127.0.0.1", "-p", str(port),
                                       "-f", macs],
            "wake_on_lan (npm)": ["node", os.path.join(PEERS, "node_loop.js"), "wake_on_lan",
                                  str(PACKETS), str(port)],
            "wol (npm)": ["node", os.path.join(PEERS, "node_loop.js"), "wol",
                          str(PACKETS), str(port)],
        }
        cpu = {}
        results = summarised(interleaved_seconds(contenders, cpu))
        for name, used in cpu.items():
            results[name]["cpu_s"] = used
            results[name]["median_cpu_s"] = statistics.median(used)
        return results
    finally:
        os.unlink(macs)


def summarised(times):
    """Packets per second from each contender's seconds, and the seconds."""
    return {name: {"median_pps": PACKETS / statistics.median(t),
                   "min_pps": PACKETS / max(t), "max_pps": PACKETS / min(t),
                   "median_s": statistics.median(t), "times": t}
            for name, t in times.items()}


def growth(port):
    """Seconds for N machines, one process each time: start-up plus N calls."""
    counts = (1, 10, 100, 1000, 10_000, 100_000)
    times = interleaved_seconds(
        {n: [os.path.join(BIN, "wake_loop"), str(n), str(port)] for n in counts})
    medians = {n: statistics.median(t) for n, t in times.items()}
    return {n: {"median_s": medians[n], "us_per_machine": medians[n] / n * 1e6}
            for n in counts}


def chart(peer_results):
    csv = os.path.join(RESULTS, "peers.csv")
    with open(csv, "w", encoding="utf-8") as f:
        f.write("contender,median_pps,min_pps,max_pps\n")
        for name, r in peer_results.items():
            f.write(f"\"{name}\",{r['median_pps']:.0f},{r['min_pps']:.0f},{r['max_pps']:.0f}\n")
    script = f"""
set terminal pngcairo size 1150,480 font ",11"
set output "{os.path.join(RESULTS, 'peers.png')}"
set datafile separator ","
set title "Wake-on-LAN packets per second, {PACKETS:,} to 127.0.0.1 (median of {RUNS} interleaved runs, bars: min-max)"
set ylabel "packets per second"
set style fill solid 0.6
set boxwidth 0.6
set grid ytics
set yrange [0:*]
set xtics noenhanced
plot "{csv}" every ::1 using 0:2:xtic(1) with boxes notitle, \\
     "" every ::1 using 0:2:3:4 with yerrorbars lc rgb "black" pt 0 notitle, \\
     "" every ::1 using 0:2:(sprintf("%.0f", $2)) with labels offset 0,1 notitle
"""
    run(["gnuplot"], input=script.encode())


def load():
    """The load average over the last minute, as uptime shows it first."""
    return round(os.getloadavg()[0], 2)


def relay_bench(command):
    out = run([os.path.join(BIN, "relay_bench"), "--forwards", str(RELAY_FORWARDS),
               "--milliseconds", str(RELAY_MILLISECONDS), "--window", str(RELAY_WINDOW)] + command,
              stdout=subprocess.PIPE, text=True).stdout
    return json.loads(out)


def relay_contenders():
    """wol-relay, the naive forwarder and the batch floor, with -i alone and
    with -I lo as well (the naive and the floor bind their sending socket to
    lo), each forwarding to relay_bench's socket on 127.0.0.1."""
    relay = [os.path.join(BIN, "wol-relay"), "-p", "{port}", "-l", "127.0.0.1", "-i", "127.0.0.1",
             "--to-port", "{to_port}", "--allow-any", "--rate", "100000/1",
             "--global-rate", "100000/1"]
    naive = [sys.executable, os.path.join(ROOT, "bench", "naive_forwarder.py"), "{port}",
             "127.0.0.1", "{to_port}"]
    floor = [os.path.join(BIN, "batch_forwarder"), "{port}", "127.0.0.1", "{to_port}"]
    return {
        "-i": {"wol-relay": relay, "naive": naive, "floor": floor},
        "-I": {"wol-relay": relay + ["-I", "lo"], "naive": naive + ["lo"],
               "floor": floor + ["lo"]},
    }


def relay_compare():
    """Every contender once a round, in a new random order each round, after
    one warm-up round that is not counted; medians over the rounds, and the
    ratios of wol-relay to the naive forwarder in each round (the two ran
    under the same load, moments apart)."""
    contenders = [(mode, name, command) for mode, each in relay_contenders().items()
                  for name, command in each.items()]
    runs = {(mode, name): [] for mode, name, _ in contenders}
    for round_number in range(RELAY_ROUNDS + 1):
        random.shuffle(contenders)
        for mode, name, command in contenders:
            before = load()
            result = relay_bench(command)
            result["load_before"] = before
            if round_number > 0:
                runs[(mode, name)].append(result)
    out = {}
    for mode in ("-i", "-I"):
        figures = {}
        for name in ("wol-relay", "naive", "floor"):
            r = runs[(mode, name)]
            figures[name] = {
                "added_delay_us_median": statistics.median(x["added_delay_us"]["median"] for x in r),
                "added_delay_us_worst_median": statistics.median(x["added_delay_us"]["worst"]
                                                                 for x in r),
                "added_delay_us_worst": max(x["added_delay_us"]["worst"] for x in r),
                "through_p99_us_median": statistics.median(x["through_forwarder_us"]["p99"]
                                                           for x in r),
                "loopback_us_median": statistics.median(x["loopback_alone_us"]["median"] for x in r),
                "forwards_per_second_median": statistics.median(x["forwards_per_second"] for x in r),
                "forwards_per_second_min": min(x["forwards_per_second"] for x in r),
                "forwards_per_second_max": max(x["forwards_per_second"] for x in r),
                "cpu_us_per_forward_median": statistics.median(x["forwarder_cpu_us_per_forward"]
                                                               for x in r),
                "cpu_share_median": statistics.median(x["forwarder_cpu_share"] for x in r),
                "bench_cpu_share_median": statistics.median(x["bench_cpu_share"] for x in r),
                "lost": sum(x["lost"] for x in r),
                "runs": r,
            }
        ours, naive = figures["wol-relay"], figures["naive"]
        figures["ratios"] = {
            "delay_vs_naive": ours["added_delay_us_median"] / naive["added_delay_us_median"],
            "rate_vs_naive": ours["forwards_per_second_median"] / naive["forwards_per_second_median"],
            "cpu_per_forward_vs_naive": ours["cpu_us_per_forward_median"]
                                        / naive["cpu_us_per_forward_median"],
            "rate_vs_naive_by_round": sorted(
                a["forwards_per_second"] / b["forwards_per_second"]
                for a, b in zip(runs[(mode, "wol-relay")], runs[(mode, "naive")])),
            "goal_delay_at_most": 1,
            "goal_rate_at_least": 2,
        }
        out[mode] = figures
    return out


def wait_for(predicate, seconds, what):
    """Polls `predicate` every 10 ms until it holds; fails after `seconds`."""
    give_up = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > give_up:
            raise RuntimeError(f"{what} did not happen within {seconds} s")
        time.sleep(0.01)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def read_text(name):
    with open(name, encoding="utf-8", errors="replace") as f:
        return f.read()


def udp_socket_state(port):
    """The kernel's rx_queue (bytes) and drops for the IPv4 socket on `port`."""
    with open("/proc/net/udp", encoding="ascii") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            if int(fields[1].split(":")[1], 16) == port:
                return int(fields[4].split(":")[1], 16), int(fields[12])
    return None


def stop(process):
    """SIGTERM, and the exit status (SIGKILL after 10 s)."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        return process.wait()


def relay_flood(seconds=FLOOD_SECONDS, flood_rate=100_000, allowed_rate=10):
    """wol-relay with an allow-list of 100,000 MACs and --from 127.0.0.2/32,
    flooded from 127.0.0.1 (outside --from) while an allowed sender on
    127.0.0.2 sends `allowed_rate` requests a second, each for another MAC of
    the list. Counts the allowed requests' forwards where they arrive."""
    with tempfile.TemporaryDirectory() as folder:
        allow = os.path.join(folder, "allow")
        macs = [f"0a:00:00:{(i >> 16) & 255:02x}:{(i >> 8) & 255:02x}:{i & 255:02x}"
                for i in range(100_000)]
        with open(allow, "w", encoding="ascii") as f:
            f.writelines(f"{mac} host-{i}\n" for i, mac in enumerate(macs))
        sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sink.bind(("127.0.0.1", 0))
        allowed = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        allowed.bind(("127.0.0.2", 0))
        port = free_port()
        log = os.path.join(folder, "log")
        load_before = load()
        with open(log, "w", encoding="ascii") as log_file:
            relay = subprocess.Popen(
                [os.path.join(BIN, "wol-relay"), "-p", str(port), "-l", "127.0.0.1",
                 "-i", "127.0.0.1", "--to-port", str(sink.getsockname()[1]), "--allow", allow,
                 "--from", "127.0.0.2/32", "--global-rate", "100/1"],
                stderr=log_file)
        try:
            wait_for(lambda: "started:" in read_text(log), 30, "the relay's start")
            cpu_before = process_cpu_seconds(relay.pid)
            flood = subprocess.Popen(
                [os.path.join(BIN, "pace_send"), "--to-port", str(port), "--from", "127.0.0.1",
                 "--rate", str(flood_rate), "--seconds", str(seconds)],
                stdout=subprocess.PIPE, text=True)
            start = time.monotonic()
            sent = []
            for i in range(seconds * allowed_rate):
                time.sleep(max(0.0, start + i / allowed_rate - time.monotonic()))
                mac = macs[(i * 7919) % len(macs)]
                packet = b"\xff" * 6 + bytes.fromhex(mac.replace(":", "")) * 16
                allowed.sendto(packet, ("127.0.0.1", port))
                sent.append(mac)
            flood_result = json.loads(flood.communicate(timeout=seconds + 60)[0])
            forwarded = set()
            sink.settimeout(2)
            try:
                while len(forwarded) < len(sent):
                    data = sink.recv(2048)
                    forwarded.add(data[6:12].hex(":"))
            except socket.timeout:
                pass
            cpu = process_cpu_seconds(relay.pid) - cpu_before
        finally:
            status = stop(relay)
        text = read_text(log)
    lines = text.splitlines()
    summary = next((l for l in reversed(lines) if "summary after" in l), "")
    refused = re.search(r"(\d+) refused", summary)
    dropped = re.search(r"(\d+) more dropped", summary)
    requests = re.search(r"(\d+) requests?", summary)
    return {
        "seconds": seconds,
        "flood_asked_rate": flood_rate,
        "flood": flood_result,
        "allowed_sent": len(sent),
        "allowed_forwarded": len(forwarded & set(sent)),
        "allowed_lost": sorted(set(sent) - forwarded),
        "relay_requests": int(requests.group(1)) if requests else None,
        "relay_refused": int(refused.group(1)) if refused else None,
        "relay_dropped": int(dropped.group(1)) if dropped else 0,
        "relay_cpu_share": cpu / flood_result["seconds"],
        "relay_cpu_us_per_request": cpu / max(1, flood_result["sent"]) * 1e6,
        "log_lines": len(lines),
        "log_bytes": len(text.encode()),
        "log_lines_other_than_forwarded": [l for l in lines if " forwarded " not in l],
        "relay_status": status,
        "load_before": load_before,
        "goal": "every allowed request forwarded",
    }


def process_cpu_seconds(pid):
    """A process's CPU time so far (user and system), from /proc."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def relay():
    """wol-relay against the naive forwarder and the floor, then the flood;
    bench/results/relay.json."""
    result = {"compare": relay_compare()}
    result["flood"] = [relay_flood() for _ in range(FLOOD_RUNS)]
    with open(os.path.join(RESULTS, "relay.json"), "w", encoding="utf-8") as f:
        json.dump(result, f, indent=2)
    return result


def relay_headline(result):
    """What relay.json says against the goals, in short."""
    out = {}
    for mode, figures in result["compare"].items():
        out[mode] = {name: {k: round(v, 2) for k, v in figures[name].items()
                            if k.endswith(("median", "worst"))}
                     for name in ("wol-relay", "naive", "floor")}
        out[mode]["ratios"] = {k: (round(v, 2) if isinstance(v, float) else v)
                               for k, v in figures["ratios"].items()
                               if not isinstance(v, list)}
    out["flood"] = [{k: f[k] for k in ("allowed_sent", "allowed_forwarded", "relay_refused",
                                        "relay_dropped", "log_lines", "load_before")}
                    | {"flood_rate": f["flood"]["rate"]} for f in result["flood"]]
    return out


def count_lines(name):
    count = 0
    with open(name, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            count += chunk.count(b"\n")
    return count


def last_line(name):
    with open(name, "rb") as f:
        f.seek(max(0, os.path.getsize(name) - 4096))
        lines = f.read().splitlines()
    return lines[-1].decode() if lines else ""


def listen_run(rate, output, json_output=False, seconds=LISTEN_SECONDS):
    """wol-listen on a port of its own (IPv4), its standard output to a file
    or to a pipe that a reader here empties, while pace_send sends `rate`
    packets a second (0: as fast as it can) for `seconds`; then, once the
    kernel holds nothing more for it, SIGTERM. What was shown, what it said
    the kernel dropped, and what the kernel says it dropped."""
    port = free_port()
    command = [os.path.join(BIN, "wol-listen"), "-4", "-p", str(port)]
    if json_output:
        command.append("--json")
    with tempfile.TemporaryDirectory() as folder:
        errors = os.path.join(folder, "stderr")
        shown_file = os.path.join(folder, "stdout")
        counted = {"lines": 0, "tail": b""}

        def empty(pipe):
            for chunk in iter(lambda: pipe.read1(1 << 20), b""):
                counted["lines"] += chunk.count(b"\n")
                counted["tail"] = (counted["tail"] + chunk)[-4096:]

        with open(errors, "w", encoding="utf-8") as error_file, \
                open(shown_file, "wb") as out_file:
            listener = subprocess.Popen(command, stderr=error_file,
                                        stdout=out_file if output == "file" else subprocess.PIPE)
            reader = None
            if output == "pipe":
                reader = threading.Thread(target=empty, args=(listener.stdout,))
                reader.start()
            try:
                wait_for(lambda: "listening on" in read_text(errors), 30, "wol-listen's start")
                load_before = load()
                cpu_before = process_cpu_seconds(listener.pid)
                sent = json.loads(run([os.path.join(BIN, "pace_send"), "--to-port", str(port),
                                       "--rate", str(rate), "--seconds", str(seconds)],
                                      capture_output=True, text=True).stdout)
                wait_for(lambda: udp_socket_state(port)[0] == 0, 60, "wol-listen's catching up")
                kernel_drops = udp_socket_state(port)[1]
                cpu = process_cpu_seconds(listener.pid) - cpu_before
            finally:
                status = stop(listener)
                if reader:
                    reader.join()
        if output == "file":
            lines, tail = count_lines(shown_file), last_line(shown_file)
        else:
            lines = counted["lines"]
            tail = counted["tail"].decode(errors="replace").splitlines()[-1]
        said = read_text(errors)
    shown, reported = lines, None
    if json_output:
        summary = json.loads(tail)["summary"]
        shown, reported = lines - 1, summary["dropped"]
        if summary["packets"] != shown:
            raise RuntimeError(f"summary says {summary['packets']} shown, {shown} lines")
    in_all = re.search(r"the system dropped (\d+) datagrams? unread in all", said)
    said_dropped = int(in_all.group(1)) if in_all else 0
    return {
        "asked_rate": rate, "output": output, "json": json_output,
        "sent": sent["sent"], "send_rate": sent["rate"], "seconds": sent["seconds"],
        "shown": shown,
        "dropped_in_summary": reported,
        "dropped_on_stderr": said_dropped,
        "dropped_by_kernel": kernel_drops,
        "adds_up": shown + said_dropped == sent["sent"]
                   and (reported is None or reported == said_dropped),
        "stderr_drop_lines": [line for line in said.splitlines() if "dropped" in line],
        "listener_cpu_share": cpu / sent["seconds"],
        "listener_cpu_us_per_packet": cpu / max(1, shown) * 1e6,
        "status": status,
        "load_before": load_before,
    }


def listen_burst(count=10_000):
    """wol-listen stopped (SIGSTOP) while `count` packets come as fast as they
    can, then let go: its buffer holds some, the kernel drops the rest, and
    none comes after the drops. What it shows and says against what the
    kernel counted."""
    port = free_port()
    with tempfile.TemporaryDirectory() as folder:
        errors = os.path.join(folder, "stderr")
        shown_file = os.path.join(folder, "stdout")
        with open(errors, "w", encoding="utf-8") as error_file, \
                open(shown_file, "wb") as out_file:
            listener = subprocess.Popen([os.path.join(BIN, "wol-listen"), "-4", "-p", str(port),
                                         "--json"], stdout=out_file, stderr=error_file)
            try:
                wait_for(lambda: "listening on" in read_text(errors), 30, "wol-listen's start")
                listener.send_signal(signal.SIGSTOP)
                sent = 0
                while sent < count:
                    sent += json.loads(run([os.path.join(BIN, "pace_send"), "--to-port",
                                            str(port), "--rate", "0", "--seconds", "0.01"],
                                           capture_output=True, text=True).stdout)["sent"]
                queued, kernel_drops = udp_socket_state(port)
            finally:
                listener.send_signal(signal.SIGCONT)
            try:
                wait_for(lambda: udp_socket_state(port)[0] == 0, 60, "wol-listen's catching up")
            finally:
                status = stop(listener)
        summary = json.loads(last_line(shown_file))["summary"]
        said = read_text(errors)
    return {"sent": sent, "queued_bytes": queued, "shown": summary["packets"],
            "dropped_in_summary": summary["dropped"], "dropped_by_kernel": kernel_drops,
            "stderr_drop_lines": [line for line in said.splitlines() if "dropped" in line],
            "adds_up": summary["packets"] + summary["dropped"] == sent, "status": status}


def listen():
    """wol-listen at rising rates, to a file and to a pipe, interleaved;
    bench/results/listen.json."""
    cases = [(rate, output, False) for rate in LISTEN_RATES for output in ("file", "pipe")]
    cases += [(100_000, output, True) for output in ("file", "pipe")]
    runs = []
    for _ in range(LISTEN_ROUNDS):
        random.shuffle(cases)
        runs += [listen_run(*case) for case in cases]
    table = []
    for rate, output, json_output in sorted(set(cases), key=lambda c: (c[2], c[0] or 1e9, c[1])):
        r = [x for x in runs
             if (x["asked_rate"], x["output"], x["json"]) == (rate, output, json_output)]
        table.append({
            "asked_rate": rate, "output": output, "json": json_output,
            "send_rate_median": statistics.median(x["send_rate"] for x in r),
            "sent": [x["sent"] for x in r],
            "shown": [x["shown"] for x in r],
            "dropped": [x["dropped_on_stderr"] for x in r],
            "dropped_by_kernel": [x["dropped_by_kernel"] for x in r],
            "dropped_share_median": statistics.median(x["dropped_on_stderr"] / x["sent"]
                                                      for x in r),
            "all_add_up": all(x["adds_up"] for x in r),
            "cpu_us_per_packet_median": statistics.median(x["listener_cpu_us_per_packet"]
                                                          for x in r),
            "load_before": [x["load_before"] for x in r],
        })
    result = {"table": table, "burst": listen_burst(), "runs": runs}
    with open(os.path.join(RESULTS, "listen.json"), "w", encoding="utf-8") as f:
        json.dump(result, f, indent=2)
    return result


def tool_figures(peer_results, port):
    """wol-wake -f against wakeonlan -f, from interleaved rounds."""
    ours = peer_results["wol-wake (-f)"]
    theirs = peer_results["wakeonlan (Debian, -f)"]
    return {
        "targets": PACKETS,
        "wol_wake_median_s": ours["median_s"],
        "wakeonlan_median_s": theirs["median_s"],
        "wol_wake_us_per_target": ours["median_s"] / PACKETS * 1e6,
        "wakeonlan_us_per_target": theirs["median_s"] / PACKETS * 1e6,
        "wol_wake_vs_wakeonlan": ours["median_pps"] / theirs["median_pps"],
        "wol_wake_vs_wakeonlan_by_round": sorted(a / b for a, b in zip(theirs["times"],
                                                                         ours["times"])),
        "wol_wake_cpu_ms": ours["median_cpu_s"] * 1e3,
        "wakeonlan_cpu_ms": theirs["median_cpu_s"] * 1e3,
        "cpu_ratio": theirs["median_cpu_s"] / ours["median_cpu_s"],
        "goal": 10,
        "wol_wake_syscalls_per_target": tool_syscalls_per_target(port),
    }


def wake(port):
    """wol-wake -f and wakeonlan -f alone, interleaved; bench/results/wake.json."""
    macs = macs_file(PACKETS)
    try:
        contenders = {
            "wol-wake (-f)": [os.path.join(BIN, "wol-wake"), "-i", "127.0.0.1", "-p", str(port),
                              "-f", macs],
            "wakeonlan (Debian, -f)": ["wakeonlan", "-i", "127.0.0.1", "-p", str(port),
                                       "-f", macs],
        }
        load_before = load()
        cpu = {}
        results = summarised(interleaved_seconds(contenders, cpu))
        for name, used in cpu.items():
            results[name]["cpu_s"] = used
            results[name]["median_cpu_s"] = statistics.median(used)
    finally:
        os.unlink(macs)
    figures = tool_figures(results, port)
    figures["load_before"] = load_before
    with open(os.path.join(RESULTS, "wake.json"), "w", encoding="utf-8") as f:
        json.dump(figures, f, indent=2)
    return figures


def rss_kib(pid):
    """The resident memory and its peak (VmRSS, VmHWM) of `pid`, in KiB."""
    fields = dict(line.split(":", 1) for line in read_text(f"/proc/{pid}/status").splitlines()
                  if ":" in line)
    return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])


def started_serve(folder, lines, port):
    """wol-serve on 127.0.0.1:`port` for the machines of `lines`, its wake
    limits out of the way; its log in a file, as a service's."""
    machines = os.path.join(folder, "machines")
    with open(machines, "w", encoding="utf-8") as f:
        f.write(lines)
    errors = open(os.path.join(folder, "stderr"), "w", encoding="utf-8")
    process = subprocess.Popen(
        [os.path.join(BIN, "wol-serve"), "--machines", machines, "--listen", f"127.0.0.1:{port}",
         "--client-rate", "100000/1", "--machine-rate", "100000/1"],
        stdout=subprocess.DEVNULL, stderr=errors)
    errors.close()
    wait_for(lambda: "serving" in read_text(os.path.join(folder, "stderr")), 60,
             "wol-serve's start")
    return process


def serve_load(port, connections, seconds=SERVE_SECONDS):
    return json.loads(run([os.path.join(BIN, "serve_load"), "--port", str(port), "--connections",
                           str(connections), "--seconds", str(seconds),
                           "/api/machines/desktop/wake", "X-Requested-With: wol-serve"],
                          capture_output=True, text=True).stdout)


def serve(sink_port):
    """wol-serve's wakes with 32 clients and with one, in interleaved rounds,
    each wake sent to `sink_port` on 127.0.0.1; then its memory with 10,000
    machines and 1,000 idle connections; bench/results/serve.json."""
    port = free_port()
    load_before = load()
    with tempfile.TemporaryDirectory() as folder:
        process = started_serve(
            folder, f"desktop 00:11:22:33:44:55 -i 127.0.0.1 -p {sink_port}\n", port)
        try:
            cpu_before = process_cpu_seconds(process.pid)
            rounds = []
            for _ in range(SERVE_ROUNDS):
                rounds.append({"32": serve_load(port, 32), "1": serve_load(port, 1)})
            cpu = process_cpu_seconds(process.pid) - cpu_before
        finally:
            stop(process)
    woken = sum(r[k]["statuses"].get("200", 0) for r in rounds for k in r)

    port = free_port()
    with tempfile.TemporaryDirectory() as folder:
        lines = "".join(f"m{i:05d} 02:00:00:{i >> 16 & 255:02x}:{i >> 8 & 255:02x}:{i & 255:02x}"
                        f" -i 127.0.0.1 -p {sink_port}\n" for i in range(SERVE_MACHINES))
        process = started_serve(folder, lines, port)
        idle = []
        try:
            started_kib = rss_kib(process.pid)
            for _ in range(SERVE_IDLE):
                idle.append(socket.create_connection(("127.0.0.1", port), timeout=10))
            # Each one accepted (past the limit, the oldest closed): a request
            # on the last one is answered once all before it were taken.
            last = idle[-1]
            last.sendall(b"GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port)
            answer = last.recv(4096)
            with_idle_kib = rss_kib(process.pid)
            listed = serve_list_kib(port, process.pid)
        finally:
            for each in idle:
                each.close()
            stop(process)

    def figures(key):
        runs = [r[key] for r in rounds]
        return {"woken_per_second": statistics.median(r["woken_per_second"] for r in runs),
                "median_us": statistics.median(r["median_us"] for r in runs),
                "p99_us": statistics.median(r["p99_us"] for r in runs),
                "statuses": [r["statuses"] for r in runs],
                "broken_connections": sum(r["broken_connections"] for r in runs)}

    result = {
        "clients_32": figures("32"), "clients_1": figures("1"),
        "cpu_us_per_wake": cpu / woken * 1e6 if woken else None,
        "memory": {"machines": SERVE_MACHINES, "started_rss_kib": started_kib[0],
                   "idle_connections_opened": SERVE_IDLE,
                   "health_answered_on_the_last": answer.startswith(b"HTTP/1.1 200"),
                   "with_idle_rss_kib": with_idle_kib[0], "peak_rss_kib": with_idle_kib[1],
                   "after_listing_all_rss_kib": listed[0], "list_bytes": listed[1]},
        "load_before": load_before, "rounds": rounds,
    }
    with open(os.path.join(RESULTS, "serve.json"), "w", encoding="utf-8") as f:
        json.dump(result, f, indent=2)
    return {k: v for k, v in result.items() if k != "rounds"}


def serve_list_kib(port, pid):
    """GET /api/machines once (all 10,000), and the memory after it."""
    with socket.create_connection(("127.0.0.1", port), timeout=60) as client:
        client.sendall(b"GET /api/machines HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                       b"Connection: close\r\n\r\n" % port)
        received = 0
        while chunk := client.recv(65536):
            received += len(chunk)
    return rss_kib(pid)[0], received


def main():
    os.makedirs(RESULTS, exist_ok=True)
    sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sink.bind(("127.0.0.1", 0))
    port = sink.getsockname()[1]
    part = sys.argv[1:]
    if part == ["relay"]:
        json.dump(relay_headline(relay()), sys.stdout, indent=2)
    elif part == ["listen"]:
        result = listen()
        json.dump({"table": [{k: v for k, v in row.items() if k != "load_before"}
                             for row in result["table"]],
                   "burst": result["burst"]}, sys.stdout, indent=1)
    elif part == ["wake"]:
        json.dump(wake(port), sys.stdout, indent=2)
    elif part == ["serve"]:
        json.dump(serve(port), sys.stdout, indent=2)
    elif not part:
        everything(port)
    else:
        sys.exit("usage: bench/run.py [relay | listen | wake | serve]")
    print()


def everything(port):
    context, micro = micro_benchmarks()
    m = {k: v["median_ns"] for k, v in micro.items()}
    peer_results = peers(port)
    fastest_peer = max(v["median_pps"] for k, v in peer_results.items()
                       if not k.startswith(("tarnwick", "wol-wake")))
    ours = peer_results["tarnwick-wol (C loop)"]["median_pps"]
    tool = peer_results["wol-wake (-f)"]["median_pps"]
    wakeonlan_file = peer_results["wakeonlan (Debian, -f)"]["median_pps"]
    summary = {
        "machine": {k: context.get(k) for k in ("host_name", "num_cpus", "mhz_per_cpu",
                                                 "cpu_scaling_enabled", "caches", "library_build_type")},
        "micro": micro,
        "ratios": {
            "packet_colon_vs_plain_writer": m["packet_from_text/colon"] / m["baseline_write_parsed_mac"],
            "packet_compact_vs_plain_writer": m["packet_from_text/compact"] / m["baseline_write_parsed_mac"],
            "packet_colon_vs_library_writer": m["packet_from_text/colon"] / m["baseline_library_writer"],
            "packet_compact_vs_library_writer": m["packet_from_text/compact"] / m["baseline_library_writer"],
            "send_vs_bare_calls": m["wol_send_loopback"] / m["bare_socket_calls"],
            "throughput_vs_fastest_peer": ours / fastest_peer,
            "wol_wake_file_vs_wakeonlan_file": tool / wakeonlan_file,
        },
        "syscalls_per_call": syscalls_per_call(port),
        "peers": peer_results,
        "tool": tool_figures(peer_results, port),
        "growth": growth(port),
        "relay": relay_headline(relay()),
        "listen": {k: v for k, v in listen().items() if k != "runs"},
        "serve": serve(port) if os.path.exists(os.path.join(BIN, "wol-serve")) else None,
    }
    with open(os.path.join(RESULTS, "summary.json"), "w", encoding="utf-8") as f:
        json.dump(summary, f, indent=2)
    chart(peer_results)
    json.dump({"ratios": summary["ratios"], "syscalls_per_call": summary["syscalls_per_call"],
               "tool": summary["tool"], "relay": summary["relay"]},
              sys.stdout, indent=2)


if __name__ == "__main__":
    main()
