#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class TiXmlElement;

namespace ipcam {

/// Both operations give nothing when the holder of the key does not answer.
class CryptoManager {
public:
    virtual ~CryptoManager() = default;
    virtual std::optional<std::string> Encrypt(std::string_view plain) = 0;
    virtual std::optional<std::string> Decrypt(std::string_view encrypted) = 0;
};

class Cryptographer final : public CryptoManager {
public:
    using Operation = std::function<std::optional<std::string>(std::string_view)>;

    Cryptographer(Operation encrypt, Operation decrypt) : encrypt_(std::move(encrypt)), decrypt_(std::move(decrypt)) {}

    std::optional<std::string> Encrypt(std::string_view plain) override { return encrypt_(plain); }
    std::optional<std::string> Decrypt(std::string_view encrypted) override { return decrypt_(encrypted); }

private:
    Operation encrypt_;
    Operation decrypt_;
};

/// A device's login, with the password also in the encrypted form that the saved file holds.
struct SDeviceCredentials {
    SDeviceCredentials() = default;
    /// A login that is never saved.
    SDeviceCredentials(std::string user, std::string clearPassword)
        : username(std::move(user)), password(std::move(clearPassword)) {}
    /// The empty login of a new device, whose password the host encrypts.
    static SDeviceCredentials EncryptedByHost();

    /// The encrypted forms are not compared.
    bool operator==(const SDeviceCredentials& other) const {
        return username == other.username && password == other.password;
    }

    void SetPassword(std::string_view clear);
    /// The clear password stays when the text cannot be decrypted.
    void SetEncryptedPassword(std::string_view base64);

    void ReadXml(const TiXmlElement& element);
    /// With the clear password: for the host only.
    void WriteStatusXml(TiXmlElement& element) const;
    /// Replaces the clear password in the element. An encryption that failed earlier is asked for again.
    void WriteSavedXml(TiXmlElement& element);

    std::string username;
    std::string password;
    std::string encryptedPassword;  ///< Base64; empty when the password could not be encrypted.
    std::shared_ptr<CryptoManager> crypto;
};

}  // namespace ipcam
