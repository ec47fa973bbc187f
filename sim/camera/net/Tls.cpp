/*
 * Makes one TLS server context with a fresh key and a self-signed certificate, and shares it for
 * the life of the process.
 */
#include "camera/net/Tls.h"

#include <openssl/ssl.h>

#include <memory>
#include <stdexcept>

namespace sim {
namespace {

constexpr long kValiditySeconds = 365L * 24 * 3600;
constexpr unsigned char kCommonName[] = "Korvel stand-in camera";

SSL_CTX* MakeContext() {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Valid from a year ago to a year ahead, so that a client whose clock is off still finds it in
    // force.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -kValiditySeconds);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValiditySeconds);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, kCommonName, -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    X509_set_pubkey(certificate.get(), key.get());
    // Comes last, since the signature covers the names, dates and key set above.
    X509_sign(certificate.get(), key.get(), EVP_sha256());

    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    // The context takes its own references, so the key and certificate may be released on return.
    if (SSL_CTX_use_certificate(context, certificate.get()) != 1 || SSL_CTX_use_PrivateKey(context, key.get()) != 1) {
        throw std::runtime_error("cannot make the camera's certificate");
    }
    // A write may take only part of the data, and its retry may come from a buffer that has moved.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return context;
}

}  // namespace

SSL_CTX* ServerTlsContext() {
    // Initialised once even when several threads call at the same time. If MakeContext throws, the
    // next call tries again.
    static SSL_CTX* const context = MakeContext();
    return context;
}

}  // namespace sim
