#pragma once
// A certificate authority made fresh for a test: a P-256 key and a self-signed CA certificate that
// issues server certificates for "localhost", 127.0.0.1 and any host names a test asks for, all
// written as PEM files into the authority's own temporary folder.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace tovik_sf_test {

class TestCa {
 public:
  struct IssuedCert {
    std::filesystem::path cert_file;  // the server certificate, PEM
    std::filesystem::path key_file;   // its private key, PEM
  };

  TestCa();
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  // The CA certificate to trust, PEM.
  const std::filesystem::path& ca_file() const { return ca_file_; }

  // A server certificate for "localhost", 127.0.0.1 and `host_names` (the first name, or localhost,
  // is its common name). Throws std::runtime_error when OpenSSL fails.
  IssuedCert issue(const std::vector<std::string>& host_names = {}) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  TempDir dir_;
  std::filesystem::path ca_file_;
};

}  // namespace tovik_sf_test
