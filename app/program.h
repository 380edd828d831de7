// The whole program for one command line. Without switches it is the wizard
// alone (exit code 0 on every way out; a setup program whose payload is
// damaged says so and ends with 1 before anything else). With switches it
// reads them, keeps the diagnostic log that /LOG asks for, answers boxes as
// the switches say, lets the wizard drive itself for /SILENT and /VERYSILENT,
// and ends with the exit code of how the run went (app/exit_codes.h).
#pragma once

#include <string>

#include "app/app_services.h"
#include "app/command_line.h"
#include "ui/ui.h"

namespace app {

// The program's version, as its version resource gives it.
extern const char* const kProgramVersion;

// Whether the run shows windows at all: /VERYSILENT shows none, so the
// caller makes no window backend for it.
bool ShowsWindows(const ParsedCommandLine& command_line);

// `command_line` is the text as Windows handed it over (for the log);
// `backend` is null for a run without windows.
int RunProgram(const std::string& command_line, const ParsedCommandLine& parsed,
               ui::Backend* backend, const AppServices& services);

}  // namespace app
