#include "platform/rtsp/Authenticator.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <vector>

#include "common/Base64.h"
#include "common/Text.h"

namespace transport {

using namespace KORVELPI;
using Challenge = Authenticator::Challenge;

namespace {

void SkipAny(std::string_view& text, std::string_view characters) {
    text.remove_prefix(std::min(text.find_first_not_of(characters), text.size()));
}

std::string_view TakeUntil(std::string_view& text, std::string_view characters) {
    const std::string_view taken = text.substr(0, text.find_first_of(characters));
    text.remove_prefix(taken.size());
    return taken;
}

std::string TakeValue(std::string_view& text) {
    if (!text.starts_with('"')) return std::string(TakeUntil(text, ",; \t"));
    std::string value;
    std::size_t at = 1;
    for (; at < text.size() && text[at] != '"'; ++at) {
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        value += text[at];
    }
    text.remove_prefix(std::min(at + 1, text.size()));
    return value;
}

/// One header may hold several challenges: a word that no "=" follows starts the next.
void ParseChallenges(std::string_view text, std::vector<Challenge>& challenges) {
    constexpr std::string_view kSeparators = ",; \t";
    for (SkipAny(text, kSeparators); !text.empty(); SkipAny(text, kSeparators)) {
        const std::string word = ToLower(TakeUntil(text, "=,; \t"));
        SkipAny(text, " \t");
        if (!text.starts_with('=')) {
            challenges.push_back({.scheme = word});
            continue;
        }
        SkipAny(text, "= \t");
        std::string value = TakeValue(text);
        if (!challenges.empty()) challenges.back().parameters.emplace(word, std::move(value));
    }
}

const EVP_MD* HashOf(const Challenge& challenge) {
    const std::string algorithm = ToLower(challenge.Parameter("algorithm"));
    if (algorithm.empty() || algorithm == "md5" || algorithm == "md5-sess") return EVP_md5();
    return algorithm == "sha-256" || algorithm == "sha-256-sess" ? EVP_sha256() : nullptr;
}

/// Empty when the system's policy forbids the hash.
std::string HexDigest(const EVP_MD* hash, std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned size = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &size, hash, nullptr) != 1) return {};
    return fmt::format("{:02x}", fmt::join(digest.begin(), digest.begin() + size, ""));
}

bool IsUsableDigest(const Challenge& challenge) {
    const EVP_MD* hash = HashOf(challenge);
    return challenge.scheme == "digest" && challenge.parameters.contains("nonce") && hash &&
           !HexDigest(hash, "").empty();
}

bool OffersQop(const Challenge& challenge) {
    const std::string offered = ToLower(challenge.Parameter("qop"));
    return std::ranges::count(Tokenize(offered, ", \t"), "auth") > 0;
}

/// Control characters are left out: they could end the header.
std::string Quote(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (static_cast<unsigned char>(c) >= ' ') quoted += c;
    }
    return quoted + '"';
}

}  // namespace

std::string Challenge::Parameter(const std::string& name) const {
    const auto found = parameters.find(name);
    return found == parameters.end() ? std::string() : found->second;
}

Authenticator::Authenticator(std::string userName, std::string password)
    : userName_(std::move(userName)), password_(std::move(password)) {}

bool Authenticator::Accept(std::span<const std::string_view> challenges, std::uint64_t clientNonce) {
    std::vector<Challenge> offered;
    for (const std::string_view text : challenges) ParseChallenges(text, offered);

    auto chosen = std::ranges::find_if(offered, IsUsableDigest);
    if (chosen == offered.end()) chosen = std::ranges::find(offered, "basic", &Challenge::scheme);
    if (chosen == offered.end() || (userName_.empty() && password_.empty())) return false;

    if (chosen->Parameter("nonce") != challenge_.Parameter("nonce")) nonceCount_ = 0;
    challenge_ = std::move(*chosen);
    clientNonce_ = fmt::format("{:016x}", clientNonce);
    return true;
}

bool Authenticator::IsStale() const {
    return EqualsIgnoreCase(challenge_.Parameter("stale"), "true");
}

std::string Authenticator::Authorization(std::string_view method, std::string_view url) {
    if (challenge_.scheme.empty()) return {};
    return UsesDigest() ? DigestAuthorization(method, url) : "Basic " + Base64Encode(userName_ + ":" + password_);
}

std::string Authenticator::DigestAuthorization(std::string_view method, std::string_view url) {
    const auto hash = [algorithm = HashOf(challenge_)](std::initializer_list<std::string_view> parts) {
        return HexDigest(algorithm, fmt::to_string(fmt::join(parts, ":")));
    };
    const std::string realm = challenge_.Parameter("realm");
    const std::string nonce = challenge_.Parameter("nonce");
    const std::string algorithm = challenge_.Parameter("algorithm");
    const std::string count = fmt::format("{:08x}", ++nonceCount_);
    const bool perSession = ToLower(algorithm).ends_with("-sess");
    const bool qop = OffersQop(challenge_);

    std::string secret = hash({userName_, realm, password_});
    if (perSession) secret = hash({secret, nonce, clientNonce_});
    const std::string request = hash({method, url});
    const std::string response =
        qop ? hash({secret, nonce, count, clientNonce_, "auth", request}) : hash({secret, nonce, request});

    std::string value = fmt::format("Digest username={}, realm={}, nonce={}, uri={}, response={}", Quote(userName_),
                                    Quote(realm), Quote(nonce), Quote(url), Quote(response));
    if (!algorithm.empty()) value += ", algorithm=" + algorithm;
    if (qop) value += ", qop=auth, nc=" + count;
    if (qop || perSession) value += ", cnonce=" + Quote(clientNonce_);
    if (challenge_.parameters.contains("opaque")) value += ", opaque=" + Quote(challenge_.Parameter("opaque"));
    return value;
}

}  // namespace transport
