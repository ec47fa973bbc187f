#include "ipcam/http/DeviceCredentials.h"

#include "common/Base64.h"
#include "plugin/host/Encryption.h"
#include "plugin/host/Xml.h"

namespace ipcam {
namespace {

namespace xml = KORVELPI::xml;

/// The value of `encrypt`. Readers look only for the attribute.
constexpr const char* kEncryptionMarker = "HostKey";

std::string EncryptedForm(CryptoManager* crypto, std::string_view password) {
    const auto encrypted = crypto ? crypto->Encrypt(password) : std::nullopt;
    return encrypted ? KORVELPI::Base64Encode(*encrypted) : std::string();
}

}  // namespace

SDeviceCredentials SDeviceCredentials::EncryptedByHost() {
    SDeviceCredentials credentials;
    credentials.crypto = std::make_shared<Cryptographer>(ipPlugin::Encrypt, ipPlugin::Decrypt);
    return credentials;
}

void SDeviceCredentials::SetPassword(std::string_view clear) {
    if (!password.empty() && password == clear && !encryptedPassword.empty()) return;
    password = clear;
    encryptedPassword = EncryptedForm(crypto.get(), password);
}

void SDeviceCredentials::SetEncryptedPassword(std::string_view base64) {
    encryptedPassword = base64;
    if (!crypto) return;
    if (auto clear = crypto->Decrypt(KORVELPI::Base64Decode(base64))) password = std::move(*clear);
}

void SDeviceCredentials::ReadXml(const TiXmlElement& element) {
    if (const auto name = xml::Attribute(element, "username")) username = *name;
    const auto text = xml::Attribute(element, "password");
    if (!text) return;
    if (xml::Attribute(element, "encrypt")) {
        SetEncryptedPassword(*text);
    } else {
        SetPassword(*text);
    }
}

void SDeviceCredentials::WriteStatusXml(TiXmlElement& element) const {
    element.SetAttribute("username", username.c_str());
    element.SetAttribute("password", password.c_str());
}

void SDeviceCredentials::WriteSavedXml(TiXmlElement& element) {
    if (encryptedPassword.empty() && !password.empty()) encryptedPassword = EncryptedForm(crypto.get(), password);
    element.SetAttribute("username", username.c_str());
    element.SetAttribute("password", encryptedPassword.c_str());
    element.SetAttribute("encrypt", kEncryptionMarker);
}

}  // namespace ipcam
