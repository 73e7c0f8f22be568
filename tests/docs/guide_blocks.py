"""The commands the guide shows, taken from its Markdown pages.

A fenced block whose info string is ``sh runnable`` is a shell script to run
as it stands, ``python runnable`` a Python script; one marked ``console runnable`` holds commands after ``$ ``,
each followed by the output it must print (a line ``...`` stands for any
number of lines). Blocks without ``runnable`` are shown, not run: they need
a cluster, a scheduler or files a reader has and the guide does not.
"""

import dataclasses
import re

# The sample files of examples/ (make_sample.py writes them), which no page's command may change.
SAMPLE_FILES = ("ESTEL.DAT", "v1234.csv", "stars.csv", "tess_lc.fits", "make_sample.py")

FENCE = re.compile(r"^```([^\n`]*)\n(.*?)^```[ \t]*$", re.M | re.S)


@dataclasses.dataclass
class Command:
    text: str          # the shell command, continuation lines joined
    output: list       # the lines it must print; None when the block shows none
    line: int          # where the block starts in its page, for messages


def runnable_blocks(markdown):
    """(kind, body, line) of each runnable block, kind "sh", "python" or "console", in page order."""
    blocks = []
    for match in FENCE.finditer(markdown):
        words = match.group(1).split()
        if len(words) >= 2 and words[0] in ("sh", "python", "console") and "runnable" in words[1:]:
            blocks.append((words[0], match.group(2), markdown.count("\n", 0, match.start()) + 1))
    return blocks


def console_commands(body, line):
    """The commands of a console block with the output shown after each."""
    commands = []
    for row in body.splitlines():
        if row.startswith("$ "):
            commands.append(Command(row[2:], [], line))
        elif commands and commands[-1].text.endswith("\\") and not commands[-1].output:
            commands[-1].text += "\n" + row
        elif commands:
            commands[-1].output.append(row)
        else:
            raise ValueError("line %d: a console block must start with a '$ ' command" % line)
    return commands


def output_matches(shown, printed):
    """Whether the printed lines are those shown, each '...' line standing for any number of lines.

    Blanks and a CR at a line's end, and empty lines at the end, are not
    compared: a page cannot show them."""
    return _matches(_visible(shown), _visible(printed))


def _visible(lines):
    lines = [line.rstrip() for line in lines]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def _matches(shown, printed):
    if not shown:
        return not printed
    if shown[0] == "...":
        return any(_matches(shown[1:], printed[k:]) for k in range(len(printed) + 1))
    return bool(printed) and shown[0] == printed[0] and _matches(shown[1:], printed[1:])
