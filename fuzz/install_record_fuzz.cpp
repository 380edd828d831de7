// The install record's reader on arbitrary bytes: it never throws or reads
// outside its input, and whatever it loads is written back as a record that
// loads again to the same installations, byte for byte the same text (the
// writer and the reader agree on every entry the reader accepts).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/install_record.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const archive::LoadedRecord first = archive::ParseInstallRecord({data, data + size});
  if (first.status != archive::LoadedRecord::Status::Loaded) {
    Require(first.installations.empty() && !first.problem.empty());
    return 0;
  }
  const std::vector<std::uint8_t> written = archive::InstallRecordText(first.installations);
  const archive::LoadedRecord again = archive::ParseInstallRecord(written);
  Require(again.status == archive::LoadedRecord::Status::Loaded);
  Require(again.installations.size() == first.installations.size());
  for (std::size_t i = 0; i < again.installations.size(); ++i) {
    Require(again.installations[i].ide == first.installations[i].ide);
    Require(again.installations[i].title == first.installations[i].title);
    Require(again.installations[i].log.size() == first.installations[i].log.size());
  }
  Require(archive::InstallRecordText(again.installations) == written);
  return 0;
}
