// The per-user program folder of an installed program. On the first start it is made from the
// package's read-only data: the empty catalogue (or, asked for, the demo catalogue) with its
// "Html/" folder, plus the empty working folders the client writes into. An existing catalogue
// is never replaced, also not by a newer one from an upgraded package: the structure version
// check at start-up tells the user when the two no longer fit.
#pragma once

#include <filesystem>
#include <string>

namespace zentra::app {

struct ProgramFolders;

enum class UserFolderState {
    Existing,    // a catalogue was there already; nothing was copied
    Created,     // made from the package's data
    NoTemplate,  // no catalogue and no package data to make one from
    Failed,      // copying failed; `message` says why
};

struct UserFolderResult {
    UserFolderState state = UserFolderState::Existing;
    std::string message;  // what to tell the user (UTF-8), empty for Existing
};

// Makes `folders.home` from `folders.sharedData` / "empty" (or "demo") unless it already
// holds "Zentra.fdb". Files already in the folder are kept; the catalogue is copied last,
// through a temporary name, so a failed copy never leaves a half catalogue behind.
UserFolderResult prepareUserFolder(const ProgramFolders& folders, bool demo);

}  // namespace zentra::app
