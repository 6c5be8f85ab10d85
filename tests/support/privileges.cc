/*
 * Switches a process to an unprivileged user and probes, once per process, whether such a user is
 * really denied a directory of mode 000. The probe forks, because a full drop from root cannot be
 * undone.
 */
#include "privileges.h"

#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

bool running_as_root() { return geteuid() == 0; }

bool become_user(uid_t uid) {
  if (uid == geteuid()) return true;
  // Groups go first: once setuid() has given up root, the process may no longer change them.
  return setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(uid)) == 0 &&
         setuid(uid) == 0 && geteuid() == uid;
}

bool drop_privileges() {
  if (!running_as_root()) return true;
  return become_user(UNPRIVILEGED_ID);
}

const char *denials_untestable() {
  static const char *reason = nullptr;
  static bool probed = false;
  if (probed) return reason;
  probed = true;
  char templ[] = "/tmp/zt-probe-XXXXXX";
  if (!mkdtemp(templ) || chmod(templ, 0) != 0) {
    reason = "cannot make a directory of mode 000 under /tmp";
    return reason;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // Exit status 0 means denied, 2 a failed drop, 3 that the directory opened; the parent turns
    // the last two into reasons.
    if (!drop_privileges()) _exit(2);
    DIR *d = opendir(templ);
    _exit(d ? 3 : 0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    reason = "the probe for denied directories did not run";
  else if (WEXITSTATUS(status) == 2)
    reason = "cannot drop from root to uid/gid 65534 here";
  else if (WEXITSTATUS(status) == 3)
    reason =
        "this user reads a directory of mode 000 (it holds a capability "
        "such as CAP_DAC_READ_SEARCH), so nothing is denied to it";
  rmdir(templ);
  return reason;
}
