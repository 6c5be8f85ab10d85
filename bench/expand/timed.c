/* Runs a command with its standard output on the null device and prints
 * the wall time from its start to its end, in microseconds. The time that
 * the shell takes to build a long argument list is then not counted.
 * Usage: zt-timed program [argument...] */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char *argv[]) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s program [argument...]\n", argv[0]);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid;
  int err = posix_spawnp(&pid, argv[1], &actions, NULL, argv + 1, environ);
  if (err != 0) {
    fprintf(stderr, "%s: cannot run %s\n", argv[0], argv[1]);
    return 1;
  }
  int status;
  if (waitpid(pid, &status, 0) != pid) return 1;
  clock_gettime(CLOCK_MONOTONIC, &t1);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s: %s failed\n", argv[0], argv[1]);
    return 1;
  }
  long us =
      (t1.tv_sec - t0.tv_sec) * 1000000L + (t1.tv_nsec - t0.tv_nsec) / 1000;
  printf("%ld\n", us);
  return 0;
}
