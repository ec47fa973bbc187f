#pragma once

#include <openssl/types.h>

namespace sim {

/// The server context of every camera in this process. Its certificate is self-signed and made at the first call.
SSL_CTX* ServerTlsContext();

}  // namespace sim
