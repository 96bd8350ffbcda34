#pragma once

#include <string>

// The person's files are theirs alone: everything the program writes (the
// store, the settings, attachments, logs, caches, copies for a backup or a
// restore, sockets) is readable by its user only.

// Every file and folder this process creates from now on is owner-only
// (mode 0600 / 0700 at most, whatever mode its creator asks for). Called
// first thing by each program, before it opens anything.
void restrictNewFilesToOwner();

enum class OwnerOnlyScope { ItemOnly, WithContents };
// Takes group's and others' rights off `path` and, for a folder WithContents,
// off everything beneath it: what an earlier version created more open. Only
// what this user owns is changed; symbolic links are neither followed nor
// changed. A missing path is left missing.
void restrictToOwner(const std::string& path, OwnerOnlyScope scope);
