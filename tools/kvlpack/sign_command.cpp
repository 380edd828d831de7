/*
 * Splits the vendor's signing command into words, puts the file's path into them and runs the
 * result as a child process, waiting for its end. SignCommandWords does the parsing and checking,
 * so a malformed command throws before anything is started. RunSignCommand then builds the
 * argument array for the platform and turns a failed start or a nonzero status into a ToolError.
 */
#include "tools/kvlpack/sign_command.h"

#include <cerrno>
#include <cstring>

#include "tools/kvlpack/kvlpack.h"

#ifdef _WIN32
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace kvlpack {
namespace {

constexpr const char* kFilePlaceholder = "{file}";

std::string ReplaceAll(std::string word, const std::string& file) {
  const std::string placeholder = kFilePlaceholder;
  // The search resumes behind the inserted path, so a path that itself contains "{file}" is not
  // expanded again, which would never end.
  for (std::size_t at = word.find(placeholder); at != std::string::npos;
       at = word.find(placeholder, at + file.size()))
    word.replace(at, placeholder.size(), file);
  return word;
}

#ifdef _WIN32
// An argument as the C runtime of the started program splits it back.
std::string QuoteForWindows(const std::string& arg) {
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: two before one become five, while those before
    // other characters stay as they are.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  return quoted + "\"";
}
#endif

}  // namespace

std::vector<std::string> SignCommandWords(const std::string& command, const std::string& file) {
  std::vector<std::string> words;
  std::string word;
  // Set by an opening quote too, so that '' yields an empty word instead of vanishing.
  bool in_word = false;
  char quote = 0;
  for (const char c : command) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quote != 0) throw UsageError("--sign-command: a quote is never closed");
  if (in_word) words.push_back(word);
  if (words.empty()) throw UsageError("--sign-command: is empty");
  if (command.find(kFilePlaceholder) == std::string::npos)
    throw UsageError("--sign-command: never names {file}, the file to sign");
  // Replacing after the split keeps a path with blanks or quotes in one word.
  for (std::string& each : words) each = ReplaceAll(each, file);
  return words;
}

void RunSignCommand(const std::string& command, const std::string& file) {
  const std::vector<std::string> words = SignCommandWords(command, file);
  std::vector<std::string> shown = words;
  std::vector<char*> argv;
#ifdef _WIN32
  for (std::string& word : shown) word = QuoteForWindows(word);
#endif
  // The pointers lead into the strings of shown, which must stay unchanged until the child is
  // started.
  for (std::string& word : shown) argv.push_back(word.data());
  argv.push_back(nullptr);
  int status = 0;
#ifdef _WIN32
  // The program is looked up by its unquoted name; the arguments are quoted because they are
  // joined into one command line.
  const intptr_t result = _spawnvp(_P_WAIT, words[0].c_str(), argv.data());
  if (result == -1)
    throw ToolError("--sign-command: cannot start " + words[0] + ": " + std::strerror(errno));
  status = static_cast<int>(result);
#else
  pid_t child = 0;
  const int started =
      posix_spawnp(&child, words[0].c_str(), nullptr, nullptr, argv.data(), environ);
  if (started != 0)
    throw ToolError("--sign-command: cannot start " + words[0] + ": " + std::strerror(started));
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0) {
    if (errno != EINTR) throw ToolError("--sign-command: lost " + words[0]);
  }
  // A child ended by a signal counts as failed: signal 9 gives 137.
  status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
#endif
  if (status != 0)
    throw ToolError("--sign-command: " + words[0] + " ended with status " + std::to_string(status) +
                    "; nothing was written");
}

}  // namespace kvlpack
