"""The race as a user sees it on the page's screen, and in the race data file: enough to tell
that a picture shows the race of a stored file, its racers where the file has them."""
import struct
import time

BLACK, WHITE = b"\0\0\0", b"\xff\xff\xff"
SPRITE = 117                 # a racer's frame is 117 pixels wide, 18 high
PATCH = (14, 11)             # its patch, drawn over the frame
PATCH_OUT, PATCH_HOME = 64, 38  # the patch's column in the frame, running out and home


class Picture:
    """A screen (width, height, RGB pixels): the rows of the track's six lines, and for each
    lane between two of them the columns its racer covers, or None where nothing is drawn."""

    def __init__(self, width, height, pixels):
        self.width, self.pixels = width, pixels
        lines = []
        for y in range(height):
            # The track's lines are 368 pixels long; no line of text is half as long.
            if sum(self.colour(x, y) == WHITE for x in range(0, width, 2)) > 100:
                if lines and lines[-1] == y - 1:
                    lines[-1] = y
                else:
                    lines.append(y)
        self.lines, self.racers = lines, []
        for top, bottom in zip(lines, lines[1:]):
            covered = [x for x in range(width) for y in range(top + 2, bottom - 1)
                       if self.colour(x, y) not in (BLACK, WHITE)]
            self.racers.append((min(covered), max(covered)) if covered else None)

    def colour(self, x, y):
        at = (y * self.width + x) * 3
        return self.pixels[at:at + 3]

    def drawn(self):
        return len(self.lines) == 6 and all(self.racers)

    def left(self, lane, direction):
        """The racer's frame's left edge: its snout touches the frame's edge it runs to."""
        first, last = self.racers[lane]
        return last - (SPRITE - 1) if direction > 0 else first

    def patch(self, lane, direction):
        """The pixels of the lane's racer's patch, which tells the racer."""
        x = self.left(lane, direction) + (PATCH_OUT if direction > 0 else PATCH_HOME)
        y = self.lines[lane] + 6 + 2
        return b"".join(self.colour(x + i, y + j) for j in range(PATCH[1]) for i in range(PATCH[0]))


def stored_lanes(data):
    """The race data file's lanes: (racer, direction, place, y, x) each."""
    data = bytes(data)
    assert len(data) == 590, len(data)
    lanes = []
    for k in range(5):
        _, racer, direction, _, place, y, x = struct.unpack("<7h", data[520 + 14 * k:534 + 14 * k])
        lanes.append((racer, direction, place, y, x))
    return lanes


def same_race(before, after, stored, ticks):
    """before and after (Pictures) show the race of the stored file (the race data file's
    bytes), after at most `ticks` ticks on from before (a racer moves at most 4 pixels a tick):
    the track where the file has it, the same racer in each lane, each where the file has it."""
    lanes = stored_lanes(stored)
    for picture in (before, after):
        assert picture.lines == [lanes[0][3] - 6 + 30 * m for m in range(6)], \
            f"the track is at {picture.lines}, the stored race's at {lanes[0][3] - 6}"
    for k, (racer, direction, place, _, x) in enumerate(lanes):
        where = [before.left(k, direction), after.left(k, direction)]
        assert all(abs(at - x) <= 4 * ticks for at in where), \
            f"lane {k}: racer {racer} stored at {x}, drawn at {where}"
        assert before.patch(k, direction) == after.patch(k, direction), \
            f"lane {k}: another racer than {racer} after"
    return [lane[0] for lane in lanes], [lane[4] for lane in lanes]


def first_picture(canvas):
    """The first picture of the race that canvas() (width, height, pixels) gives, polled, so as
    early as the page shows it."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        picture = Picture(*canvas())
        if picture.drawn():
            return picture
        time.sleep(0.05)
    raise AssertionError("no race drawn")


def loaded(page):
    """The race data file that the page's program started from, as its folder holds it."""
    return page.evaluate("Array.from(window.fendashModule.FS.readFile('/fendash/vell.dat'))")
