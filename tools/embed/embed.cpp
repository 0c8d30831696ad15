// Build-time tool: turns the interface's build folder into data the program carries. Every file
// is compressed as one brotli stream into one blob that an assembler file pulls in with .incbin
// (a C array of megabytes would cost minutes to compile); a small generated source holds the key
// table (sorted keys, offsets, lengths) and the SHA-256 source expressions of the script files.
//
//   tsf_embed <build folder> <output folder>
// writes ui_assets.bin, ui_assets.S and ui_assets.cpp.

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <brotli/encode.h>

namespace fs = std::filesystem;

namespace {

// Text is compressed as small as brotli can; pictures are compressed already.
constexpr int kTextQuality = 11;
constexpr int kBinaryQuality = 5;
constexpr unsigned kMaxThreads = 4;

struct Entry {
  std::string key;
  std::size_t offset = 0;
  std::size_t size = 0;
  std::size_t raw_size = 0;
};

bool is_text(const std::string& ext) {
  static const std::vector<std::string> kText = {".html", ".js",  ".mjs", ".css",
                                                 ".json", ".svg", ".txt", ".map"};
  return std::find(kText.begin(), kText.end(), ext) != kText.end();
}

bool is_script(const std::string& ext) {
  return ext == ".js" || ext == ".mjs";
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  if (!in && !in.eof()) throw std::runtime_error("cannot read " + path.string());
  return out.str();
}

void write_if_changed(const fs::path& path, const std::string& contents) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    if (read_file(path) == contents) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string compress(const std::string& data, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli failed");
  }
  out.resize(size);
  return out;
}

// "'sha256-<standard base64 of the digest>'"
std::string sha256_source(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("sha256 failed");
  }
  unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int b64_length = EVP_EncodeBlock(b64, digest, static_cast<int>(length));
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(b64_length)) + "'";
}

// A C++ string literal for arbitrary bytes (octal escapes never run on into the next character).
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tsf_embed <build folder> <output folder>\n";
    return 2;
  }
  try {
    const auto started = std::chrono::steady_clock::now();
    const fs::path dist = fs::canonical(argv[1]);
    const fs::path out_dir = argv[2];
    fs::create_directories(out_dir);

    std::vector<fs::path> files;
    for (const auto& item : fs::recursive_directory_iterator(dist)) {
      if (item.is_regular_file()) files.push_back(item.path());
    }
    std::vector<std::pair<std::string, fs::path>> keyed;
    for (const auto& file : files)
      keyed.emplace_back("/" + fs::relative(file, dist).generic_string(), file);
    std::sort(keyed.begin(), keyed.end());
    if (std::none_of(keyed.begin(), keyed.end(), [](const auto& k) { return k.first == "/index.html"; })) {
      throw std::runtime_error("no index.html in " + dist.string());
    }

    // Brotli's best quality is slow (about 1.5 MB/s): files are compressed on a few threads.
    struct Packed {
      std::string bytes;
      std::size_t raw_size = 0;
      std::string hash;  // scripts only
    };
    std::vector<Packed> packed(keyed.size());
    std::atomic<std::size_t> next = 0;
    std::exception_ptr failure;
    std::mutex failure_mutex;
    {
      const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
      std::vector<std::jthread> workers;
      for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
          try {
            for (std::size_t i = next++; i < keyed.size(); i = next++) {
              const fs::path& path = keyed[i].second;
              const std::string data = read_file(path);
              const std::string ext = path.extension().string();
              packed[i].bytes = compress(data, is_text(ext) ? kTextQuality : kBinaryQuality);
              packed[i].raw_size = data.size();
              if (is_script(ext)) packed[i].hash = sha256_source(data);
            }
          } catch (...) {
            std::lock_guard lock(failure_mutex);
            failure = std::current_exception();
          }
        });
      }
    }
    if (failure) std::rethrow_exception(failure);

    std::string blob;
    std::vector<Entry> entries;
    std::vector<std::string> script_hashes;
    std::vector<std::string> pages;
    std::size_t raw_total = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i) {
      const std::string& key = keyed[i].first;
      entries.push_back({key, blob.size(), packed[i].bytes.size(), packed[i].raw_size});
      blob += packed[i].bytes;
      raw_total += packed[i].raw_size;
      if (!packed[i].hash.empty()) script_hashes.push_back(packed[i].hash);
      if (key.ends_with(".html")) pages.push_back(key);
    }

    const fs::path bin_path = fs::absolute(out_dir / "ui_assets.bin");
    write_if_changed(bin_path, blob);

    std::ostringstream asm_text;
    asm_text << "/* Generated by tools/embed: the interface's compressed files. */\n"
             << "  .section .rodata.tsf_ui_assets,\"a\",@progbits\n"
             << "  .balign 16\n"
             << "  .globl tsf_ui_assets_blob\n"
             << "  .hidden tsf_ui_assets_blob\n"
             << "  .type tsf_ui_assets_blob, @object\n"
             << "tsf_ui_assets_blob:\n"
             << "  .incbin \"" << bin_path.string() << "\"\n"
             << "  .byte 0\n"
             << "  .size tsf_ui_assets_blob, .-tsf_ui_assets_blob\n"
             << "  .section .note.GNU-stack,\"\",@progbits\n";
    write_if_changed(out_dir / "ui_assets.S", asm_text.str());

    std::ostringstream cpp;
    cpp << "// Generated by tools/embed from the interface's build folder; do not edit.\n"
        << "#include \"app/context/embedded_ui.hpp\"\n\n"
        << "#include <cstddef>\n#include <string_view>\n\n"
        << "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char "
           "tsf_ui_assets_blob[];\n\n"
        << "namespace tovik_sf_lib::context {\n\nnamespace {\n\n"
        << "struct Row {\n  std::string_view key;\n  std::size_t offset;\n  std::size_t size;\n};\n\n"
        << "// clang-format off\nconstexpr Row kRows[] = {\n";
    for (const auto& e : entries) {
      cpp << "    {" << literal(e.key) << ", " << e.offset << ", " << e.size << "},\n";
    }
    cpp << "};\n\nconstexpr std::string_view kScriptHashes[] = {\n";
    for (const auto& h : script_hashes)
      cpp << "    " << literal(h) << ",\n";
    if (script_hashes.empty()) cpp << "    \"\",\n";
    cpp << "};\n\nconstexpr std::string_view kPages[] = {\n";
    for (const auto& p : pages)
      cpp << "    " << literal(p) << ",\n";
    cpp << "};\n// clang-format on\n\n"
        << "constexpr std::size_t kScriptHashCount = " << script_hashes.size() << ";\n\n"
        << "}  // namespace\n\n"
        << "FileStore embedded_file_store() {\n"
        << "  std::vector<StoredFile> files;\n"
        << "  files.reserve(std::size(kRows));\n"
        << "  for (const Row& row : kRows) files.push_back({row.key, {tsf_ui_assets_blob + row.offset, "
           "row.size}});\n"
        << "  std::vector<std::string> hashes(kScriptHashes, kScriptHashes + kScriptHashCount);\n"
        << "  std::map<std::string, std::vector<std::string>, std::less<>> page_hashes;\n"
        << "  for (std::string_view page : kPages) page_hashes.emplace(page, std::vector<std::string>{});\n"
        << "  return FileStore(std::move(files), std::move(hashes), std::move(page_hashes));\n"
        << "}\n\n"
        << "}  // namespace tovik_sf_lib::context\n";
    write_if_changed(out_dir / "ui_assets.cpp", cpp.str());

    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cout << "embedded " << entries.size() << " files (" << script_hashes.size() << " scripts), "
              << raw_total << " bytes as " << blob.size() << " compressed, in " << ms.count() << " ms\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tsf_embed: " << e.what() << "\n";
    return 1;
  }
}
