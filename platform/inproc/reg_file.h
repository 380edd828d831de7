// Registry export files ("Windows Registry Editor Version 5.00"), read into and
// written from an InMemoryRegistry: what kvlpack stages and `reg import` loads.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Borland\Delphi\5.0\Library]
//   "Search Path"="C:\\Lib;$(DELPHI)\\Lib"     REG_SZ, with \\ and \" escaped
//   @="default value"                          the key's default (unnamed) value
//   "Count"=dword:0000002a                     REG_DWORD
//   "Blob"=hex:01,02,ff                        REG_BINARY
//   "Expand"=hex(2):25,50,41,54,48,25,00       any other type, by number
//   "Gone"=-                                   deletes the value
//   [-HKEY_CURRENT_USER\Software\Old]          deletes the key and its tree
//
// Roots: HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE (HKCU and HKLM are accepted
// too). In quoted text, \r, \n and \0 are read as Wine's reg export writes
// them. Lines that begin with ';' are comments; a hex list continues on the
// next line after a trailing backslash. "REGEDIT4" files are read the same way.
// Text is 8-bit: files are read as bytes; a UTF-16LE file (with its byte-order
// mark) is accepted when every character fits 8 bits, and the data of its
// hex(1), hex(2) and hex(7) values is narrowed the same way. Text data in hex
// form loses one terminating zero, as it is stored without it here; text data
// that ends without one is kept as such, and written back in hex form.
//
// Writing is deterministic: the header, the caller's comment lines, then every
// key of HKEY_CURRENT_USER and then HKEY_LOCAL_MACHINE in the registry's key
// order (empty keys included, so that they survive a round trip), each with its
// values in enumeration order; CR LF line ends. REG_SZ data with a line break
// or a zero character is written as hex(1), as are names that cannot be quoted.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/inproc/memory_registry.h"

namespace platform {

class RegFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Applies the file's changes to the registry, past its write restrictions.
// Throws RegFileError naming the line of the first fault; the changes of the
// lines before it have been applied.
void LoadRegFile(const std::string& contents, InMemoryRegistry& registry);
// The registry as a file; each line of the comment becomes a "; " line.
std::string SaveRegFile(const InMemoryRegistry& registry, const std::string& comment = "");

}  // namespace platform
