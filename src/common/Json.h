/// Reading the JSON replies of cameras. Nothing here throws for a missing member or one of another type.
#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KORVELPI {

/// A view of one value of a JsonDocument, or of none.
class JsonValue {
public:
    explicit JsonValue(const nlohmann::json* value = nullptr) : value_(value) {}

    JsonValue operator[](const char* member) const;

    bool IsObject() const;
    bool IsArray() const;
    bool IsNumber() const;
    /// Only the JSON value `true` is.
    bool IsTrue() const;

    /// Truncated toward zero; nothing for a number that does not fit.
    std::optional<int> Int() const;
    /// Empty unless the value is a string.
    std::string Text() const;
    /// Empty unless the value is an array.
    std::vector<JsonValue> Elements() const;
    /// The elements that are strings.
    std::vector<std::string> Texts() const;

private:
    const nlohmann::json* value_;
};

class JsonDocument {
public:
    static constexpr int kMaxDepth = 64;

    /// A text that is malformed or nested too deeply gives a document whose root is no value.
    explicit JsonDocument(std::string_view text);
    ~JsonDocument();

    JsonValue Root() const { return JsonValue(root_.get()); }

private:
    std::unique_ptr<nlohmann::json> root_;
};

}  // namespace KORVELPI
