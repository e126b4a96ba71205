// The child program of the process tests.
//
//   vt_exit_with CODE [MILLISECONDS [RECORD]]
//
// Waits MILLISECONDS (none: no wait), then exits with CODE. With RECORD (a
// host path, for the stand-in's tests) it first writes there the command
// line it was given (VANTOR_COMMAND_LINE) and then its arguments, one a line.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 2) {
    return 100;
  }
  if (argc > 3) {
    std::ofstream record(argv[3], std::ios::binary);
    const char* line = std::getenv("VANTOR_COMMAND_LINE");
    record << (line != nullptr ? line : "") << '\n';
    for (int i = 0; i < argc; ++i) {
      record << argv[i] << '\n';
    }
  }
  if (argc > 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
  }
  return std::atoi(argv[1]);
}
