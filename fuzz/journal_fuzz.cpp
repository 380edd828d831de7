// Journal replay on arbitrary bytes: reading never fails, every entry it
// takes is recorded again as a line that reads back as the same entry, and
// replaying what it took against a scratch folder and an in-memory registry
// never crashes or throws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "archive/journal.h"
#include "platform/inproc/dir_file_system.h"
#include "platform/inproc/memory_registry.h"

namespace {

namespace fs = std::filesystem;

fs::path ScratchRoot() {
  static const fs::path root =
      fs::temp_directory_path() / ("kvl-journal-fuzz-" + std::to_string(::getpid()));
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> text(data, data + size);
  const std::vector<archive::JournalEntry> entries = archive::JournalEntries(text);

  std::error_code ignored;
  fs::remove_all(ScratchRoot(), ignored);
  fs::create_directories(ScratchRoot() / "C" / "KVL");
  platform::DirFileSystem files(ScratchRoot());
  files.AddDrive('C');

  // Recorded again, the entries read back as they were.
  {
    archive::Journal again(files, "C:\\KVL\\again.jnl");
    for (const archive::JournalEntry& entry : entries) again.Record(entry);
    const std::vector<std::uint8_t> written =
        entries.empty() ? std::vector<std::uint8_t>{} : files.LoadFile("C:\\KVL\\again.jnl");
    if (archive::JournalEntries(written) != entries) std::abort();
  }

  platform::InMemoryRegistry registry;
  archive::ReplayJournal(entries, files, registry);
  return 0;
}
