"""Every link between the guide's pages leads somewhere: a file the source
holds and, after a '#', a heading of that page (as GitHub names headings)."""

import pathlib
import re

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
PAGES = [SOURCE / "README.md"] + sorted((SOURCE / "docs").glob("*.md"))


def heading_anchors(text):
    """The anchors of a page's headings: lower case, punctuation dropped, blanks as '-'."""
    return {re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
            for heading in re.findall(r"^#+ (.*)$", text, re.M)}


def test_heading_anchors_are_named_as_github_names_them():
    assert heading_anchors("## The dialogue's answer as a command: dftkit sweep\n# A, b\n") == {
        "the-dialogues-answer-as-a-command-dftkit-sweep", "a-b"}


@pytest.mark.parametrize("page", PAGES, ids=lambda page: str(page.relative_to(SOURCE)))
def test_each_link_leads_to_a_file_and_heading(page):
    text = re.sub(r"^```.*?^```", "", page.read_text(), flags=re.M | re.S)
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        linked = (page.parent / path).resolve() if path else page
        relative = linked.relative_to(SOURCE).as_posix() if linked.is_relative_to(SOURCE) else str(linked)
        assert linked.exists(), "%s links to %s, which is not there" % (page.name, relative)
        if anchor:
            assert anchor in heading_anchors(linked.read_text()), "%s links to %s: no such heading" % (
                page.name, target)
