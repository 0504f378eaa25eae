// Runs a program several times on one input file and prints the mean CPU time (user + system)
// of a run, in seconds, as the kernel accounts it for the child process. The mean, not the
// median: where the kernel samples CPU time in ticks of a few milliseconds, a single short run
// is quantised to whole ticks, but the mean over many runs still converges on the true time.
// Usage: cpu_time RUNS INPUT PROGRAM [ARGUMENT...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: cpu_time RUNS INPUT PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const pid_t child = fork();
    if (child < 0) {
      std::perror("cpu_time: fork");
      return 1;
    }
    if (child == 0) {
      const int in = open(argv[2], O_RDONLY);
      const int out = open("/dev/null", O_WRONLY);
      if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) {
        _exit(127);
      }
      execv(argv[3], argv + 3);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "cpu_time: %s failed\n", argv[3]);
      return 1;
    }
    times.push_back(seconds(usage.ru_utime) + seconds(usage.ru_stime));
  }
  std::printf("%.5f\n", std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size()));
  return 0;
}
