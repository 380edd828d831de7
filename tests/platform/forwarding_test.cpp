// The interfaces leave nothing to a default, and the forwarding bases pass
// every call on: a wrapper that overrides one method changes only that one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/dialogs.h"
#include "platform/file_streams.h"
#include "platform/file_system.h"
#include "platform/inproc/memory_registry.h"
#include "platform/registry.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::RootKey;

// A file system that forgot to append: it cannot be made, so it cannot fall
// back on a rewrite of the whole file.
struct FilesWithoutAppend : platform::FileSystem {
  // None of these stub bodies ever runs, as no object of the type can exist. They are there so
  // that AppendFile is the one member still pure; with a second one missing, the assertion below
  // would hold whatever became of AppendFile.
  Bytes LoadFile(const std::string&) override { return {}; }
  void WriteFile(const std::string&, const Bytes&) override {}
  bool DeleteFile(const std::string&) override { return false; }
  bool MoveFile(const std::string&, const std::string&) override { return false; }
  bool CreateDirectory(const std::string&) override { return false; }
  bool RemoveDirectory(const std::string&) override { return false; }
  bool DirectoryExists(const std::string&) override { return false; }
  bool FileExists(const std::string&) override { return false; }
  std::optional<platform::FileStatus> StatFile(const std::string&) override { return {}; }
  bool SetAttributes(const std::string&, bool, bool) override { return false; }
  std::unique_ptr<platform::FileReader> OpenRead(const std::string&) override { return {}; }
  std::unique_ptr<platform::FileWriter> OpenWrite(const std::string&) override { return {}; }
};

// Boxes that only show: the question's name would be lost.
struct BoxesWithoutAsk : platform::Dialogs {
  platform::DialogAnswer Show(platform::DialogKind, const std::string&,
                              platform::DialogButtons) override {
    return platform::DialogAnswer::Ok;
  }
};

// The compiler decides the first four checks: when one of them no longer holds, the build stops
// before any test can run.
TEST(Interfaces, AnImplementationMustSayWhatItDoesWithEveryCall) {
  // Giving AppendFile a default body in FileSystem would make this type concrete and trip this
  // line.
  static_assert(std::is_abstract_v<FilesWithoutAppend>);
  static_assert(std::is_abstract_v<BoxesWithoutAsk>);
  // The forwarding bases must be complete, so that a wrapper can derive from one and override a
  // single method. A pure method added to an interface but not forwarded makes its base abstract,
  // which shows up here.
  static_assert(!std::is_abstract_v<platform::ForwardingFileSystem>);
  static_assert(!std::is_abstract_v<platform::ForwardingRegistry>);
  EXPECT_TRUE(std::is_abstract_v<platform::FileSystem> && std::is_abstract_v<platform::Registry>);
}

// Notes the name of each call that reaches it.
class NotedFiles : public platform::FileSystem {
 public:
  // The comma operator records the call, drops the result of Note and yields the vector. Braces
  // make it one byte of value 1; Bytes(1) would be one zero byte.
  Bytes LoadFile(const std::string& path) override { return Note("LoadFile " + path), Bytes{1}; }
  void WriteFile(const std::string& path, const Bytes&) override { Note("WriteFile " + path); }
  // Note answers true, so a forwarder that made the call but lost its answer and returned false
  // would still be caught.
  bool DeleteFile(const std::string& path) override { return Note("DeleteFile " + path); }
  bool MoveFile(const std::string& from, const std::string& to) override {
    return Note("MoveFile " + from + " " + to);
  }
  bool CreateDirectory(const std::string& path) override { return Note("CreateDirectory " + path); }
  bool RemoveDirectory(const std::string& path) override { return Note("RemoveDirectory " + path); }
  bool DirectoryExists(const std::string& path) override { return Note("DirectoryExists " + path); }
  bool FileExists(const std::string& path) override { return Note("FileExists " + path); }
  // An engaged optional, though its status is blank: has_value() is enough to show that the answer
  // came back through the wrapper.
  std::optional<platform::FileStatus> StatFile(const std::string& path) override {
    Note("StatFile " + path);
    return platform::FileStatus{};
  }
  bool SetAttributes(const std::string& path, bool, bool) override {
    return Note("SetAttributes " + path);
  }
  void AppendFile(const std::string& path, const Bytes&) override { Note("AppendFile " + path); }
  std::unique_ptr<platform::FileReader> OpenRead(const std::string& path) override {
    Note("OpenRead " + path);
    return std::make_unique<platform::MemoryFileReader>(Bytes{2});
  }
  std::unique_ptr<platform::FileWriter> OpenWrite(const std::string& path) override {
    Note("OpenWrite " + path);
    // The callback gets the gathered bytes once the writer closes, long after OpenWrite has
    // returned. So path is captured by copy, and the writer must not be closed after this object
    // is gone.
    return std::make_unique<platform::GatheringFileWriter>(
        [this, path](Bytes bytes) { Note("Closed " + path + " " + std::to_string(bytes.size())); });
  }

  std::vector<std::string> calls;

 private:
  // Returns true in every case, so the bool methods can record and answer in one expression.
  bool Note(const std::string& call) {
    calls.push_back(call);
    return true;
  }
};

// Each call carries a letter of its own, so one passed to the wrong method, or with its arguments
// swapped, leaves a different record.
TEST(ForwardingFileSystem, PassesEveryCallOnUnchanged) {
  NotedFiles inner;
  platform::ForwardingFileSystem files(inner);
  EXPECT_EQ(files.LoadFile("a"), Bytes{1});
  files.WriteFile("b", {});
  EXPECT_TRUE(files.DeleteFile("c"));
  EXPECT_TRUE(files.MoveFile("d", "e"));
  EXPECT_TRUE(files.CreateDirectory("f"));
  EXPECT_TRUE(files.RemoveDirectory("g"));
  EXPECT_TRUE(files.DirectoryExists("h"));
  EXPECT_TRUE(files.FileExists("i"));
  EXPECT_TRUE(files.StatFile("j").has_value());
  EXPECT_TRUE(files.SetAttributes("k", true, false));
  files.AppendFile("l", {});
  EXPECT_EQ(files.OpenRead("m")->Size(), 1u);
  // Opening is recorded at once, closing only when Close hands over the three bytes, hence
  // "OpenWrite n" and then "Closed n 3". The writer is declared after inner and so is destroyed
  // before it.
  const std::unique_ptr<platform::FileWriter> writer = files.OpenWrite("n");
  const std::uint8_t piece[3] = {1, 2, 3};
  writer->Write(piece, 3);
  writer->Close();
  // The whole list is compared, so a call made twice, left out or made out of order fails as well.
  EXPECT_EQ(inner.calls,
            (std::vector<std::string>{"LoadFile a", "WriteFile b", "DeleteFile c", "MoveFile d e",
                                      "CreateDirectory f", "RemoveDirectory g", "DirectoryExists h",
                                      "FileExists i", "StatFile j", "SetAttributes k",
                                      "AppendFile l", "OpenRead m", "OpenWrite n", "Closed n 3"}));
}

TEST(ForwardingRegistry, WritesReachTheRegistryBeneathAndReadsComeFromIt) {
  platform::InMemoryRegistry inner;
  platform::ForwardingRegistry registry(inner);
  const RootKey user = RootKey::CurrentUser;
  const std::string key = "\\Software\\KVL\\Test";
  const platform::RawRegistryValue raw{platform::reg_type::kBinary, {1, 2, 3}};

  // Creating the subkey also creates the key above it, which the writes below need.
  registry.CreateKey(user, key + "\\Sub");
  registry.WriteString(user, key, "text", "grid");
  registry.WriteDword(user, key, "number", 7);
  registry.WriteRaw(user, key, "raw", raw);

  // These reads go round the wrapper. A wrapper that kept values in a store of its own would agree
  // with itself in the later reads, but not here.
  EXPECT_EQ(inner.ReadValue(user, key, "text").text, "grid");
  EXPECT_EQ(inner.ReadDword(user, key, "number"), 7u);
  EXPECT_EQ(inner.ReadRaw(user, key, "raw"), raw);
  EXPECT_TRUE(registry.KeyExists(user, key));
  EXPECT_TRUE(registry.KeyOpensForWrite(user, key));
  EXPECT_EQ(registry.ReadValue(user, key, "text").text, "grid");
  EXPECT_EQ(registry.ReadDword(user, key, "number"), 7u);
  EXPECT_EQ(registry.ReadRaw(user, key, "raw"), raw);
  // Compared with what the inner registry answers rather than with a fixed list, so the order of
  // the names is left to that registry.
  EXPECT_EQ(registry.ValueNames(user, key), inner.ValueNames(user, key));
  EXPECT_EQ(registry.SubKeyNames(user, key), (std::vector<std::string>{"Sub"}));

  EXPECT_TRUE(registry.DeleteValue(user, key, "text"));
  EXPECT_TRUE(registry.DeleteEmptyKey(user, key + "\\Sub"));
  // A deleted value reads back as kind Missing; reading it does not throw.
  EXPECT_EQ(inner.ReadValue(user, key, "text").kind, platform::RegistryValue::Kind::Missing);
  EXPECT_FALSE(inner.KeyExists(user, key + "\\Sub"));
}

}  // namespace
