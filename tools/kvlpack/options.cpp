/*
 * Parses a command's words against its option table and prints the same table as help. The
 * constructor does all the checking and files each option under its table name, whichever spelling
 * was typed; the lookups then only scan that list in the order given.
 */
#include "tools/kvlpack/options.h"

#include "tools/kvlpack/kvlpack.h"

namespace kvlpack {
namespace {

// The column where the meanings start.
constexpr std::size_t kMeaningColumn = 26;

const Option* FindOption(const OptionTable& table, const std::string& word) {
  for (const Option& option : table) {
    if (word == option.name || (option.alias != nullptr && word == option.alias)) return &option;
  }
  return nullptr;
}

}  // namespace

std::string OptionsHelp(const OptionTable& table) {
  std::string help;
  for (const Option& option : table) {
    std::string head = std::string("  ") + option.name;
    if (option.value != nullptr) head += std::string(" ") + option.value;
    // At least two blanks must fit before the meaning. "  --title T" has 11 characters and gets 15
    // blanks; a head of 25 or more puts its meaning on the next line.
    head += head.size() + 2 <= kMeaningColumn ? std::string(kMeaningColumn - head.size(), ' ')
                                              : "\n" + std::string(kMeaningColumn, ' ');
    std::string meaning = option.help;
    if (option.alias != nullptr) meaning += std::string(" (") + option.alias + " too)";
    for (std::size_t at = 0; (at = meaning.find('\n', at)) != std::string::npos; at += 1)
      meaning.insert(at + 1, std::string(kMeaningColumn, ' '));
    help += head + meaning + "\n";
  }
  return help;
}

Arguments::Arguments(int argc, char** argv, const OptionTable& table) {
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    // Only two dashes make an option: "-x" is positional, and "--title=T" is looked up whole, not
    // split at the equals sign.
    if (word.rfind("--", 0) != 0) {
      positional_.push_back(word);
      continue;
    }
    const Option* option = FindOption(table, word);
    if (option == nullptr) throw UsageError("unknown option " + word);
    if (option->value == nullptr) {
      given_.emplace_back(option->name, "");
      continue;
    }
    if (i + 1 >= argc) throw UsageError(word + " wants a value (" + option->value + ")");
    // The next word is taken as it is, even when it starts with "--", and the increment keeps the
    // loop from reading it again.
    given_.emplace_back(option->name, argv[++i]);
  }
}

bool Arguments::Has(const std::string& name) const {
  for (const auto& given : given_) {
    if (given.first == name) return true;
  }
  return false;
}

std::optional<std::string> Arguments::Value(const std::string& name) const {
  std::optional<std::string> last;
  for (const auto& given : given_) {
    // A switch that was given yields an empty string, not nullopt, so ValueOr uses its fallback
    // only when the option is absent.
    if (given.first == name) last = given.second;
  }
  return last;
}

std::vector<std::string> Arguments::Values(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& given : given_) {
    if (given.first == name) values.push_back(given.second);
  }
  return values;
}

std::string Arguments::ValueOr(const std::string& name, const std::string& fallback) const {
  return Value(name).value_or(fallback);
}

}  // namespace kvlpack
