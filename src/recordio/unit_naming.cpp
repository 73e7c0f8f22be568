/*
 * Settles the name a unit is opened under: unitFileName cuts and trims the given text, and only
 * when nothing is left turns to the command-line arguments, then to the terminal. The stored
 * arguments and the index into them are shared by all units, so each blank name moves on to the
 * next argument.
 */
#include "recordio/unit_naming.h"

#include <vector>

#include "recordio/console.h"

namespace dft {
namespace {

constexpr std::size_t NAME_TEXT_LIMIT = 81;
constexpr std::size_t ARGUMENT_LIMIT = 80;

std::vector<std::string> commandArguments;
// Starts at 1 to pass over the program name in argv[0]; a blank argument is used up too.
std::size_t nextArgumentIndex = 1;

std::string promptForName(int unitNumber) {
  const std::string prompt =
      "File name missing or blank - please enter file name\r\nUNIT " + std::to_string(unitNumber) + "? ";
  while (true) {
    console().writeRaw(prompt);
    std::string answer(trimBlanks(console().readNameLine()));
    if (!answer.empty()) return answer;
  }
}

// A blank name: the next command-line argument, else the user's answer. An
// argument that is blank itself goes straight to the prompt.
std::string resolveFileName(int unitNumber) {
  if (nextArgumentIndex < commandArguments.size()) {
    std::string_view argument = commandArguments[nextArgumentIndex++];
    std::string name(trimBlanks(argument.substr(0, ARGUMENT_LIMIT)));
    if (!name.empty()) return name;
  } else {
    endOpenLine();
  }
  return promptForName(unitNumber);
}

}  // namespace

void setCommandArguments(int argc, char** argv) {
  commandArguments.assign(argv, argv + argc);
  nextArgumentIndex = 1;
}

std::string unitFileName(int unitNumber, std::string_view nameText) {
  nameText = nameText.substr(0, NAME_TEXT_LIMIT);
  if (auto nul = nameText.find('\0'); nul != std::string_view::npos) nameText = nameText.substr(0, nul);
  std::string name(trimBlanks(nameText));
  return name.empty() ? resolveFileName(unitNumber) : name;
}

// The result is a view into the caller's characters, which must outlive it. Only spaces go, tabs
// stay; all spaces give an empty view.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Folds A to Z alone, whatever the locale; other bytes must match exactly.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace dft
