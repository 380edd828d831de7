// The running program's own file, opened once when the program starts, so
// that what the program reads of itself (a setup program's payload) comes from
// the very file that runs and that the system's trust check looked at: no file
// put at the program's path later can take its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What the system's trust check says of the file's Authenticode signature.
enum class SignatureVerdict {
  None,    // the file carries no signature
  Holds,   // the signature covers the file as it is (whether or not this machine
           // trusts its signer yet: an unknown signer is no broken signature)
  Broken,  // a signature that does not match the file, is malformed, or whose
           // signer was revoked or distrusted on this machine
};

struct SignatureCheck {
  SignatureVerdict verdict = SignatureVerdict::None;
  std::string detail;  // the check's own result, for the diagnostic log
};

class ProgramFile {
 public:
  virtual ~ProgramFile() = default;

  // Empty when the file is open and known to be the one the program runs
  // from; else why not (it could not be opened, or the file at the program's
  // path is another one: the program's file was moved or replaced after it
  // started).
  virtual std::string Failure() const = 0;
  // The file's size; 0 when it is not open.
  virtual std::uint64_t Size() = 0;
  // Reads [offset, offset + size) of the file; throws FileError when the bytes
  // are not there or cannot be read.
  virtual void Read(std::uint64_t offset, std::uint8_t* out, std::size_t size) = 0;
  // The system's trust check of the file's signature, run on the open file.
  virtual SignatureCheck CheckSignature() = 0;
};

}  // namespace platform
