// A setup program: the installer's program with everything it installs from
// appended, in one file that a vendor can sign.
//
//   program   the PE image as the build made it (its version resource filled
//             in by the vendor's tool)
//   payload   "KVLPAYL1", u32 member count, then for each member: u32 name
//             length, the name, u64 size, the bytes
//   padding   0 to 7 zero bytes: the trailer ends on a multiple of 8
//   trailer   "KVLSETUP", u32 format (1), u32 0, u64 payload offset, u64
//             payload size, SHA-256 of the program, SHA-256 of the payload,
//             "KVLTRAIL" (104 bytes)
//   signature the certificate table that a signing tool appends later
//
// The payload and trailer are the PE's overlay, which an Authenticode digest
// covers, so a signature covers them. The trailer is found from the end of the
// file, or when the program is signed from where the PE's certificate-table
// entry says the signature begins; the payload must begin where the image
// ends. The program's digest leaves out the two header fields a signing tool
// rewrites (the checksum and the certificate-table entry); every other byte of
// the file is under a digest or a check of the trailer. All numbers are
// little-endian; members are looked up by name, ASCII letter case ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/pe_file.h"
#include "archive/sha256.h"

namespace archive {

inline constexpr std::size_t kSetupTrailerSize = 104;

// The members that are not files the settings name: the settings themselves,
// and the program as a folder would hold it (the signed program, when the
// setup is signed; without it, the program part of the setup stands in).
inline constexpr const char* kSetupSettingsMember = "kvlsetup.ini";
inline constexpr const char* kSetupProgramMember = "kvlsetup.exe";

// A member as the vendor's tool writes it.
struct PayloadSource {
  std::string name;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

using SetupSink = std::function<void(const std::uint8_t* data, std::size_t size)>;

// Writes program, payload, padding and trailer to `out`, in order. The program
// must be a PE whose file ends where its image ends (no overlay, no
// signature); throws std::invalid_argument otherwise, before anything is
// written.
void WriteSetupFile(const std::vector<std::uint8_t>& program,
                    const std::vector<PayloadSource>& members, const SetupSink& out);

// The digest the trailer keeps of the program part [0, layout.image_end) of
// `file`: the two fields a signing tool rewrites read as zeros.
Sha256Digest SetupProgramDigest(const std::uint8_t* file, const PeLayout& layout);

// A member as found in a setup file held in memory. Every offset and size the
// file states is checked in 64 bits against the file before it is narrowed to
// these, so a 32-bit size_t never wraps.
struct PayloadMember {
  std::string name;
  std::size_t offset = 0;  // in the file
  std::size_t size = 0;
};

struct SetupContents {
  enum class Kind {
    Plain,    // no payload: a program as the build makes it, signed or not
    Payload,  // a sound payload, its digests checked
    Damaged,  // data behind the program that is no sound payload
  };
  Kind kind = Kind::Plain;
  std::size_t program_size = 0;  // Payload: where the payload begins
  std::vector<PayloadMember> members;
  std::string damage;  // Damaged: which part and what is wrong, a phrase
};

// Looks at a whole program file. Not a PE at all reads as Plain: it is not
// for this reader to judge.
SetupContents ReadSetupFile(const std::vector<std::uint8_t>& file);

// The member of the name, or nullptr.
const PayloadMember* FindPayloadMember(const SetupContents& contents, const std::string& name);

// The program part alone, without the payload behind it: a program
// that runs as a plain one (its certificate-table entry cleared, since the
// signature is not part of it).
std::vector<std::uint8_t> ProgramWithoutPayload(const std::vector<std::uint8_t>& file,
                                                const SetupContents& contents);

}  // namespace archive
