/*
 * Builds certificates with OpenSSL in memory and writes them out as PEM files. The constructor
 * makes the authority's key and self-signed certificate; each later request makes a new key and
 * has the authority sign a certificate for it. Both share the same helpers for the unsigned
 * certificate, its extensions and the files. A failing OpenSSL call ends in an exception.
 */
#include "tests/support/test_ca.hpp"

#include <atomic>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tovik_sf_test {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what + " failed");
}

Key make_key() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

// The context names issuer and subject because values such as "hash" and "keyid" are computed from
// those certificates. The subject's public key must therefore be set before this is called.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  check(extension != nullptr, "certificate extension");
  const int added = X509_add_ext(cert, extension, -1);
  // X509_add_ext stores a copy, so this one is freed here, before the check can throw.
  X509_EXTENSION_free(extension);
  check(added == 1, "adding an extension");
}

// Returns a certificate without issuer, extensions or signature; the caller adds them in that
// order.
Cert make_cert(EVP_PKEY* key, const std::string& common_name, long serial) {
  Cert cert(X509_new());
  check(cert != nullptr, "X509_new");
  check(X509_set_version(cert.get(), X509_VERSION_3) == 1, "version");
  check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial) == 1, "serial");
  // An hour back, so that a clock a little behind still accepts it.
  check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "not before");
  check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600) != nullptr, "not after");
  check(X509_set_pubkey(cert.get(), key) == 1, "public key");
  // The name still belongs to the certificate, so the entry is added in place and nothing is
  // freed.
  X509_NAME* name = X509_get_subject_name(cert.get());
  check(
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0) == 1,
      "subject");
  return cert;
}

// A null certificate or key is left out. The key is written without encryption, as no cipher is
// given.
void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  BIO* bio = BIO_new_file(path.c_str(), "w");
  check(bio != nullptr, "opening a PEM file");
  bool ok = true;
  if (cert != nullptr) ok = PEM_write_bio_X509(bio, cert) == 1;
  if (ok && key != nullptr) {
    ok = PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  }
  // Freed before the check, so a failed write does not leak the file.
  BIO_free(bio);
  check(ok, "writing a PEM file");
}

}  // namespace

struct TestCa::Impl {
  Key key;
  Cert cert;
  // The authority itself has serial 1. Being atomic, the counter gives calls from several threads
  // different numbers.
  mutable std::atomic<long> next_serial{2};
};

TestCa::TestCa() : impl_(std::make_unique<Impl>()) {
  impl_->key = make_key();
  impl_->cert = make_cert(impl_->key.get(), "Tovik SF Test CA", 1);
  X509* cert = impl_->cert.get();
  // Subject and issuer are the same name, which makes this a self-signed root.
  check(X509_set_issuer_name(cert, X509_get_subject_name(cert)) == 1, "issuer");
  add_extension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(cert, cert, NID_subject_key_identifier, "hash");
  // The signature covers the fields and extensions, so it must come last. X509_sign returns the
  // signature's length, hence the test for more than 0.
  check(X509_sign(cert, impl_->key.get(), EVP_sha256()) > 0, "signing the CA");
  ca_file_ = dir_ / "ca.pem";
  write_pem(ca_file_, cert, nullptr);
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
TestCa::~TestCa() = default;

TestCa::IssuedCert TestCa::issue(const std::vector<std::string>& host_names) const {
  const long serial = impl_->next_serial++;
  Key key = make_key();
  Cert cert = make_cert(key.get(), host_names.empty() ? "localhost" : host_names.front(), serial);
  X509* ca = impl_->cert.get();
  check(X509_set_issuer_name(cert.get(), X509_get_subject_name(ca)) == 1, "issuer");
  std::string names = "DNS:localhost,IP:127.0.0.1";
  for (const auto& host : host_names)
    names += ",DNS:" + host;
  add_extension(cert.get(), ca, NID_subject_alt_name, names);
  add_extension(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(cert.get(), ca, NID_key_usage, "critical,digitalSignature");
  add_extension(cert.get(), ca, NID_ext_key_usage, "serverAuth");
  add_extension(cert.get(), ca, NID_subject_key_identifier, "hash");
  // Copies the key identifier the authority was given in its constructor, linking the two
  // certificates.
  add_extension(cert.get(), ca, NID_authority_key_identifier, "keyid:always");
  check(X509_sign(cert.get(), impl_->key.get(), EVP_sha256()) > 0, "signing a server certificate");

  // The serial keeps the files of several certificates apart; the first pair is server-2.pem and
  // server-2.key. They vanish with the authority's folder.
  IssuedCert issued{dir_ / ("server-" + std::to_string(serial) + ".pem"),
                    dir_ / ("server-" + std::to_string(serial) + ".key")};
  write_pem(issued.cert_file, cert.get(), nullptr);
  write_pem(issued.key_file, nullptr, key.get());
  return issued;
}

}  // namespace tovik_sf_test
