// Starts a program with its first thread suspended, so that a test can change
// what lies at the program's path between the program's start and its first
// instruction, then lets it run and hands on its exit code.
//   kvl_e2e_suspended READY-FILE GO-FILE PROGRAM [ARGUMENT...]
// writes READY-FILE once the program is started, waits (up to a minute) for
// GO-FILE to appear, resumes the program and waits for it. Exit code: the
// program's, or 99 when something of this went wrong.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: kvl_e2e_suspended READY-FILE GO-FILE PROGRAM [ARGUMENT...]\n");
    return 99;
  }
  std::string command_line;
  for (int i = 3; i < argc; ++i)
    command_line += std::string(i > 3 ? " " : "") + '"' + argv[i] + '"';
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &process)) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", argv[3], GetLastError());
    return 99;
  }
  HANDLE ready = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
  int waited = 0;
  while (GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES && waited < 1200) {
    Sleep(50);
    ++waited;
  }
  ResumeThread(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
