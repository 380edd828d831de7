// Reads arbitrary bytes as a program file the way the installer and kvlpack
// do: its layout, a package's PACKAGEINFO, the version resource. No read may
// leave the buffer (AddressSanitizer watches), and what the reader reports
// must lie within the file: the header fields a signing tool rewrites and the
// bytes of every resource it finds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "archive/package_kind.h"
#include "archive/pe_file.h"
#include "archive/version_info.h"

namespace {

void Require(bool holds) {
  if (!holds) std::abort();
}

void CheckResource(const std::vector<std::uint8_t>& file, const archive::PeLayout& layout,
                   const std::optional<archive::PeResource>& resource) {
  if (!resource) return;
  Require(resource->entry_offset <= file.size() && file.size() - resource->entry_offset >= 16);
  Require(resource->data_offset <= file.size() &&
          file.size() - resource->data_offset >= resource->size);
  Require(archive::FileOffsetOfRva(layout, resource->rva, resource->size) == resource->data_offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  if (const auto layout = archive::ReadPeLayout(file.data(), file.size())) {
    Require(layout->checksum_offset + 4 <= file.size());
    Require(layout->certificate_entry_offset + 8 <= file.size());
    Require(layout->image_end <= file.size());
    CheckResource(
        file, *layout,
        archive::FindPeResource(file, *layout, archive::kResourceTypeRcData, "PACKAGEINFO"));
    CheckResource(file, *layout,
                  archive::FindPeResource(file, *layout, archive::kResourceTypeVersion, 1));
  }
  archive::ReadPackageInfoKind(file);
  archive::ReadVersionInfo(file);
  return 0;
}
