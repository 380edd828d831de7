// The single setup program that `bundle --setup` writes: kvlsetup.exe with
// the vendor's version resource, the files of the installer's folder as its
// payload (archive/setup_file.h), signed by the vendor's own command.
//
// When a sign command is given, the program is marked as the uninstaller
// (archive/program_role.h), signed on its own first and goes into the payload
// as "kvlsetup.exe": the installer leaves that signed copy in the install
// directory as the uninstaller, without the payload, and it uninstalls only.
// (Cutting the payload off the signed setup would break its signature, and
// signing the copy on the user's machine is impossible: the key stays with
// the vendor.) Without a sign command the installer cuts the program part off
// its own file instead and marks it, and the setup is smaller by a program.
//
// Everything is assembled in a fresh folder beside the output and moved into
// place only when the signed result reads back as a sound setup; with a sign
// command, both the program copy and the setup must then carry a certificate
// table (the setup's behind its payload, so that the signature covers it).
#pragma once

#include <string>
#include <vector>

#include "tools/kvlpack/kvlpack.h"

namespace kvlpack {

struct NamedFile {
  std::string name;
  Bytes bytes;
};

struct SetupProgram {
  std::string program_path;  // for messages
  Bytes program;             // a 32-bit Windows program, checked
  std::string title;
  std::string version;           // empty: not given
  std::string publisher;         // empty: not given
  std::string sign_command;      // empty: the setup is not signed
  std::vector<NamedFile> files;  // the settings first, then what they name
  std::string copyright;         // empty: not given
};

// Writes the setup program to `out_path` (which must not exist); returns its
// size. Throws ToolError; nothing stays behind on failure.
std::size_t WriteSetupProgram(const std::string& out_path, const SetupProgram& setup);

// Fills the program's version resource in the vendor's name.
void FillVersionResource(Bytes& program, const SetupProgram& setup, const std::string& file_name);

}  // namespace kvlpack
