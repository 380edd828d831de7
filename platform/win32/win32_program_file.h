// The running program's own file on Windows (platform/program_file.h). It is
// opened by the path the loader gives for the program, for reading and with
// FILE_SHARE_READ only: while the program runs nobody can open it to write,
// delete or rename it (a rename needs DELETE access). That the file behind the
// handle is the program's own image is proven with the system's own test of
// two mapped views (below), since a file may have been put at the path between
// the program's start and the open. Windows-only.
#pragma once

#include <string>

#include "platform/program_file.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/windows_api.h"

namespace platform {

class Win32ProgramFile : public ProgramFile {
 public:
  // Opens the file of the module `image` (the program: GetModuleHandleW(nullptr)).
  explicit Win32ProgramFile(HMODULE image);

  std::string Failure() const override { return failure_; }
  std::uint64_t Size() override;
  void Read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override;
  SignatureCheck CheckSignature() override;

 private:
  std::wstring path_;
  UniqueKernelHandle file_;
  std::string failure_;
};

// The verdict of WinVerifyTrust's result (an HRESULT) on a file that carries
// a certificate table, with the result as a phrase. Only the results that say
// the signer is unknown here, expired or unchecked for revocation count as a
// signature that holds; every other failure is a broken one.
SignatureCheck SignatureVerdictOf(long result);

}  // namespace platform
