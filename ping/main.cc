// ztping: asks the suite's server whether it is alive. Connects over TCP or
// to the per-user Unix-domain socket, announces itself with one `purpose`
// frame and reads one frame back. Its exit status is its only output.
//
//   ztping [host port]
#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstring>

#include "common/connect.h"
#include "common/param-io.h"

namespace {

/// The `status` value by which the server says that it is alive.
constexpr char ALIVE_REPLY[] = "ok";
/// Where the probe looks without arguments: the loopback host name.
constexpr char DEFAULT_HOST[] = "localhost";
constexpr char DEFAULT_PORT[] = "16108";
/// What the probe announces as its purpose.
constexpr char PURPOSE[] = "ztping";
/// Bound on the whole probe, name resolution, connection and answer
/// together; past it the probe ends with status 1.
constexpr unsigned PROBE_TIMEOUT_SECONDS = 3;

constexpr int EXIT_ALIVE = 0;
constexpr int EXIT_NOT_ALIVE = 1;

void on_timeout(int) { _exit(EXIT_NOT_ALIVE); }

/// Standard input, output and error become the null device, in that order.
void reopen_standard_streams() {
  close(STDIN_FILENO);
  close(STDOUT_FILENO);
  close(STDERR_FILENO);
  open("/dev/null", O_RDONLY);
  open("/dev/null", O_RDWR);
  open("/dev/null", O_RDWR);
}

/// A send to a closed connection fails with EPIPE instead of killing the
/// probe; the alarm ends a probe that takes too long. SIGALRM is unblocked
/// first: a blocked mask survives exec, and would hold the alarm back for as
/// long as a silent server likes.
void set_up_signals() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
  action.sa_handler = on_timeout;
  sigaction(SIGALRM, &action, nullptr);
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr);
  alarm(PROBE_TIMEOUT_SECONDS);
}

}  // namespace

int main(int argc, char **argv) {
  reopen_standard_streams();
  set_up_signals();

  const char *host = DEFAULT_HOST;
  const char *port = DEFAULT_PORT;
  if (argc >= 3) {
    host = argv[1];
    port = argv[2];
  }

  // A port text with a "." names the per-user socket, less its first char.
  int fd = strchr(port, '.') != nullptr ? unix_connect(port + 1)
                                        : tcp_connect(host, port);
  if (fd == -1) return EXIT_NOT_ALIVE;

  if (!put_param(fd, P_PURPOSE, PURPOSE)) return EXIT_NOT_ALIVE;

  Param param;
  const char *value;
  if (!get_param(fd, &param, &value)) return EXIT_NOT_ALIVE;
  if (param != P_STATUS) return EXIT_NOT_ALIVE;
  return strcmp(value, ALIVE_REPLY) == 0 ? EXIT_ALIVE : EXIT_NOT_ALIVE;
}
