#pragma once

#include <QString>

// Where the single instance's socket may live: a folder only this user can write, so that no one
// else can put a socket, a file or a link where a later start looks.

// Empty when `folder` is a folder of this user's own (not a link to one) that neither the group
// nor others may write; otherwise why it cannot be used.
QString folder_problem(const QString& folder);

// $XDG_RUNTIME_DIR when it passes folder_problem; else kesto-grab-<uid> in the temporary folder,
// made 0700 when it is missing. A folder of that name that is there already is checked where
// it is used, never taken over.
QString instance_folder();
