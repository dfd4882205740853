"""Figures of the launcher window at rest, each beside a plain WebKitGTK window measured in the same
run: CPU of the whole process tree (focused, unfocused, covered, reduced motion; each the median of
three samples), proportional memory, and the time from start to the first drawn page. Runs the real
launcher on a private X display against the demo realm."""
import ctypes, ctypes.util, os, shutil, signal, socket, statistics, subprocess, tempfile, time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The optimised launcher without test hooks that the run command starts: what players run.
APP = ROOT / "build" / "demo" / "app"
TICK = os.sysconf("SC_CLK_TCK")
REALM_PORT = 47800  # the site origin of builds made here


def tree(pid):
    """pid and all its descendants, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            ppid = int(Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def cpu_ticks(pids):
    total = 0
    for p in pids:
        try:
            fields = Path(f"/proc/{p}/stat").read_text().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError):
            pass
    return total


def cpu_percent(pid, seconds):
    """Share of one core used by the whole tree of pid over the next seconds."""
    start_ticks, start = cpu_ticks(tree(pid)), time.monotonic()
    time.sleep(seconds)
    pids = tree(pid)
    return (cpu_ticks(pids) - start_ticks) / TICK / (time.monotonic() - start) * 100


SAMPLES = 3  # CPU samples per figure


def cpu_median(pid, seconds, runs=SAMPLES):
    """The median of a few samples: on a shared virtual machine one sample now and then takes
    twice the others, whatever the window does."""
    return statistics.median(cpu_percent(pid, seconds) for _ in range(runs))


def pss_mib(pid):
    total = 0
    for p in tree(pid):
        try:
            for line in Path(f"/proc/{p}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


class Display:
    """A private Xvfb with openbox, so that windows get and lose the focus as on a desktop."""

    def __init__(self, work):
        self.procs = []
        self.xlib = None
        for n in range(90, 140):
            if not Path(f"/tmp/.X{n}-lock").exists() and not Path(f"/tmp/.X11-unix/X{n}").exists():
                break
        self.name = f":{n}"
        self.procs.append(subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                           stderr=subprocess.DEVNULL))
        for _ in range(100):
            if Path(f"/tmp/.X11-unix/X{n}").exists():
                break
            time.sleep(0.05)
        # A desktop session has its bus: without one, every program that looks for it (the tray,
        # notifications) first tries to start one, which no player's launcher pays for.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        address = bus.stdout.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name, NO_AT_BRIDGE="1", DBUS_SESSION_BUS_ADDRESS=address)
        self.procs.append(subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))
        time.sleep(0.5)

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout.strip()

    def window(self, title, timeout=60):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = self.xdo("search", "--onlyvisible", "--name", f"^{title}$").split()
            if found:
                return found[0]
            time.sleep(0.05)
        raise SystemExit(f"bench: no window {title!r}")

    def drawn(self, window):
        """Whether the window shows more than a flat colour: 8 colours or more among every 97th pixel."""
        shot = self.pixels(int(window))
        if shot is None:
            return False
        colours = {shot[i:i + 3] for i in range(0, len(shot) - 3, 4 * 97)}
        return len(colours) >= 8

    def pixels(self, window):
        """The window's pixels (4 bytes each) straight from the X server, or None while it has none
        to give. The poll runs many times while a window starts on two cores: a tool that converts
        each picture (ImageMagick) would take a tenth of a second of their time each."""
        if self.xlib is None:
            self.xlib = _Xlib(self.name)
        return self.xlib.pixels(window)

    def shot(self, window, path):
        """Keeps a picture of what was measured, to look at after the run."""
        try:
            subprocess.run(["import", "-window", window, str(path)], env=self.env, check=False, timeout=30)
        except subprocess.TimeoutExpired:
            print(f"bench: no picture of window {window}: it does not answer")

    def close(self):
        if self.xlib is not None:
            self.xlib.close()
        for p in reversed(self.procs):
            p.terminate()
            p.wait()


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


# Xlib ends the process on a protocol error unless told otherwise; a window being mapped or gone
# answers a grab with one, which only means "nothing to see yet".
_IGNORE_X_ERRORS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)


class _Xlib:
    """One connection to the display, for reading windows' pixels."""

    def __init__(self, name):
        x = ctypes.CDLL(ctypes.util.find_library("X11"))
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler(_IGNORE_X_ERRORS)
        self.x = x
        self.display = x.XOpenDisplay(name.encode())
        if not self.display:
            raise SystemExit(f"bench: cannot open display {name}")

    def pixels(self, window):
        x, u, i = self.x, ctypes.c_uint, ctypes.c_int
        root, px, py, width, height, border, depth = ctypes.c_ulong(), i(), i(), u(), u(), u(), u()
        if not x.XGetGeometry(self.display, window, *(ctypes.byref(v) for v in (root, px, py, width, height, border, depth))):
            return None
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = x.XGetImage(self.display, window, 0, 0, width.value, height.value, all_planes, z_pixmap)
        if not image:
            return None
        try:
            if image.contents.bits_per_pixel != 32:
                raise SystemExit(f"bench: a {image.contents.bits_per_pixel}-bit display; 32 expected")
            return ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
        finally:
            x.XFree(image.contents.data)
            x.XFree(image)

    def close(self):
        self.x.XCloseDisplay(self.display)


def user_env(display, work, reduced_motion=False):
    home = Path(tempfile.mkdtemp(dir=work))
    env = dict(display.env, XDG_CONFIG_HOME=str(home / "config"), XDG_DATA_HOME=str(home / "data"),
               HOME=str(home / "home"), XDG_CACHE_HOME=str(home / "cache"))
    (home / "home").mkdir()
    if reduced_motion:
        (home / "config" / "gtk-3.0").mkdir(parents=True)
        (home / "config" / "gtk-3.0" / "settings.ini").write_text("[Settings]\ngtk-enable-animations=false\n")
    return env


def software_gl():
    forced = os.environ.get("LIBGL_ALWAYS_SOFTWARE", "")
    dri = Path("/dev/dri")
    return (forced not in ("", "0")) or not (dri.exists() and any(p.name.startswith("renderD") for p in dri.iterdir()))


class Window:
    def __init__(self, display, args, env, title):
        self.display = display
        self.start = time.monotonic()
        self.proc = subprocess.Popen([str(a) for a in args], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        self.id = display.window(title)

    def first_paint(self, timeout=60):
        end = self.start + timeout
        while time.monotonic() < end:
            if self.display.drawn(self.id):
                return time.monotonic() - self.start
            time.sleep(0.05)  # leave the two cores to the window being started
        raise SystemExit("bench: the window stayed blank")

    def focus(self):
        self.display.xdo("windowactivate", "--sync", self.id)

    def close(self):
        os.killpg(self.proc.pid, signal.SIGTERM)
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()


def start_realm():
    try:
        socket.create_connection(("127.0.0.1", REALM_PORT), 0.2).close()
        return None  # one is already serving the dev origin
    except OSError:
        pass
    env = dict(os.environ, DUSKHOLLOWCTL=str(APP / "duskhollowctl"))
    proc = subprocess.Popen(["node", str(ROOT / "demo" / "realm" / "server.mjs"), "--port", str(REALM_PORT)], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", REALM_PORT), 0.2).close()
            break
        except OSError:
            time.sleep(0.1)
    return proc


def build_trivial(out):
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], check=True, capture_output=True,
                           text=True).stdout.split()
    subprocess.run(["gcc", "-O2", str(ROOT / "bench" / "trivial_view.c"), "-o", str(out), *flags], check=True)


def run(report, work, quick=False):
    subprocess.run(["cmake", "--preset", "demo"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "demo", "--", "-j2", "duskhollow", "duskhollowctl"], cwd=ROOT,
                   check=True, stdout=subprocess.DEVNULL)
    work.mkdir(parents=True, exist_ok=True)
    trivial = work / "trivial_view"
    build_trivial(trivial)
    trivial_args = [trivial] + (["--no-compositing"] if software_gl() else [])
    launcher = APP / "duskhollow"
    settle = 5 if quick else 10
    sample = 5 if quick else 10
    realm = start_realm()
    display = Display(work)
    try:
        # First paint, alternating so that both see the same load.
        runs = 2 if quick else 5
        ours, floor = [], []
        for _ in range(runs):
            w = Window(display, trivial_args, user_env(display, work), "trivial view")
            floor.append(w.first_paint())
            w.close()
            w = Window(display, [launcher], user_env(display, work), "Duskhollow")
            ours.append(w.first_paint())
            w.close()
        a, b = statistics.median(ours), statistics.median(floor)
        report("first paint, median of %d, s" % runs, f"{a:.2f}", "trivial WebKitGTK window, s", f"{b:.2f}", a / b,
               "at most 1.2")

        w = Window(display, trivial_args, user_env(display, work), "trivial view")
        w.first_paint()
        time.sleep(settle)
        floor_cpu, floor_pss = cpu_median(w.proc.pid, sample), pss_mib(w.proc.pid)
        w.close()

        w = Window(display, [launcher], user_env(display, work), "Duskhollow")
        w.first_paint()
        w.focus()
        time.sleep(settle)
        login = cpu_median(w.proc.pid, sample)
        display.shot(w.id, work / "login.png")
        report("CPU at rest, login, focused, %", f"{login:.1f}", "trivial window at rest, %", f"{floor_cpu:.1f}",
               login / 10, "at most 1.0 (of 10 %)")
        other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another program"], env=display.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        other_id = display.window("xmessage")
        display.xdo("windowactivate", "--sync", other_id)
        time.sleep(2)
        away = cpu_median(w.proc.pid, sample)
        report("CPU at rest, login, unfocused, %", f"{away:.1f}", "trivial window at rest, %", f"{floor_cpu:.1f}",
               away / 2, "at most 1.0 (of 2 %)")
        # Wholly covered by a window that does not take the focus: the shell tells the page.
        display.xdo("windowactivate", "--sync", w.id)
        display.xdo("windowsize", other_id, "1600", "1000")
        display.xdo("windowraise", other_id)
        time.sleep(2)
        covered = cpu_median(w.proc.pid, sample)
        report("CPU at rest, login, covered, %", f"{covered:.1f}", "trivial window at rest, %", f"{floor_cpu:.1f}",
               covered / 2, "at most 1.0 (of 2 %)")
        other.terminate()
        other.wait()

        # Log in as a player would: the name field has the focus, Enter moves on to the password.
        w.focus()
        display.xdo("type", "--delay", "30", "maelis")
        display.xdo("key", "Return")
        time.sleep(0.3)
        display.xdo("type", "--delay", "30", "ember-vault-7")
        display.xdo("key", "Return")
        time.sleep(settle)
        home = cpu_median(w.proc.pid, sample)
        display.shot(w.id, work / "home.png")
        report("CPU at rest, home, focused, %", f"{home:.1f}", "trivial window at rest, %", f"{floor_cpu:.1f}",
               home / 10, "at most 1.0 (of 10 %)")
        after = max(30, settle + SAMPLES * sample)
        time.sleep(after - settle - SAMPLES * sample)
        pss = pss_mib(w.proc.pid)
        report(f"PSS of the tree, home +{after} s, MiB", f"{pss:.0f}", "trivial window PSS, MiB", f"{floor_pss:.0f}",
               (pss - floor_pss) / 60, "at most 1.0 (of 60 MiB above)")
        w.close()

        w = Window(display, [launcher], user_env(display, work, reduced_motion=True), "Duskhollow")
        w.first_paint()
        w.focus()
        time.sleep(settle)
        still = cpu_median(w.proc.pid, sample)
        report("CPU, login, reduced motion, %", f"{still:.1f}", "trivial window at rest, %", f"{floor_cpu:.1f}",
               still / 2, "at most 1.0 (of 2 %)")
        w.close()
    finally:
        display.close()
        if realm is not None:
            realm.terminate()
            realm.wait()
