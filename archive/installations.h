// Several installations in one install directory, one for each IDE: how a
// new installation joins the record beside the others, and how one of them is
// taken out while the others stay exactly as they are.
//
// The record lists the installations oldest first, and that is also the order
// in which they wrote a file they share: for each path, the installations
// that wrote it stand in layers, the newest on top. A layer set aside what lay
// below it (the user's original, or the layer below's own file) as its kept
// original, unless it wrote the very same bytes as the layer below: then the
// two share the file, the copy goes, and both note the same stamp. Taking a
// layer out:
//   top, with a kept original   as a single installation: the file goes and
//                               the layer below comes back as it left it
//   top, sharing the file       the file stays for the layer below
//   below another layer         the file stays as the layers above left it;
//                               this layer's own copy (the kept original of
//                               the layer above) goes, and the layer above
//                               takes over this layer's kept original
// A directory that the installation created and that holds files of the
// others is handed on to them, so that the last one out removes it. Registry
// entries belong to one IDE each and are undone as they are.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "archive/install_log.h"
#include "archive/install_record.h"
#include "ide/detection.h"
#include "platform/file_system.h"

namespace archive {

// How an installation names its IDE: the product key and the version key
// joined, as /IDE= spells it ("delphi5").
std::string IdeIdentity(const ide::TargetIde& target);

// Whether the installation is the IDE's: it names the IDE, or (a record of the
// older form, which names none) its package or search-path entries lie under
// the IDE's keys.
bool IsInstallationFor(const Installation& installation, const ide::TargetIde& target);

// The IDE's installation among them, or nullopt.
std::optional<std::size_t> FindInstallation(const Installations& installations,
                                            const ide::TargetIde& target);

// Takes installation `index` out of the list; returns the entries that the
// uninstall walks for it, and adjusts the others as described above.
InstallLog SplitOff(Installations& installations, std::size_t index);

// Installation `index` is about to be replaced by a new run for its IDE that
// keeps it (the IDE installed again over itself): for each path that an
// installation above it wrote too, the layer above takes over what this
// layer kept (the layer below, or the user's original) and this layer's
// writes of the path leave its log, so that the new run joins as the newest
// layer over an unbroken stack. Returns the copies of this layer's own files
// that layers above had set aside; they go once the record is saved.
std::vector<std::string> HandOnCoveredFiles(Installations& installations, std::size_t index);

// A new installation's log, about to join `others` as the newest: each file it
// wrote over a file of the layer below with the very same bytes is shared
// with that layer (their stamps made equal). Returns the set-aside copies that
// go once the record is saved.
std::vector<std::string> ShareIdenticalFiles(InstallLog& log, Installations& others,
                                             platform::FileSystem& files);

}  // namespace archive
