// Runs the fuzz target once on every file named on the command line, or in
// a directory named there, so that the committed corpus is replayed by the
// ordinary test run without libFuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static bool replay(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    fprintf(stderr, "replay: cannot read %s\n", file.c_str());
    return false;
  }
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()),
                         bytes.size());
  return true;
}

int main(int argc, char **argv) {
  int runs = 0;
  bool ok = argc > 1;
  // Absolute before the first run: a target may change its working
  // directory.
  std::vector<std::filesystem::path> args;
  for (int i = 1; i < argc; i++)
    args.push_back(std::filesystem::absolute(argv[i]));
  for (const std::filesystem::path &arg : args) {
    std::error_code error;
    if (std::filesystem::is_directory(arg, error)) {
      std::vector<std::filesystem::path> files;
      for (const auto &entry : std::filesystem::directory_iterator(arg, error))
        if (entry.is_regular_file()) files.push_back(entry.path());
      if (error || files.empty()) {
        fprintf(stderr, "replay: no inputs in %s\n", arg.c_str());
        ok = false;
      }
      std::sort(files.begin(), files.end());
      for (const auto &file : files) {
        ok = replay(file) && ok;
        runs++;
      }
    } else {
      ok = replay(arg) && ok;
      runs++;
    }
  }
  printf("replay: %d inputs\n", runs);
  return ok ? 0 : 1;
}
