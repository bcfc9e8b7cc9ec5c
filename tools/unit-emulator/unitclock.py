"""The units' clock: what an emulated unit stamps on its live frames and
pushed events.

A unit counts its own wall clock like a time_t (its local date and time
taken as if they were UTC).

    --unit-clock utc     the wall clock of UTC (the default): the stamps are
                         the machine's time_t
    --unit-clock local   the wall clock of the machine's own time zone (TZ),
                         as a unit set to the local time counts it
"""

import calendar
import time

CLOCKS = ("utc", "local")
CONFIG = {"clock": "utc"}


def wall_clock(moment):
    """The unit's wall clock at the time_t `moment`, counted like a time_t."""
    if CONFIG["clock"] == "local":
        return calendar.timegm(time.localtime(moment))
    return int(moment)


def now():
    """The unit's wall clock now, counted like a time_t."""
    return wall_clock(time.time())


def add_arguments(parser):
    group = parser.add_argument_group("unit clock")
    group.add_argument("--unit-clock", choices=CLOCKS, default="utc",
                       help="wall clock the units stamp their frames and events with (default utc)")


def create(args, units):
    CONFIG["clock"] = args.unit_clock
    return None
