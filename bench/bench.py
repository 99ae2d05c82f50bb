#!/usr/bin/env python3
"""Start-up and memory benchmark of quorvane against the floor (a minimal WebKitGTK window) and,
when installed, surf. Runs inside scripts/headless.sh (private display and session bus), prints
one table and writes bench/RESULTS.md. Absolute times are not comparable between runs on a shared
machine; the ratios to the floor measured in the same rounds are."""
import os, platform, shutil, signal, statistics, subprocess, sys, tempfile, threading, time, datetime
import http.server

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "21"))
# Memory varies by well under 1% between rounds, start times by tens of percent: the starts get
# every round, the memory the first few.
MEMORY_ROUNDS = min(ROUNDS, int(os.environ.get("BENCH_MEMORY_ROUNDS", "7")))
LATENCY_SAMPLES = 2  # "New Window" latency samples a round
WATCH = os.path.join(BUILD, "bench_titlewatch")
WORK = tempfile.mkdtemp(prefix="quorvane-bench-")

SUBJECTS = {
    "quorvane": [os.path.join(BUILD, "quorvane")],
    "floor": [os.path.join(BUILD, "bench_floor")],
    # The floor linked as quorvane is (its start-up link order): shows how much of a lead over the
    # floor comes from the link alone. The budget is held against the plain floor.
    "floor-linked": [os.path.join(BUILD, "bench_floor_linked")],
}
if shutil.which("surf"):
    SUBJECTS["surf"] = [shutil.which("surf")]


def page_html(n):
    return (f"<html><head><title>Bench Page {n}</title></head><body><h1>Page {n}</h1>"
            + "<p>Lorem ipsum dolor sit amet. " * 50 + "</p></body></html>")


def page(n):
    path = os.path.join(WORK, f"page{n}.html")
    with open(path, "w") as f:
        f.write(page_html(n))
    return "file://" + path


HANDED_OVER_COOKIES = 200
MANY_WINDOWS = int(os.environ.get("BENCH_MANY_WINDOWS", "30"))
# What the many-windows figure's served pages and the server share: whether the pages may start,
# when the first window's page was given the cookie, and when each page saw it.
PAGE_WATCH = {"armed": threading.Event(), "set": None, "seen": {}}
WATCH_LOCK = threading.Lock()


def watch_html(n):
    """A bench page that, once the server arms it, listens for changes of its cookies and reports
    the first time it has the cookie "many"; the first window's page is then given that cookie. It
    waits on events, not on timers, which the engine slows down in a window that is covered."""
    give = "fetch('/set/1');" if str(n) == "1" else ""
    return (f"<html><head><title>Bench Page {n}</title></head><body><h1>Page {n}</h1><script>"
            "fetch('/arm').then(() => { let told = false; const check = () => {"
            " if (!told && document.cookie.includes('many=1')) { told = true; fetch('/seen/" + str(n) + "'); } };"
            " cookieStore.addEventListener('change', check); check(); " + give + " });</script></body></html>")


class LoopbackPages(http.server.BaseHTTPRequestHandler):
    """The bench pages over HTTP. /page/N?cookies=K also sets K session cookies (no expiry, as a
    log-in sets them) of a typical size: a logged-in user's state for New Window to hand over."""

    def do_GET(self):
        path, _, query = self.path.partition("?")
        n = path.rsplit("/", 1)[-1]
        body = page_html(n).encode()
        extra = []
        if path == "/arm":
            PAGE_WATCH["armed"].wait()
            body = b""
        elif path.startswith("/watch/"):
            body = watch_html(n).encode()
        elif path.startswith("/seen/"):
            with WATCH_LOCK:
                PAGE_WATCH["seen"].setdefault(n, time.monotonic())
            body = b""
        elif path.startswith("/set/"):
            extra = ["many=1; Path=/"]
            with WATCH_LOCK:
                PAGE_WATCH["set"] = time.monotonic()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        count = int(query.split("=", 1)[1]) if query.startswith("cookies=") else 0
        for i in range(count):
            self.send_header("Set-Cookie", f"session{i}={i:04d}{'x' * 36}; Path=/; HttpOnly")
        for cookie in extra:
            self.send_header("Set-Cookie", cookie)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve_pages():
    """Starts the loopback server in a thread of its own; returns its base address."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), LoopbackPages)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_address[1]}"


def home_env(home):
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=home + "/cache")
    return env


def log(text):
    if os.environ.get("BENCH_VERBOSE"):
        print(f"{time.strftime('%H:%M:%S')} {text}", file=sys.stderr, flush=True)


def start(subject, url, n, home, prefix=()):
    """Starts the subject; returns (milliseconds to the titled window, pid)."""
    log(f"start {subject} {n}")
    cmd = [WATCH, "120000" if not prefix else "600000", f"Bench Page {n}"] + list(prefix) + SUBJECTS[subject] + [url]
    out = subprocess.run(cmd, env=home_env(home), stdout=subprocess.PIPE, text=True).stdout.split()
    return float(out[0]), int(out[1])


def process_stats():
    """(pid, the fields of /proc/PID/stat after the command name) for every process."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    yield int(entry), f.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                pass


def descendants(pid):
    children = {}
    for p, fields in process_stats():
        children.setdefault(int(fields[1]), []).append(p)
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def session_members(sid):
    # A zombie is gone but for its parent's reaping; it holds no memory.
    return [p for p, fields in process_stats() if int(fields[3]) == sid and fields[0] != "Z"]


def memory_kib(pid):
    """PSS and its dirty part of the process tree (every process of the instance's session, which
    holds the helpers its processes detach), in KiB."""
    pss = dirty = 0
    for p in set(descendants(pid)) | set(session_members(pid)):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Pss_Dirty:"):
                        dirty += int(line.split()[1])
        except OSError:
            pass
    return pss, dirty


def stop(pid):
    """Closes the subject's windows as a user would, so that it ends normally and the next warm
    start finds its files as a normal exit leaves them; whatever is left then is killed."""
    log(f"stop {pid}")
    subprocess.run([WATCH, "--close", str(pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 5
    while time.time() < deadline and pid in session_members(pid):
        time.sleep(0.05)
    try:
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    deadline = time.time() + 10
    while time.time() < deadline and session_members(pid):
        time.sleep(0.05)


def settle():
    time.sleep(2.0)  # the page loaded and the engine idle before memory is read


def cpu_ticks(sid):
    """The user and system time the session's processes have used, in clock ticks."""
    return sum(int(fields[11]) + int(fields[12]) for p, fields in process_stats() if int(fields[3]) == sid)


def wait_idle(sid, quiet=2.5, timeout=30.0):
    """Waits until the instance's processes have used no more than 10 ms of CPU in each half
    second for `quiet` seconds. A page that overflows its view repaints from about two to five
    seconds after it loads (the engine's overlay scrollbars fading out), and a user's click on
    "Go!" comes after typing an address, not during that."""
    deadline = time.time() + timeout
    calm = 0.0
    while time.time() < deadline and calm < quiet:
        before = cpu_ticks(sid)
        time.sleep(0.5)
        calm = calm + 0.5 if cpu_ticks(sid) - before <= os.sysconf("SC_CLK_TCK") // 100 else 0.0


def park_pointer():
    """Puts the pointer in the screen's far corner, outside every window the benchmark opens, so
    that no start is measured with the pointer resting on its toolbar or page."""
    subprocess.run(["xdotool", "mousemove", "1279", "1023"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def arm_new_window(target):
    """In a process of its own (see new_window_latency): finds the running quorvane through the
    accessibility bus, checks "New Window", types target into the address field and returns the
    centre of "Go!" on the screen. Its accessibility connection ends with it, before the click."""
    import pyatspi
    app = None
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        app = next((a for a in desktop if a and a.name == "quorvane"), None)
        if app:
            break
        time.sleep(0.1)
    if not app:
        return None

    def find(name, role=None):
        return pyatspi.findDescendant(app, lambda x: x and x.name == name and (role is None or x.getRole() == role))
    # The field shares its name with the label in front of it.
    box, field, go = find("New Window"), find("Address Bar:", pyatspi.ROLE_TEXT), find("Go!")
    if not (box and field and go):
        return None
    box.queryAction().doAction(0)
    field.queryEditableText().setTextContents(target)
    extents = go.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return f"{extents.x + extents.width // 2} {extents.y + extents.height // 2}"


def new_window_latency(url, home, target=None):
    """From a click on "Go!" with "New Window" checked to the new instance's titled window on
    target (page 99). The click is a real pointer click, made once the first window has gone idle
    (as it has by the time a user has typed an address), and no assistive client is connected while
    the new instance starts: the starts measured here and after pay nothing for one."""
    ms, pid = start("quorvane", url, 0, home)
    target = target or page(99)
    try:
        armed = subprocess.run([sys.executable, os.path.abspath(__file__), "--arm", target], stdout=subprocess.PIPE,
                               text=True).stdout.split()
        if len(armed) != 2:
            return None
        wait_idle(pid)
        out = subprocess.run([WATCH, "60000", "Bench Page 99", "--click", armed[0], armed[1]],
                             stdout=subprocess.PIPE, text=True, env=home_env(home)).stdout.split()
        return float(out[0]) if out and float(out[0]) > 0 else None
    finally:
        park_pointer()
        stop(pid)
        for p in os.listdir("/proc"):
            if p.isdigit():
                try:
                    with open(f"/proc/{p}/cmdline", "rb") as f:
                        if target.encode() in f.read():
                            stop(int(p))
                except OSError:
                    pass


def callgrind(binary_args, n, url, home):
    out = os.path.join(WORK, f"callgrind.{n}")
    prefix = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"]
    cmd = [WATCH, "600000", f"Bench Page {n}"] + prefix + binary_args + [url]
    res = subprocess.run(cmd, env=home_env(home), stdout=subprocess.PIPE, text=True).stdout.split()
    pid = int(res[1])
    subprocess.run(["callgrind_control", "--dump=titled", str(pid)], capture_output=True)
    time.sleep(1)
    stop(pid)
    total = None
    for name in os.listdir(WORK):
        if name.startswith(f"callgrind.{n}"):
            with open(os.path.join(WORK, name)) as f:
                for line in f:
                    if line.startswith("summary:") or line.startswith("totals:"):
                        total = max(total or 0, int(line.split()[1]))
    return total


def many_windows(served, home):
    """Starts MANY_WINDOWS instances one after another, each on a served page of its own, and
    keeps them all running. Returns the first three's and the last three's start (medians), the second's and the last's
    dirty PSS (MiB), and how long a session cookie that the first window's page is given takes to
    reach the page of every window (ms; None when one never saw it)."""
    pids, starts = [], []
    try:
        for n in range(1, MANY_WINDOWS + 1):
            ms, pid = start("quorvane", f"{served}/watch/{n}", n, home)
            starts.append(ms)
            pids.append(pid)
        settle()
        second, last = (memory_kib(pids[i])[1] / 1024 for i in (1, -1))
        PAGE_WATCH["armed"].set()
        deadline = time.time() + 10
        while time.time() < deadline and len(PAGE_WATCH["seen"]) < MANY_WINDOWS:
            time.sleep(0.05)
        with WATCH_LOCK:
            seen = dict(PAGE_WATCH["seen"])
            reach = (max(seen.values()) - PAGE_WATCH["set"]) * 1000 if len(seen) == MANY_WINDOWS and PAGE_WATCH["set"] else None
        # Starts vary by tens of percent from one to the next: three at each end are compared.
        return statistics.median(starts[:3]), statistics.median(starts[-3:]), second, last, reach
    finally:
        for p in pids:
            stop(p)


def fmt(values, unit=""):
    values = [v for v in values if v is not None and v >= 0]
    if not values:
        return "n/a"
    return f"{statistics.median(values):.0f}{unit} [{min(values):.0f}-{max(values):.0f}]"


def median_ratio(a, b):
    pairs = [x / y for x, y in zip(a, b) if x and y and x > 0 and y > 0]
    return statistics.median(pairs) if pairs else None


def ratio(a, b):
    value = median_ratio(a, b)
    return f"{value:.2f}" if value else "n/a"


def figures(results, latency, instructions, handed, none, served_floor):
    """The figures that the budgets and the targets hold against their limits (None when not
    measured): ratios to the floor, or milliseconds over it."""
    q, f = results["quorvane"], results["floor"]

    def over(a, b):
        return statistics.median(a) - statistics.median(b) if a and b else None
    q_ins, f_ins = instructions.get("quorvane"), instructions.get("floor (gtkmm)")
    return {"cold": median_ratio(q["cold"], f["cold"]), "warm": median_ratio(q["warm"], f["warm"]),
            "dirty": median_ratio(q["inc_dirty"], f["inc_dirty"]),
            "dirty MiB": statistics.median(q["inc_dirty"]) if q["inc_dirty"] else None,
            "new window": over(latency, f["warm"]), "served new window": over(handed, served_floor),
            "hand-over": over(handed, none), "instructions": q_ins / f_ins if q_ins and f_ins else None}


NEW_WINDOW = "\"New Window\" latency over the floor's warm start (medians), ms"


def instruction_check(figure, limit):
    # Left out where the machine has no valgrind.
    return [("UI-process instructions", figure["instructions"], limit, "{:.3f}")] if figure["instructions"] else []


def target_lines(figure, many):
    """The figures that put a window below the bare engine's cost, each against its target."""
    checks = [("start cold", figure["cold"], 0.95, "{:.3f}"), ("start warm", figure["warm"], 0.95, "{:.3f}"),
              ("dirty PSS per extra instance, MiB", figure["dirty MiB"], 55, "{:.1f}"),
              (NEW_WINDOW, figure["new window"], 20, "{:+.0f}"),
              (f"hand-over of {HANDED_OVER_COOKIES} cookies (served clicks with against without, medians), ms",
               figure["hand-over"], 20, "{:+.0f}")]
    checks += instruction_check(figure, 1.0)
    if many:
        first, last, second_dirty, last_dirty, reach = many
        checks += [(f"start of the last instances of {MANY_WINDOWS} against the first's", last / first, 1.10,
                    "{:.3f}"),
                   (f"dirty PSS of the {MANY_WINDOWS}th instance against the second's", last_dirty / second_dirty,
                    1.05, "{:.3f}"),
                   (f"a session cookie reaching all {MANY_WINDOWS} windows, ms", reach, 200, "{:.0f}")]
    return verdicts(checks)


def verdicts(checks):
    out = []
    for name, value, limit, form in checks:
        verdict = "n/a" if value is None else ("met" if value <= limit else "missed")
        shown = "n/a" if value is None else form.format(value)
        out.append(f"- {name}: {shown} (at most {limit}): {verdict}")
    return out


def budget_lines(figure):
    """One line per budget: the figure, the limit, and whether it is met. "New Window" holds with
    the cookies handed over too: that click against the floor's start on the same served page."""
    checks = [("start cold", figure["cold"], 1.05, "{:.3f}"), ("start warm", figure["warm"], 1.05, "{:.3f}"),
              ("dirty PSS per extra instance", figure["dirty"], 1.05, "{:.3f}"),
              (NEW_WINDOW, figure["new window"], 50, "{:+.0f}"),
              (f"\"New Window\" over HTTP with {HANDED_OVER_COOKIES} cookies handed over, over the floor's warm "
               "start on the same served page (medians), ms", figure["served new window"], 50, "{:+.0f}")]
    return verdicts(checks + instruction_check(figure, 1.10))


def main():
    # Pages of a program that was just built stay dirty in the page cache until they are written
    # back, and a process's memory counts them as its own dirty pages until then.
    os.sync()
    results = {s: {"cold": [], "warm": [], "pss": [], "dirty": [], "inc_dirty": []} for s in SUBJECTS}
    warm_homes = {s: tempfile.mkdtemp(prefix=f"warm-{s}-", dir=WORK) for s in SUBJECTS}
    latency, latency_over_floor, floor_refs = [], [], []
    # The same click on pages served over loopback HTTP, without cookies and with a logged-in
    # user's cookies that the new instance is handed before its first request.
    served = serve_pages()
    served_latency = {0: [], HANDED_OVER_COOKIES: []}
    served_floor = []
    park_pointer()
    for s in SUBJECTS:  # one start to warm each subject's home and the page cache
        ms, pid = start(s, page(1), 1, warm_homes[s])
        stop(pid)
    for r in range(ROUNDS):
        # The machine's load comes in bursts of seconds: the starts compared are taken back to
        # back, in an order that reverses every round, and the memory is read apart from them.
        order = list(SUBJECTS) if r % 2 == 0 else list(reversed(SUBJECTS))
        for s in order:
            ms, pid = start(s, page(1), 1, tempfile.mkdtemp(prefix=f"cold-{s}-", dir=WORK))
            stop(pid)
            results[s]["cold"].append(ms)
        for s in order:
            ms, pid = start(s, page(1), 1, warm_homes[s])
            stop(pid)
            results[s]["warm"].append(ms)
        # Two latency samples a round. The budget holds their median against the median of the
        # floor's warm starts; each is also shown against a start of the floor taken just before it.
        for _ in range(LATENCY_SAMPLES):
            floor_ms, pid = start("floor", page(1), 1, warm_homes["floor"])
            stop(pid)
            v = new_window_latency(page(0), warm_homes["quorvane"])
            if v is not None and floor_ms > 0:
                latency.append(v)
                latency_over_floor.append(v - floor_ms)
                floor_refs.append(floor_ms)
        # The floor's warm start on the served target page: what the served clicks are held against.
        floor_ms, pid = start("floor", f"{served}/page/99", 99, warm_homes["floor"])
        stop(pid)
        if floor_ms > 0:
            served_floor.append(floor_ms)
        for cookies in (served_latency if r % 2 == 0 else reversed(served_latency)):
            v = new_window_latency(f"{served}/page/0?cookies={cookies}", warm_homes["quorvane"], f"{served}/page/99")
            if v is not None:
                served_latency[cookies].append(v)
        for s in order if r < MEMORY_ROUNDS else ():
            pid = start(s, page(1), 1, warm_homes[s])[1]
            settle()
            pss, dirty = memory_kib(pid)
            results[s]["pss"].append(pss / 1024)
            results[s]["dirty"].append(dirty / 1024)
            pids = [pid] + [start(s, page(n), n, warm_homes[s])[1] for n in (2, 3, 4)]
            settle()
            total_dirty = sum(memory_kib(p)[1] for p in pids)
            results[s]["inc_dirty"].append((total_dirty - dirty) / 3 / 1024)
            for p in pids:
                stop(p)
        print(f"round {r + 1}/{ROUNDS} done", file=sys.stderr)

    many = many_windows(served, warm_homes["quorvane"]) if MANY_WINDOWS >= 6 else None

    instructions = {}
    if shutil.which("valgrind") and os.environ.get("BENCH_CALLGRIND", "1") == "1":
        instructions["quorvane"] = callgrind(SUBJECTS["quorvane"], 5, page(5), warm_homes["quorvane"])
        instructions["floor (gtkmm)"] = callgrind([os.path.join(BUILD, "bench_floor_gtkmm")], 6, page(6),
                                                  warm_homes["floor"])

    floor = results["floor"]
    lines = ["| subject | start cold, ms | ratio | start warm, ms | ratio | PSS, MiB | dirty PSS, MiB | "
             "dirty PSS per extra instance, MiB | ratio |", "|---|---|---|---|---|---|---|---|---|"]
    for s, r in results.items():
        lines.append(f"| {s} | {fmt(r['cold'])} | {ratio(r['cold'], floor['cold'])} | {fmt(r['warm'])} | "
                     f"{ratio(r['warm'], floor['warm'])} | {fmt(r['pss'])} | {fmt(r['dirty'])} | "
                     f"{fmt(r['inc_dirty'])} | {ratio(r['inc_dirty'], floor['inc_dirty'])} |")
    floor_warm = statistics.median(floor["warm"])
    over = f"{statistics.median(latency_over_floor):+.0f} ms" if latency_over_floor else "n/a"
    refs = fmt(floor_refs, " ms")
    extra = [f"", f"\"New Window\" latency (click on \"Go!\" to the new instance's titled window): "
             f"{fmt(latency, ' ms')}; the floor's warm start: {floor_warm:.0f} ms; budget: the floor's warm start "
             f"+ 50 ms. For information: each sample minus a warm start of the floor taken just before it, median "
             f"{over} (those starts of the floor: {refs}).",
             ""]
    none, handed = served_latency[0], served_latency[HANDED_OVER_COOKIES]
    if none and handed:
        extra[-1:-1] = ["", f"The same click on pages served over loopback HTTP (one sample of each a round): "
                        f"with no cookies {fmt(none, ' ms')}; with {HANDED_OVER_COOKIES} session cookies handed over "
                        f"to the new instance {fmt(handed, ' ms')}: the hand-over's cost, median against median, "
                        f"{statistics.median(handed) - statistics.median(none):+.0f} ms. The floor's warm start on "
                        f"the served page: {fmt(served_floor, ' ms')}."]
    if instructions:
        q, f = instructions.get("quorvane"), instructions.get("floor (gtkmm)")
        extra.append(f"UI-process instructions from exec to the titled window (callgrind): quorvane {q:,}, "
                     f"gtkmm floor {f:,}, ratio {q / f:.3f}." if q and f else "UI-process instructions: n/a")
    extra += ["", "Budget, quorvane against the floor (ratios to three decimals):"]
    figure = figures(results, latency, instructions, handed, none, served_floor)
    extra += budget_lines(figure)
    if many:
        first, last, second_dirty, last_dirty, reach = many
        extra += ["", f"{MANY_WINDOWS} instances running at once, started one after another on served pages: the first "
                  f"three started in {first:.0f} ms, the last three in {last:.0f} ms (medians); dirty PSS of the second "
                  f"{second_dirty:.1f} MiB, of the {MANY_WINDOWS}th {last_dirty:.1f} MiB; a session cookie given to "
                  "the first window's page was seen by the pages of all of them after "
                  + (f"{reach:.0f} ms." if reach is not None else "more than 10 s (or never).")]
    extra += ["", "Below the floor (targets of the cost per window, quorvane against the floor):"]
    extra += target_lines(figure, many)
    q, linked = results["quorvane"], results["floor-linked"]
    against_linked = [f"{k} {v:.3f}" if v else f"{k} n/a"
                      for k, v in ((k, median_ratio(q[k], linked[k])) for k in ("cold", "warm"))]
    extra += ["", "Quorvane against the floor linked as quorvane is, which leaves out the start-up link order's "
              f"gain (information, no budget): start {', start '.join(against_linked)}."]
    table = "\n".join(lines + extra)
    print(table)

    def version(mod):
        return subprocess.run(["pkg-config", "--modversion", mod], capture_output=True, text=True).stdout.strip()
    mem = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30
    header = (f"# Benchmark results\n\nRun {datetime.date.today()} on {os.cpu_count()} cores, {mem:.0f} GiB, "
              f"{platform.machine()}; WebKitGTK {version('webkit2gtk-4.1')}, GTK {version('gtk+-3.0')}; "
              f"{ROUNDS} rounds (memory in the first {MEMORY_ROUNDS}), subjects interleaved; figures are median "
              f"[min-max], ratios are medians of the per-round ratios to the floor. Hardware acceleration: "
              f"{'on' if os.path.exists('/dev/dri/renderD128') else 'off (no GPU render node)'}.\n\n"
              f"Reproduce with `bench/run.sh`.\n\n")
    with open(os.path.join(ROOT, "bench", "RESULTS.md"), "w") as f:
        f.write(header + table + "\n")
    shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--arm":
        shutil.rmtree(WORK, ignore_errors=True)
        print(arm_new_window(sys.argv[2]) or "")
    else:
        main()
