// A command's options, declared once: the same table parses the command's
// arguments and prints its help, so that the help names exactly the options
// the command takes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kvlpack {

struct Option {
  const char* name;             // "--title"
  const char* value;            // the value's word in the help ("T"); nullptr: a switch
  const char* help;             // what it means; "\n" starts a further line of the help
  const char* alias = nullptr;  // another spelling taken as the same ("--license")
};

using OptionTable = std::vector<Option>;

// The help's option lines: "  --name VALUE   meaning", the meaning's further
// lines indented below it, an alias named after the meaning.
std::string OptionsHelp(const OptionTable& table);

// A command's arguments read against its table: every word that starts with
// "--" is an option of the table (its value the word after it), every other
// word is positional, in the order given.
class Arguments {
 public:
  // Throws UsageError for "unknown option --x" and "--x wants a value".
  Arguments(int argc, char** argv, const OptionTable& table);

  const std::vector<std::string>& Positional() const { return positional_; }
  // By the option's name (not its alias).
  bool Has(const std::string& name) const;
  std::optional<std::string> Value(const std::string& name) const;  // the last one given
  std::vector<std::string> Values(const std::string& name) const;   // each, in order
  std::string ValueOr(const std::string& name, const std::string& fallback) const;

 private:
  std::vector<std::string> positional_;
  std::vector<std::pair<std::string, std::string>> given_;  // name, value ("" for a switch)
};

}  // namespace kvlpack
