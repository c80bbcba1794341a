/* Runs a command and, once it has ended, prints its peak resident set size
 * in kilobytes on standard error. Built small and static, since a child's
 * peak includes the memory of the process it was forked from until it
 * execs. Usage: peak_memory PROGRAM [ARGUMENT...] */
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) {
    fputs("usage: peak_memory PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) < 0) return 2;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return 2;
  fprintf(stderr, "%ld\n", usage.ru_maxrss);
  return 0;
}
