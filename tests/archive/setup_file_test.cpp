// The single setup program: a payload appended to the program, found again
// with or without a signature behind it, and refused when any part of the
// file was changed; the version resource written in the vendor's name.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/pe_file.h"
#include "archive/setup_file.h"
#include "archive/sha256.h"
#include "archive/version_info.h"
#include "tests/common/case_names.h"

namespace archive {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A small 32-bit program with kvlsetup.exe's resources (tests/data/pe).
Bytes TinyProgram() {
  std::ifstream in(KVL_TEST_DATA_DIR "/pe/tiny.exe", std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct Member {
  std::string name;
  Bytes bytes;
};

const std::vector<Member>& SampleMembers() {
  static const std::vector<Member> members = [] {
    Bytes data(70000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return std::vector<Member>{
        {"kvlsetup.ini", Text("[Settings]\r\nArchiveFile=grid.dat\r\n")},
        {"grid.dat", data},
        {"license.rtf", Text("{\\rtf1 Terms.}")},
        {"empty.txt", {}},
    };
  }();
  return members;
}

Bytes SetupOf(const Bytes& program, const std::vector<Member>& members = SampleMembers()) {
  std::vector<PayloadSource> sources;
  for (const Member& member : members)
    sources.push_back({member.name, member.bytes.data(), member.bytes.size()});
  Bytes file;
  WriteSetupFile(program, sources, [&](const std::uint8_t* data, std::size_t size) {
    file.insert(file.end(), data, data + size);
  });
  return file;
}

// What a signing tool does to a file: zeros to a multiple of 8, a certificate
// table behind them, its place in the header, a new checksum.
Bytes Signed(Bytes file) {
  const auto layout = ReadPeLayout(file.data(), file.size());
  file.resize((file.size() + 7) / 8 * 8, 0);
  const auto table = static_cast<std::uint32_t>(file.size());
  const Bytes certificate(1200, 0x5A);
  file.insert(file.end(), certificate.begin(), certificate.end());
  WriteLe32(&file[layout->certificate_entry_offset], table);
  WriteLe32(&file[layout->certificate_entry_offset + 4],
            static_cast<std::uint32_t>(certificate.size()));
  WriteLe32(&file[layout->checksum_offset], 0x00012345);
  return file;
}

TEST(SetupFile, TheProgramIsASoundWindowsProgramWithAStringTable) {
  const Bytes program = TinyProgram();
  const auto layout = ReadPeLayout(program.data(), program.size());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->machine, 0x14c);
  EXPECT_EQ(layout->image_end, program.size());
  std::size_t sections_end = 0;
  for (const PeSection& section : layout->sections)
    sections_end = std::max<std::size_t>(sections_end, section.raw_offset + section.raw_size);
  EXPECT_LT(sections_end, program.size()) << "the fixture should end in a string table";
}

TEST(SetupFile, WhatIsWrittenReadsBackWithEveryMemberAndTheProgramApart) {
  const Bytes program = TinyProgram();
  for (const bool sign : {false, true}) {
    SCOPED_TRACE(sign ? "signed" : "unsigned");
    const Bytes file = sign ? Signed(SetupOf(program)) : SetupOf(program);
    const SetupContents contents = ReadSetupFile(file);
    ASSERT_EQ(contents.kind, SetupContents::Kind::Payload) << contents.damage;
    EXPECT_EQ(contents.program_size, program.size());
    ASSERT_EQ(contents.members.size(), SampleMembers().size());
    for (std::size_t i = 0; i < contents.members.size(); ++i) {
      const PayloadMember& member = contents.members[i];
      EXPECT_EQ(member.name, SampleMembers()[i].name);
      EXPECT_EQ(Bytes(file.begin() + member.offset, file.begin() + member.offset + member.size),
                SampleMembers()[i].bytes)
          << member.name;
    }
    ASSERT_NE(FindPayloadMember(contents, "GRID.DAT"), nullptr);
    EXPECT_EQ(FindPayloadMember(contents, "grid.dat")->size, 70000u);
    EXPECT_EQ(FindPayloadMember(contents, "info.rtf"), nullptr);
    // The program part is the program again: it runs as a plain one.
    const Bytes alone = ProgramWithoutPayload(file, contents);
    EXPECT_EQ(ReadSetupFile(alone).kind, SetupContents::Kind::Plain);
    Bytes expected = program;
    if (sign)
      WriteLe32(&expected[ReadPeLayout(file.data(), file.size())->checksum_offset], 0x12345);
    EXPECT_EQ(alone, expected);
  }
}

TEST(SetupFile, AProgramWithoutPayloadIsPlainSignedOrNot) {
  const Bytes program = TinyProgram();
  const Bytes not_a_program = Text("MZ kvlsetup");
  for (const Bytes& file : {program, Signed(program), not_a_program, Bytes{}}) {
    const SetupContents contents = ReadSetupFile(file);
    EXPECT_EQ(contents.kind, SetupContents::Kind::Plain) << contents.damage;
    EXPECT_TRUE(contents.members.empty());
  }
}

TEST(SetupFile, RefusesAProgramThatAlreadyCarriesData) {
  const Bytes program = TinyProgram();
  for (const Bytes& carrier : {Signed(program), SetupOf(program)}) {
    EXPECT_THROW(SetupOf(carrier), std::invalid_argument);
  }
  EXPECT_THROW(SetupOf(Text("#!/bin/sh\n")), std::invalid_argument);
}

// A change to one part of a setup program: what it does to the file and what
// the reader must say.
struct Damage {
  const char* name;
  void (*change)(Bytes& file, const SetupContents& sound);
  const char* phrase;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

void Flip(Bytes& file, std::size_t at) { file.at(at) ^= 0x01; }
std::size_t TrailerStart(const Bytes& file) { return file.size() - kSetupTrailerSize; }

const Damage kDamages[] = {
    {"ByteOfTheProgramCode", [](Bytes& f, const SetupContents&) { Flip(f, 0x400); },
     "program part"},
    {"ByteOfTheProgramHeader", [](Bytes& f, const SetupContents&) { Flip(f, 0x4e); },
     "program part"},
    {"LastByteOfTheProgram", [](Bytes& f, const SetupContents& s) { Flip(f, s.program_size - 1); },
     "program part"},
    {"FirstByteOfThePayload", [](Bytes& f, const SetupContents& s) { Flip(f, s.program_size); },
     "payload"},
    {"ByteOfAMember",
     [](Bytes& f, const SetupContents& s) { Flip(f, s.members[1].offset + 40000); }, "payload"},
    {"ByteOfAMemberName",
     [](Bytes& f, const SetupContents& s) { Flip(f, s.members[2].offset - 9 - 3); }, "payload"},
    {"TrailerMagic", [](Bytes& f, const SetupContents&) { Flip(f, TrailerStart(f)); },
     "trailer is missing or damaged"},
    {"TrailerEnd", [](Bytes& f, const SetupContents&) { Flip(f, f.size() - 1); },
     "trailer is missing or damaged"},
    {"TrailerFormat", [](Bytes& f, const SetupContents&) { Flip(f, TrailerStart(f) + 8); },
     "format"},
    {"TrailerPayloadOffset", [](Bytes& f, const SetupContents&) { Flip(f, TrailerStart(f) + 16); },
     "does not fit"},
    // One byte less is padding, or the payload's digest no longer matches.
    {"TrailerPayloadSize", [](Bytes& f, const SetupContents&) { Flip(f, TrailerStart(f) + 24); },
     "payload"},
    {"TrailerProgramDigest", [](Bytes& f, const SetupContents&) { Flip(f, TrailerStart(f) + 40); },
     "program part"},
    {"TrailerPayloadDigest", [](Bytes& f, const SetupContents&) { Flip(f, TrailerStart(f) + 70); },
     "payload"},
    {"LastByteCut", [](Bytes& f, const SetupContents&) { f.pop_back(); },
     "trailer is missing or damaged"},
    {"BytesAppended", [](Bytes& f, const SetupContents&) { f.insert(f.end(), 8, 'x'); },
     "trailer is missing or damaged"},
    {"PayloadCutOut",
     [](Bytes& f, const SetupContents& s) {
       f.erase(f.begin() + static_cast<std::ptrdiff_t>(s.program_size),
               f.begin() + static_cast<std::ptrdiff_t>(TrailerStart(f)));
     },
     "does not fit"},
    {"SignatureEntryPastTheEnd",
     [](Bytes& f, const SetupContents&) {
       const auto layout = ReadPeLayout(f.data(), f.size());
       WriteLe32(&f[layout->certificate_entry_offset], static_cast<std::uint32_t>(f.size()));
       WriteLe32(&f[layout->certificate_entry_offset + 4], 16);
     },
     "signature"},
    // Offset plus size comes to the file's size only when summed in 32 bits,
    // as a 32-bit size_t sums them.
    {"SignatureEntryWrappingToTheFileSize",
     [](Bytes& f, const SetupContents&) {
       const auto layout = ReadPeLayout(f.data(), f.size());
       const auto past_the_end = static_cast<std::uint32_t>(f.size() + 0x1000);
       WriteLe32(&f[layout->certificate_entry_offset], past_the_end);
       WriteLe32(&f[layout->certificate_entry_offset + 4], 0u - 0x1000u);
     },
     "signature"},
    {"SignatureEntryAtTheTopOfTheAddressRange",
     [](Bytes& f, const SetupContents&) {
       const auto layout = ReadPeLayout(f.data(), f.size());
       WriteLe32(&f[layout->certificate_entry_offset], 0xFFFFFFF8u);
       WriteLe32(&f[layout->certificate_entry_offset + 4],
                 static_cast<std::uint32_t>(f.size() + 8));
     },
     "signature"},
};

class SetupFileDamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(SetupFileDamageTest, IsFoundAndNamedWhetherOrNotTheFileIsSigned) {
  const Bytes program = TinyProgram();
  for (const bool sign : {false, true}) {
    SCOPED_TRACE(sign ? "signed" : "unsigned");
    Bytes file = SetupOf(program);
    const SetupContents sound = ReadSetupFile(file);
    ASSERT_EQ(sound.kind, SetupContents::Kind::Payload);
    GetParam().change(file, sound);
    // A signature added after the damage still leaves the damage to be found,
    // except where the damage was to the signature's entry itself.
    if (sign && std::string(GetParam().phrase) != "signature") file = Signed(file);
    const SetupContents contents = ReadSetupFile(file);
    EXPECT_EQ(contents.kind, SetupContents::Kind::Damaged);
    EXPECT_NE(contents.damage.find(GetParam().phrase), std::string::npos) << contents.damage;
    EXPECT_TRUE(contents.members.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(EachPart, SetupFileDamageTest, ::testing::ValuesIn(kDamages),
                         kvl_test::CaseName());

// A setup made by hand: `payload` behind the program, padded, and a trailer
// whose two numbers are stated as given; the digests are those of the program
// and of the payload as they are, so that a reader that gets past the numbers
// goes on to read the payload's list.
Bytes HandMadeSetup(const Bytes& program, const Bytes& payload, std::uint64_t stated_offset,
                    std::uint64_t stated_size) {
  const auto layout = ReadPeLayout(program.data(), program.size());
  Bytes file = program;
  file.insert(file.end(), payload.begin(), payload.end());
  file.resize((file.size() + 7) / 8 * 8, 0);
  const std::size_t trailer = file.size();
  file.resize(trailer + kSetupTrailerSize, 0);
  std::memcpy(&file[trailer], "KVLSETUP", 8);
  WriteLe32(&file[trailer + 8], 1);
  WriteLe64(&file[trailer + 16], stated_offset);
  WriteLe64(&file[trailer + 24], stated_size);
  const Sha256Digest program_digest = SetupProgramDigest(file.data(), *layout);
  const Sha256Digest payload_digest = Sha256Of(payload.data(), payload.size());
  std::memcpy(&file[trailer + 32], program_digest.data(), 32);
  std::memcpy(&file[trailer + 64], payload_digest.data(), 32);
  std::memcpy(&file[trailer + 96], "KVLTRAIL", 8);
  return file;
}

// A payload's list: "KVLPAYL1", the stated count, then one member whose name
// length and size are stated as given, followed by `name` and `bytes`.
Bytes HandMadePayload(std::uint32_t count, std::uint32_t name_size, std::uint64_t size,
                      const std::string& name = "grid.dat", const Bytes& bytes = Bytes(40, 7)) {
  Bytes payload = Text("KVLPAYL1");
  payload.resize(12);
  WriteLe32(&payload[8], count);
  payload.resize(16);
  WriteLe32(&payload[12], name_size);
  payload.insert(payload.end(), name.begin(), name.end());
  payload.resize(payload.size() + 8);
  WriteLe64(&payload[payload.size() - 8], size);
  payload.insert(payload.end(), bytes.begin(), bytes.end());
  return payload;
}

// Numbers a setup states that only fit when summed or narrowed in 32 bits (as
// a 32-bit size_t would), or that wrap even 64 bits: each must read as
// damaged, in the 64-bit build and the 32-bit one alike.
struct StatedNumbers {
  const char* name;
  std::uint32_t count;
  std::uint32_t name_size;
  std::uint64_t member_size;
  std::uint64_t offset_past_the_image;  // the trailer's offset: the image's end plus this
  std::int64_t size_past_the_payload;   // the trailer's size: the payload's plus this
  const char* phrase;                   // nullptr: sound
};

void PrintTo(const StatedNumbers& numbers, std::ostream* out) { *out << numbers.name; }

constexpr std::uint64_t k4G = std::uint64_t{1} << 32;
constexpr std::uint64_t kTop = ~std::uint64_t{0};

const StatedNumbers kStatedNumbers[] = {
    {"AsWritten", 1, 8, 40, 0, 0, nullptr},
    {"PayloadOffsetFourGigabytesOn", 1, 8, 40, k4G, 0, "does not fit"},
    {"PayloadOffsetAtTheTop", 1, 8, 40, kTop - 0xFFFF, 0, "does not fit"},
    {"PayloadSizeFourGigabytesMore", 1, 8, 40, 0, std::int64_t{1} << 32, "does not fit"},
    {"PayloadSizeAtTheTop", 1, 8, 40, 0, -1 - 0x10000, "does not fit"},
    {"MemberCountAtTheTop", 0xFFFFFFFF, 8, 40, 0, 0, "malformed"},
    {"NameLengthAtTheTop", 1, 0xFFFFFFFF, 40, 0, 0, "malformed"},
    {"NameLengthWrappingBackToTheName", 1, 0xFFFFFFF4, 40, 0, 0, "malformed"},
    {"MemberSizeFourGigabytesMore", 1, 8, k4G + 40, 0, 0, "malformed"},
    {"MemberSizeWrappingToTheListsStart", 1, 8, kTop - 27, 0, 0, "malformed"},
    {"MemberSizeAtTheTop", 1, 8, kTop, 0, 0, "malformed"},
};

class SetupFileStatedNumbersTest : public ::testing::TestWithParam<StatedNumbers> {};

TEST_P(SetupFileStatedNumbersTest, AreCheckedInSixtyFourBitsBeforeTheyAreUsed) {
  const StatedNumbers& numbers = GetParam();
  const Bytes program = TinyProgram();
  const Bytes payload = HandMadePayload(numbers.count, numbers.name_size, numbers.member_size);
  const Bytes file =
      HandMadeSetup(program, payload, program.size() + numbers.offset_past_the_image,
                    payload.size() + static_cast<std::uint64_t>(numbers.size_past_the_payload));
  const SetupContents contents = ReadSetupFile(file);
  if (numbers.phrase == nullptr) {
    ASSERT_EQ(contents.kind, SetupContents::Kind::Payload) << contents.damage;
    ASSERT_EQ(contents.members.size(), 1u);
    EXPECT_EQ(contents.members[0].name, "grid.dat");
    EXPECT_EQ(contents.members[0].offset, program.size() + 32);
    EXPECT_EQ(contents.members[0].size, 40u);
    return;
  }
  EXPECT_EQ(contents.kind, SetupContents::Kind::Damaged);
  EXPECT_NE(contents.damage.find(numbers.phrase), std::string::npos) << contents.damage;
  EXPECT_TRUE(contents.members.empty());
}

INSTANTIATE_TEST_SUITE_P(Each, SetupFileStatedNumbersTest, ::testing::ValuesIn(kStatedNumbers),
                         kvl_test::CaseName());

TEST(SetupFile, TheFieldsASigningToolRewritesAreNoDamage) {
  Bytes file = SetupOf(TinyProgram());
  const auto layout = ReadPeLayout(file.data(), file.size());
  WriteLe32(&file[layout->checksum_offset], 0xCAFEF00D);
  EXPECT_EQ(ReadSetupFile(file).kind, SetupContents::Kind::Payload);
}

std::string Hex(const Sha256Digest& digest) {
  std::string text;
  for (const std::uint8_t byte : digest) {
    const char* const digits = "0123456789abcdef";
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

TEST(Sha256, GivesTheStandardsDigestsFedWholeOrInPieces) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    const Bytes input = Text(c.input);
    EXPECT_EQ(Hex(Sha256Of(input.data(), input.size())), c.digest) << c.input.size();
    Sha256 pieces;
    for (std::size_t at = 0, step = 1; at < input.size(); at += step, step = step * 3 % 97 + 1)
      pieces.Update(input.data() + at, std::min(step, input.size() - at));
    EXPECT_EQ(Hex(pieces.Finish()), c.digest) << c.input.size();
  }
}

TEST(VersionInfo, TheBuildsOwnReadsAsTheInstallersName) {
  const auto info = ReadVersionInfo(TinyProgram());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->strings.at("ProductName"), "KVL Installer");
  EXPECT_EQ(info->strings.at("FileVersion"), "1.0.0.0");
  EXPECT_EQ(info->product_version[0], 1);
}

TEST(VersionInfo, WrittenInTheVendorsNameReadsBackAndTheProgramStaysSound) {
  Bytes program = TinyProgram();
  auto info = ReadVersionInfo(program);
  ASSERT_TRUE(info);
  info->strings["ProductName"] = "Tidewater Gauges";
  info->strings["CompanyName"] = "Tidewater Instruments Ltd.";
  info->strings["ProductVersion"] = "2.1.3 beta";
  info->strings["FileDescription"] = "Tidewater Gauges Setup \xE2\x80\x93 M\xC3\xBCller";
  info->strings.erase("InternalName");
  info->product_version[0] = 2;
  info->product_version[1] = 1;
  info->product_version[2] = 3;
  info->product_version[3] = 0;
  const std::size_t size = program.size();
  WriteVersionInfo(program, *info);
  EXPECT_EQ(program.size(), size);

  const auto read = ReadVersionInfo(program);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->strings, info->strings);
  EXPECT_EQ(std::vector<std::uint16_t>(read->product_version, read->product_version + 4),
            (std::vector<std::uint16_t>{2, 1, 3, 0}));
  EXPECT_EQ(std::vector<std::uint16_t>(read->file_version, read->file_version + 4),
            (std::vector<std::uint16_t>{1, 0, 0, 0}));
  // Written again with other texts: the space is reused, not used up.
  info->strings["ProductName"] = "G";
  WriteVersionInfo(program, *info);
  EXPECT_EQ(ReadVersionInfo(program)->strings.at("ProductName"), "G");
  EXPECT_EQ(ReadSetupFile(SetupOf(program)).kind, SetupContents::Kind::Payload);
}

TEST(VersionInfo, TextsPastTheSpaceAreRefusedAndTheProgramIsLeftAlone) {
  Bytes program = TinyProgram();
  const Bytes before = program;
  auto info = ReadVersionInfo(program);
  ASSERT_TRUE(info);
  info->strings["Comments"] = std::string(kVersionSpaceSize, 'x');
  EXPECT_THROW(WriteVersionInfo(program, *info), std::invalid_argument);
  EXPECT_EQ(program, before);
  Bytes no_program = Text("MZ nothing");
  EXPECT_THROW(WriteVersionInfo(no_program, *info), std::invalid_argument);
  EXPECT_FALSE(ReadVersionInfo(no_program));
}

TEST(VersionInfo, VersionNumbersAreOneToFourDecimalParts) {
  struct Case {
    const char* text;
    std::vector<std::uint16_t> parts;  // empty: not numbers
  };
  const Case cases[] = {{"2", {2}},        {"2.1.3", {2, 1, 3}}, {"1.2.3.65535", {1, 2, 3, 65535}},
                        {"1.2.3.4.5", {}}, {"2.1 beta", {}},     {"65536", {}},
                        {"", {}},          {"2..1", {}},         {"v2", {}},
                        {"2.", {}}};
  for (const Case& c : cases) {
    const auto parts = ParseVersionNumbers(c.text);
    EXPECT_EQ(parts.value_or(std::vector<std::uint16_t>{}), c.parts) << c.text;
  }
}

}  // namespace
}  // namespace archive
