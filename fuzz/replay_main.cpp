// Replays one fuzz harness over its corpus: `tsf_fuzz_replay <harness> <corpus folder or file>...`.
// Every file goes through the harness once, in name order, after the empty input. Finding no file
// at all fails, since that means a corpus path went wrong.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

struct Harness {
  std::string_view name;
  int (*run)(const std::uint8_t* data, std::size_t size);
};

#include "fuzz/harnesses.inc"

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const Harness* harness = nullptr;
  if (argc >= 2) {
    for (const auto& h : kHarnesses) {
      if (h.name == argv[1]) harness = &h;
    }
  }
  if (harness == nullptr) {
    std::fprintf(stderr, "usage: %s <harness> <corpus folder or file>...: no harness named %s\n", argv[0],
                 argc >= 2 ? argv[1] : "");
    return 2;
  }
  std::vector<fs::path> inputs;
  try {
    for (int i = 2; i < argc; ++i) {
      const fs::path path(argv[i]);
      if (fs::is_directory(path)) {
        for (const auto& entry : fs::recursive_directory_iterator(path)) {
          if (entry.is_regular_file()) inputs.push_back(entry.path());
        }
      } else if (fs::is_regular_file(path)) {
        inputs.push_back(path);
      } else {
        std::fprintf(stderr, "no corpus at %s\n", argv[i]);
        return 2;
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "reading the corpus failed: %s\n", error.what());
    return 2;
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s <harness> <corpus folder or file>...: no input found\n", argv[0]);
    return 2;
  }
  std::sort(inputs.begin(), inputs.end());

  harness->run(nullptr, 0);
  for (const auto& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail()) {
      std::fprintf(stderr, "cannot read %s\n", input.c_str());
      return 2;
    }
    harness->run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}
