"""What the units' event sessions push, and when: the steps of
--event-script FILE and the steps a test writes to standard input.

Steps are JSON objects (see event_session.py for the kinds). Further keys:
  "unit": 1 or [0, 2]   the units whose sessions push the step (default: all)
  "time": -5            event time in seconds relative to now (the default 0
                        is now: a unit reports its own clock, see
                        unitclock.py)
  "absolute": true      "time" is seconds since 1970 as it stands (time 0
                        stays 0, which the client drops)
  "at_ms": 100          from the script file: pushed that long after the
                        session's subscription arrived
  "every_ms": 180000    from the script file: pushed again this long after
                        each push, for as long as the session lasts

--event-stdin         every line of standard input is one step (or a list of
                      steps), pushed at once to every open event session of
                      its units; "at_ms" is ignored there.
"""

import json
import sys
import threading

import unitclock
import unitserver

STEPS = []            # the script file's steps
SESSIONS = {}         # unit index -> set of open sessions (objects with push_now(step))
LOCK = threading.Lock()


def load(path):
    with open(path) as f:
        steps = json.load(f)
    if not isinstance(steps, list) or not all(isinstance(s, dict) for s in steps):
        raise ValueError("--event-script must hold a JSON list of objects")
    for step in steps:
        if int(step.get("every_ms", 0)) < 0:
            raise ValueError("--event-script: every_ms %r below 0" % step["every_ms"])
    return steps


def for_unit(step, unit_index):
    units = step.get("unit")
    if units is None:
        return True
    if isinstance(units, list):
        return unit_index in units
    return int(units) == unit_index


def steps_for(unit_index):
    """The script's steps of one unit, in the order of their at_ms."""
    return sorted((s for s in STEPS if for_unit(s, unit_index)), key=lambda s: s.get("at_ms", 0))


def repeat_seconds(step):
    """The pause between the pushes of a repeated step, or None."""
    every = int(step.get("every_ms", 0))
    return every / 1000.0 if every > 0 else None


def event_time(step):
    value = int(step.get("time", 0))
    if step.get("absolute"):
        return value & 0xFFFFFFFF
    return (unitclock.now() + value) & 0xFFFFFFFF


def register(unit_index, session):
    with LOCK:
        SESSIONS.setdefault(unit_index, set()).add(session)


def unregister(unit_index, session):
    with LOCK:
        SESSIONS.get(unit_index, set()).discard(session)


def push_line(line):
    """One line of standard input: a step or a list of steps."""
    try:
        value = json.loads(line)
    except ValueError as exc:
        unitserver.log("event-script: REJECT stdin line %r: %s" % (line[:80], exc))
        return
    steps = value if isinstance(value, list) else [value]
    for step in steps:
        if not isinstance(step, dict):
            unitserver.log("event-script: REJECT stdin step %r" % (step,))
            continue
        with LOCK:
            targets = [s for unit, sessions in SESSIONS.items() if for_unit(step, unit) for s in sessions]
        unitserver.log("event-script: stdin %s for %d session(s)" % (step.get("kind"), len(targets)))
        for session in targets:
            session.push_now(step)


class StdinReader:
    def __init__(self):
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        for line in sys.stdin:
            if line.strip():
                push_line(line)
        unitserver.log("event-script: standard input closed")

    def start(self):
        self.thread.start()

    def stop(self):
        pass  # a daemon thread blocked in its read; it ends with the process

    def ready_info(self):
        return {}


def add_arguments(parser):
    group = parser.add_argument_group("event script")
    group.add_argument("--event-script", help="JSON list of steps the event sessions push (see event_script.py)")
    group.add_argument("--event-stdin", action="store_true",
                       help="push the JSON steps read from standard input, one per line, at once")


def create(args, units):
    global STEPS
    STEPS = load(args.event_script) if args.event_script else []
    return StdinReader() if args.event_stdin else None
