// A scripted stand-in for the suite's server, for ztping's tests, its
// benchmark and for trying ztping by hand. It listens on 127.0.0.1 or on a
// Unix-domain socket, reads each client's first frame as raw bytes and
// answers as its script says, writing the frames byte by byte itself.
//
//   ztping_test_peer [-n connections] [-r record-file] [-t seconds] script
//   address
//
// script:  alive        answers "status" "ok"
//          okay         answers "status" "okay"
//          version-ok   answers "version" "ok": the alive value, another name
//          unknown-ok   answers "zentrile" "ok": a name not in the vocabulary
//          other-first  answers "version" "1", then "status" "ok"
//          trickle      answers "status" "ok" one byte per write, with a
//                       pause after each
//          huge         announces a body of 2^32-1 bytes, streams its first
//                       16 MiB ("status:ok" bodies over and over), closes
//          close        reads the announcement, closes without a frame
//          hangup       closes at once, before reading anything
//          silent       reads the announcement, never answers, holds the
//                       connection until the client goes away
//          loop         answers alive to every connection
// address: "tcp" (127.0.0.1, an ephemeral port), "tcp:PORT", or the path of
//          a Unix-domain socket to create (removed again on exit).
//
// Once listening it prints the TCP port, or the socket path, and a newline
// on standard output. -r writes the bytes of the last announcement received
// to a file. It always stops by itself: after `connections` connections
// (default 1; loop: no limit) or `seconds` seconds (default 10; loop: 300),
// whichever comes first. SIGTERM and SIGINT stop it too.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

enum Script { ANSWER, TRICKLE, STREAM, CLOSE, HANGUP, SILENT };

// Frames as the wire carries them: 4-byte big-endian body length, name,
// ":", value, 0x17 0x17.
#define FRAME_STATUS_OK "\0\0\0\x0bstatus:ok\x17\x17"
#define FRAME_STATUS_OKAY "\0\0\0\x0dstatus:okay\x17\x17"
#define FRAME_VERSION_1 "\0\0\0\x0bversion:1\x17\x17"
#define FRAME_VERSION_OK "\0\0\0\x0cversion:ok\x17\x17"
#define FRAME_UNKNOWN_OK "\0\0\0\x0dzentrile:ok\x17\x17"
/// The length prefix of the largest body that the prefix can announce.
#define LENGTH_MAX "\xff\xff\xff\xff"
/// What STREAM repeats as the announced body: a valid body, so that a
/// client that takes a frame out of it, where it should refuse the length,
/// finds "status" "ok".
#define BODY_STATUS_OK "status:ok\x17\x17"

/// The bytes of a string literal, without its closing NUL.
template <size_t N>
constexpr std::string_view bytes_of(const char (&text)[N]) {
  return std::string_view(text, N - 1);
}

struct ScriptName {
  const char *name;
  Script script;
  std::string_view answer = {};  // what ANSWER and TRICKLE send, STREAM
                                 // first (then the body, over and over)
  bool loop = false;             // serves any number of connections
};
constexpr ScriptName SCRIPTS[] = {
    {"alive", ANSWER, bytes_of(FRAME_STATUS_OK)},
    {"okay", ANSWER, bytes_of(FRAME_STATUS_OKAY)},
    {"version-ok", ANSWER, bytes_of(FRAME_VERSION_OK)},
    {"unknown-ok", ANSWER, bytes_of(FRAME_UNKNOWN_OK)},
    {"other-first", ANSWER, bytes_of(FRAME_VERSION_1 FRAME_STATUS_OK)},
    {"trickle", TRICKLE, bytes_of(FRAME_STATUS_OK)},
    {"huge", STREAM, bytes_of(LENGTH_MAX)},
    {"close", CLOSE},
    {"hangup", HANGUP},
    {"silent", SILENT},
    {"loop", ANSWER, bytes_of(FRAME_STATUS_OK), true},
};

/// Longest announcement body kept; a longer one is cut there.
constexpr size_t MAX_BODY = 4096;
/// How long one client may take to send its announcement.
constexpr int READ_TIMEOUT_SECONDS = 5;

/// The pause after each byte of TRICKLE, long enough for the client to
/// read each byte on its own.
constexpr useconds_t TRICKLE_PAUSE_US = 20000;
/// How much of its body STREAM sends, and how much at a time. All 4 GiB
/// would take the client seconds to read and drop.
constexpr size_t STREAM_BYTES = 16 * 1024 * 1024;
constexpr size_t STREAM_CHUNK = 64 * 1024;

/// How often, and how far apart, binding a fixed port in use is retried.
constexpr int BIND_TRIES = 100;
constexpr useconds_t BIND_RETRY_US = 50000;

/// The Unix socket to remove on exit, empty for TCP.
char socket_path[sizeof(sockaddr_un::sun_path)];

void remove_socket() {
  if (socket_path[0] != '\0') unlink(socket_path);
}

void on_stop(int) {
  remove_socket();
  _exit(0);
}

void die(const char *what) {
  fprintf(stderr, "ztping_test_peer: %s: %s\n", what, strerror(errno));
  remove_socket();
  exit(2);
}

void usage() {
  fprintf(stderr,
          "usage: ztping_test_peer [-n connections] [-r record-file] "
          "[-t seconds] script address\n");
  exit(2);
}

bool send_bytes(int fd, const char *bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= n;
  }
  return true;
}

/// Reads up to `size` bytes; returns how many arrived before end of stream,
/// an error or the read time-out.
size_t receive_bytes(int fd, unsigned char *buf, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buf + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  return got;
}

/// Reads one frame's worth of raw bytes (length prefix and body) and
/// returns their number; `buf` holds 4 + MAX_BODY bytes.
size_t receive_announcement(int fd, unsigned char *buf) {
  size_t got = receive_bytes(fd, buf, 4);
  if (got < 4) return got;
  size_t length = (size_t{buf[0]} << 24) | (size_t{buf[1]} << 16) |
                  (size_t{buf[2]} << 8) | size_t{buf[3]};
  if (length > MAX_BODY) length = MAX_BODY;
  return 4 + receive_bytes(fd, buf + 4, length);
}

void record(const char *file, const unsigned char *bytes, size_t size) {
  if (file == nullptr) return;
  int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die(file);
  if (!send_bytes(fd, reinterpret_cast<const char *>(bytes), size)) die(file);
  close(fd);
}

/// Plays `script` on one accepted connection and closes it.
void serve(int fd, const ScriptName &script, const char *record_file) {
  if (script.script == HANGUP) {
    close(fd);
    return;
  }
  struct timeval timeout = {READ_TIMEOUT_SECONDS, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

  static unsigned char announcement[4 + MAX_BODY];
  size_t got = receive_announcement(fd, announcement);
  record(record_file, announcement, got);

  if (script.script == ANSWER) {
    send_bytes(fd, script.answer.data(), script.answer.size());
  } else if (script.script == TRICKLE) {
    int on = 1;  // every byte in a segment of its own (fails harmlessly on
                 // a Unix socket, which sends each write as it comes)
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    for (char byte : script.answer) {
      if (!send_bytes(fd, &byte, 1)) break;
      usleep(TRICKLE_PAUSE_US);
    }
  } else if (script.script == STREAM) {
    static char chunk[STREAM_CHUNK];
    constexpr std::string_view body = bytes_of(BODY_STATUS_OK);
    for (size_t i = 0; i < sizeof chunk; i++) chunk[i] = body[i % body.size()];
    size_t left = STREAM_BYTES;
    bool sent = send_bytes(fd, script.answer.data(), script.answer.size());
    while (sent && left > 0) {
      size_t piece = left < sizeof chunk ? left : sizeof chunk;
      sent = send_bytes(fd, chunk, piece);
      left -= piece;
    }
  } else if (script.script == SILENT) {
    // Hold the connection until the client closes it (or the lifetime ends).
    timeout = {0, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    unsigned char rest[256];
    while (receive_bytes(fd, rest, sizeof rest) == sizeof rest) {
    }
  }
  close(fd);
}

/// Listens on 127.0.0.1 at `port` (0: any free port) and prints the port.
int listen_tcp(unsigned port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) die("socket");
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  // A fixed port may be held for a moment by another run of the tests.
  int tries = port == 0 ? 1 : BIND_TRIES;
  while (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    if (errno != EADDRINUSE || --tries == 0) die("bind");
    usleep(BIND_RETRY_US);
  }
  if (listen(fd, 16) != 0) die("listen");
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
    die("getsockname");
  printf("%u\n", ntohs(addr.sin_port));
  return fd;
}

/// Listens on the Unix-domain socket `path` and prints the path.
int listen_unix(const char *path) {
  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  if (strlen(path) + 1 > sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    die(path);
  }
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) die("socket");
  addr.sun_family = AF_UNIX;
  strcpy(addr.sun_path, path);
  unlink(path);
  if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
    die(path);
  strcpy(socket_path, path);
  if (listen(fd, 16) != 0) die("listen");
  printf("%s\n", path);
  return fd;
}

}  // namespace

int main(int argc, char **argv) {
  long connections = -1;
  long seconds = -1;
  const char *record_file = nullptr;
  int opt;
  while ((opt = getopt(argc, argv, "n:r:t:")) != -1) {
    switch (opt) {
    case 'n': connections = strtol(optarg, nullptr, 10); break;
    case 'r': record_file = optarg; break;
    case 't': seconds = strtol(optarg, nullptr, 10); break;
    default: usage();
    }
  }
  if (argc - optind != 2) usage();
  const char *script_name = argv[optind];
  const char *address = argv[optind + 1];

  const ScriptName *found = nullptr;
  for (const ScriptName &s : SCRIPTS)
    if (strcmp(s.name, script_name) == 0) found = &s;
  if (found == nullptr) usage();
  if (connections < 0) connections = found->loop ? 0 : 1;  // 0: no limit
  if (seconds <= 0) seconds = found->loop ? 300 : 10;

  struct sigaction action;
  memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  action.sa_handler = SIG_IGN;  // a client gone before the answer
  sigaction(SIGPIPE, &action, nullptr);
  action.sa_handler = on_stop;
  sigaction(SIGALRM, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  alarm(seconds);

  int listener;
  if (strcmp(address, "tcp") == 0)
    listener = listen_tcp(0);
  else if (strncmp(address, "tcp:", 4) == 0)
    listener = listen_tcp(strtoul(address + 4, nullptr, 10));
  else
    listener = listen_unix(address);
  fflush(stdout);

  long served = 0;
  while (connections == 0 || served < connections) {
    int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      die("accept");
    }
    serve(fd, *found, record_file);
    served++;
  }
  close(listener);
  remove_socket();
  return 0;
}
