// The vendor's signing command, run on a finished file, which it must sign in
// place: `bundle --sign-command "signtool sign /f vendor.pfx /fd SHA256
// {file}"`. (A tool that cannot write over its input signs to a new file and
// moves that back, as the README shows for osslsigncode; the file must carry
// its certificate table afterwards, or bundle fails.)
//
// The command is split into words as a shell would split plain words and
// quotes ('...' and "..." keep blanks; nothing else is special), every
// "{file}" in a word is replaced by the file's path, and the first word is
// started as a program with the rest as its arguments: no shell ever reads
// the path, so no name of a file can run anything.
#pragma once

#include <string>
#include <vector>

namespace kvlpack {

// The words with {file} replaced; throws UsageError for an empty command,
// an unclosed quote, or a command that never names {file}.
std::vector<std::string> SignCommandWords(const std::string& command, const std::string& file);

// Runs the command on the file and waits for it; throws ToolError when it
// cannot be started or ends with another status than 0.
void RunSignCommand(const std::string& command, const std::string& file);

}  // namespace kvlpack
