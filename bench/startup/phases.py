#!/usr/bin/env python3
"""Splits the on-CPU samples of a start-up (perf script output) into the start's phases and into the
kinds of work done in each, with the mean time from exec at which each phase is first seen.

    phases.py COMM PERF_SCRIPT_TEXT MAPPED_S [PERF_SCRIPT_TEXT MAPPED_S ...]

Each run is a perf script text (perf record -k CLOCK_MONOTONIC --call-graph dwarf; perf script -F
comm,tid,time,period,ip,sym,dso) with the CLOCK_MONOTONIC second of the window's MapNotify, as
mapwatch prints it; a run's clock starts at the program's first sample. COMM is the program's
command name; the figures are the mean over the runs."""
import collections
import re
import sys

# The phase of the start a sample belongs to: the first rule (outermost frame first) that matches
# a frame of its call chain. Rules are (phase, regular expression on "symbol@object").
PHASE_RULES = [
    ("search window: bar", r"KTavDesktopInactiveWidget::"),
    ("search window: header", r"KTavDesktopSearchContentWidget::(KTav|setupUi)"),
    ("search window: history panel", r"KTavDesktopSearchRecordWidget::(KTav|setupUi)"),
    ("search window: state page", r"KTAVDesktopSearchStateWidget::(KTAV|setupUi)"),
    ("search window: result list", r"KTavDesktopSearchListView::KTav|KTavDesktopSearchListDelegate::KTav"),
    ("search window: body", r"KTavDesktopSearchBodyWidget::(KTav|setupUi)"),
    ("service connection", r"KTavdesktopSearchCtrl::|KSearchProxy::|KTarvoseekLoader::|tarvoseekclient"),
    ("search window: blur", r"KAeroManager::"),
    ("search window: other", r"KTavDesktopSearch::KTavDesktopSearch"),
    ("app: recent-record library", r"KTavDesktopRecentFile::"),
    ("app: style", r"KTavDesktopApplication::installStyle|QApplication::setStyle"),
    ("app: font", r"QApplication::setFont"),
    ("app: translation", r"QTranslator::load|QCoreApplication::installTranslator"),
    ("app: resource file", r"QResource::registerResource"),
    ("app: client record and settings", r"KTavDesktopApplication::setTarvoseekClientRecord|KWorkingSetSizeHelper::"),
    ("app: taskbar identity", r"KTavDesktopApplication::setProcessAppUserModelId"),
    ("start: taskbar relaunch properties", r"KTavDesktopApplication::setTaskbarRelaunchInfo"),
    ("app: QApplication and X connection",
     r"KCoreApplication::KCoreApplication|QApplication::QApplication|QApplicationPrivate::init|QGuiApplicationPrivate"),
    ("app: other construction", r"KTavDesktopApplication::KTavDesktopApplication"),
    ("start: command line, show, first layout",
     r"KTavDesktopSearch::showSearchWindow|KTavDesktopApplication::startApplication|QWidget::show|QWidget::setVisible"),
    ("event loop: first paint and events", r"QCoreApplication::exec|QApplication::exec|QEventLoop::exec"),
    ("entry: base library, modes, mutex, channel", r"tavDesktopMain|EntryPoint"),
    ("host: module loading and relocation", r"tavos::loadLibrary"),
    ("plug-in loading", r"QLibrary|QFactoryLoader|dlopen"),
    ("main: other", r"^main@"),
    ("process start and library loading", r"_dl_start|_dl_start_user|_dl_init|execve|_dl_map_object|_dl_relocate"),
]

# The kind of work: the first rule (innermost frame first) that matches.
KIND_RULES = [
    ("dynamic loading and relocation", r"ld-linux|@.*\[kernel.*\]$(?<=execve)|_dl_"),
    ("fontconfig", r"libfontconfig|libexpat|^Fc"),
    ("font files (FreeType, HarfBuzz)", r"libfreetype|libharfbuzz|QFontEngineFT|QFreetypeFace"),
    ("style sheets", r"QStyleSheetStyle|QRenderRule|QCss|StyleSheet|setStyleSheet"),
    ("SVG", r"libQt5Svg|libqsvg|QSvg"),
    ("images (PNG, ICO)", r"libpng|libqico|libqgif|QImageReader|QPngHandler|libz\.so"),
    ("resources", r"QResource"),
    ("translation", r"QTranslator"),
    ("X11 and the event queue", r"libxcb|libX11|libXcursor|libXrender|libxkbcommon|QXcb"),
    ("D-Bus", r"libdbus|QDBus"),
    ("settings", r"QSettings|QConfFile"),
    ("paint", r"QPainter|QRasterPaintEngine|qt_blend|qt_fetch|comp_func|QWidgetPrivate::drawWidget|paintEvent"),
    ("layout and polish", r"QLayout|QBoxLayout|QStackedLayout|sizeHint|ensurePolished|QWidget::setVisible"),
    ("kernel only", r"\[kernel"),
]

phase_res = [(name, re.compile(rx)) for name, rx in PHASE_RULES]
kind_res = [(name, re.compile(rx)) for name, rx in KIND_RULES]


def classify(frames):
    keys = [f"{sym}@{dso}" for sym, dso in frames]
    phase = "other"
    for name, rx in phase_res:
        if any(rx.search(k) for k in keys):
            phase = name
            break
    kind = "other"
    for key in keys:  # innermost first; a page fault or a system call counts for its caller
        if "[kernel" in key:
            continue
        hit = next((name for name, rx in kind_res if rx.search(key)), None)
        if hit:
            kind = hit
            break
    return phase, kind


def samples(path):
    header = re.compile(r"^(\S.*?)\s+(\d+)\s+(\d+\.\d+):\s+(\d+)\s")
    frame = re.compile(r"^\s+[0-9a-f]+\s+(.*?)\s+\((.*)\)$")
    current = None
    with open(path, errors="replace") as text:
        for line in text:
            m = header.match(line)
            if m:
                if current:
                    yield current
                current = (m.group(1), int(m.group(2)), float(m.group(3)), int(m.group(4)), [])
                continue
            m = frame.match(line)
            if m and current:
                current[4].append((m.group(1), m.group(2)))
    if current:
        yield current


def main():
    comm = sys.argv[1]
    runs = [(sys.argv[i], float(sys.argv[i + 1])) for i in range(2, len(sys.argv) - 1, 2)]
    by_phase = collections.defaultdict(float)
    by_kind = collections.defaultdict(float)
    cells = collections.defaultdict(float)
    starts = collections.defaultdict(list)
    other_threads = collections.defaultdict(float)
    wall = 0.0
    for path, mapped in runs:
        run = [s for s in samples(path) if s[2] <= mapped]
        # The program's clock starts at its first sample, its exec; perf's own start is left out.
        # The thread of that sample is the main thread: the program's other threads are counted apart.
        start, main_tid = min(((at, tid) for name, tid, at, _, _ in run if name == comm), default=(mapped, None))
        wall += (mapped - start) * 1e3 / len(runs)
        first = {}
        for name, tid, at, period, frames in run:
            if at < start:
                continue
            ms = period / 1e6 / len(runs)
            if name != comm:
                other_threads[name] += ms
                continue
            if tid != main_tid:
                other_threads[f"{comm} thread: {classify(frames or [('?', '?')])[1]}"] += ms
                continue
            phase, kind = classify(frames or [("?", "?")])
            by_phase[phase] += ms
            by_kind[kind] += ms
            cells[(phase, kind)] += ms
            first.setdefault(phase, (at - start) * 1e3)
        for phase, offset in first.items():
            starts[phase].append(offset)
    total = sum(by_phase.values())
    print(f"{len(runs)} runs under perf: mean exec to MapNotify {wall:.1f} ms, of it {total:.1f} ms on the CPU "
          "in the main thread")
    begin = {phase: sum(offsets) / len(offsets) for phase, offsets in starts.items()}
    print("\nphase                                         CPU ms  share  from ms   main kinds of work")
    for phase in sorted(by_phase, key=lambda p: begin[p]):
        kinds = sorted(((ms, k) for (p, k), ms in cells.items() if p == phase), reverse=True)[:3]
        detail = ", ".join(f"{k} {ms:.1f}" for ms, k in kinds)
        print(f"{phase:44s} {by_phase[phase]:7.1f} {100 * by_phase[phase] / total:5.1f}%"
              f"  {begin[phase]:6.1f}   {detail}")
    print("\nkind of work                                  CPU ms  share")
    for kind, ms in sorted(by_kind.items(), key=lambda kv: -kv[1]):
        print(f"{kind:44s} {ms:7.1f} {100 * ms / total:5.1f}%")
    if other_threads:
        print("\nother threads and processes (CPU ms): "
              + ", ".join(f"{c} {ms:.1f}" for c, ms in sorted(other_threads.items(), key=lambda kv: -kv[1])))


if __name__ == "__main__":
    main()
