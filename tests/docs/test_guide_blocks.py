"""How the guide's runnable blocks are found and their output compared."""

import pytest

import guide_blocks


def test_only_blocks_marked_runnable_are_taken():
    page = "```sh\nshown only\n```\n```sh runnable\nls\n```\n```console runnable\n$ echo a\na\n```\n```text\nx\n```\n"
    page += "```python runnable\nprint(1)\n```\n"
    assert guide_blocks.runnable_blocks(page) == [("sh", "ls\n", 4), ("console", "$ echo a\na\n", 7),
                                                  ("python", "print(1)\n", 14)]


def test_console_block_pairs_each_command_with_its_output():
    commands = guide_blocks.console_commands("$ printf 'a\\nb\\n'\na\nb\n$ true\n", 3)
    assert [(c.text, c.output) for c in commands] == [("printf 'a\\nb\\n'", ["a", "b"]), ("true", [])]


def test_console_block_joins_continued_command_lines():
    commands = guide_blocks.console_commands("$ echo a \\\n  b\na b\n", 1)
    assert [(c.text, c.output) for c in commands] == [("echo a \\\n  b", ["a b"])]


@pytest.mark.parametrize("shown, printed, matches", [
    (["a", "b"], ["a", "b"], True),
    (["a", "b"], ["a", "c"], False),
    (["a"], ["a", "b"], False),
    (["a", "b"], ["a"], False),
    (["a", "...", "z"], ["a", "b", "c", "z"], True),
    (["a", "...", "z"], ["a", "z"], True),
    (["a", "...", "z"], ["a", "b"], False),
    (["..."], [], True),
    ([], [], True),
    (["a", ""], ["a  \r", " "], True),
    (["a"], ["a", "", ""], True),
    (["a", "", "b"], ["a", "b"], False),
    (["a b"], ["a  b"], False),
])
def test_dots_stand_for_any_number_of_lines(shown, printed, matches):
    assert guide_blocks.output_matches(shown, printed) == matches
