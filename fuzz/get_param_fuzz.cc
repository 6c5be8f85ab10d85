// Fuzz target: the input is a byte stream that get_param reads frame by
// frame from a descriptor. Each result is checked against a plain model of
// the frame format: what the call returns, and where the next one starts.
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <glib.h>

#include "common/param-io.h"

namespace {

[[noreturn]] void fail(const char *what, size_t offset) {
  fprintf(stderr, "get_param_fuzz: %s (frame at offset %zu)\n", what, offset);
  abort();
}

// The library's messages are expected and would only slow the run; a
// precondition report would mean the target itself is broken.
void quiet(const gchar *, GLogLevelFlags, const gchar *message, gpointer) {
  if (strstr(message, "assertion") != nullptr) {
    fprintf(stderr, "get_param_fuzz: unexpected report: %s\n", message);
    abort();
  }
}

int stream_fd() {
  static int fd = -1;
  if (fd == -1) {
    g_log_set_default_handler(quiet, nullptr);
    // A temporary file, removed at once: the stream lives as long as the
    // descriptor, with nothing left behind.
    const char *dir = getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
        "/get_param_fuzz.XXXXXX";
    fd = mkstemp(path.data());
    if (fd == -1) {
      perror(path.c_str());
      abort();
    }
    unlink(path.c_str());
  }
  return fd;
}

void load(int fd, const uint8_t *data, size_t size) {
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) abort();
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) abort();
    done += static_cast<size_t>(n);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) abort();
}

// What one call should give for the frame at `pos`.
struct Expected {
  bool ok;
  Param param;
  std::string value;
  size_t next;         // stream offset after the call
  bool end_of_stream;  // the stream ends inside or before this frame
};

Expected model(std::string_view in, size_t pos) {
  const size_t avail = in.size() - pos;
  if (avail < PARAM_LENGTH_BYTES)
    return {true, P_EOF, "EOF received", in.size(), true};
  const auto *p = reinterpret_cast<const unsigned char *>(in.data() + pos);
  const uint64_t len = uint64_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
  const size_t body_at = pos + PARAM_LENGTH_BYTES;
  if (len > PARAM_MAX_LEN)  // refused; the body is dropped as far as it goes
    return {false, P_NONE, "",
            static_cast<size_t>(std::min<uint64_t>(in.size(), body_at + len)),
            false};
  if (avail - PARAM_LENGTH_BYTES < len)
    return {true, P_EOF, "EOF received", in.size(), true};

  std::string_view body = in.substr(body_at, len);
  const size_t next = body_at + len;
  const Expected malformed = {false, P_NONE, "", next, false};
  size_t colon = 0;
  while (colon < body.size() && body[colon] != ':' && body[colon] != '\0')
    colon++;
  if (colon == body.size() || body[colon] != ':') return malformed;
  size_t end = colon + 1;
  for (;; end++) {
    if (end + 1 >= body.size() || body[end] == '\0') return malformed;
    if (body[end] == '\x17' && body[end + 1] == '\x17') break;
  }
  std::string_view name = body.substr(0, colon);
  Param param = P_NONE;
  for (uint32_t i = 0; i < P_COUNT; i++)
    if (name == param_names[i]) param = static_cast<Param>(i);
  return {true, param, std::string(body.substr(colon + 1, end - colon - 1)),
          next, false};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const int fd = stream_fd();
  load(fd, data, size);
  const std::string_view in(reinterpret_cast<const char *>(data), size);

  // Every call takes at least the 4 length bytes or ends the stream.
  const size_t bound = size / PARAM_LENGTH_BYTES + 2;
  size_t pos = 0;
  for (size_t calls = 0;; calls++) {
    if (calls == bound) fail("more calls than the stream holds frames", pos);
    const Expected want = model(in, pos);
    Param param = P_COUNT;
    const char *value = nullptr;
    const bool ok = get_param(fd, &param, &value);
    const off_t now = lseek(fd, 0, SEEK_CUR);

    if (ok != want.ok)
      fail(ok ? "accepted a frame the model refuses"
              : "refused a frame the model accepts",
           pos);
    if (!ok && (param != P_COUNT || value != nullptr))
      fail("out-parameters written on failure", pos);
    if (ok && (param != want.param || value == nullptr || want.value != value))
      fail("wrong parameter or value", pos);
    if (now < 0 || static_cast<size_t>(now) != want.next)
      fail("did not stop at the end of the frame", pos);
    if (want.end_of_stream) break;
    pos = want.next;
  }
  return 0;
}
