// Dropping privileges for permission tests. Root is denied nothing, so a
// test that must be denied runs its denied part in a child process that
// drops to an unprivileged user; an ordinary user is denied as it is.
#pragma once

#include <sys/types.h>

/// The user and group a child run by root drops to: nobody's number.
constexpr uid_t UNPRIVILEGED_ID = 65534;

/// Whether the tests run as root (and so must drop to be denied).
bool running_as_root();

/// In a child: makes the process the user `uid`, with the group of the same
/// number and no other groups; true at once if it already is that user.
bool become_user(uid_t uid);

/// In a child: as root, becomes UNPRIVILEGED_ID; as another user, stays.
bool drop_privileges();

/// Null when a child that drops privileges is denied a directory of mode
/// 000; otherwise why the permission cases cannot be tested here.
const char *denials_untestable();
