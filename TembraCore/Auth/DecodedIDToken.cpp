#include "TembraCore/Auth/DecodedIDToken.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "TembraCore/Encoding/Base64.h"
#include "TembraCore/Errors/TembraError.h"

namespace TembraCore {

namespace decoded_id_token_detail {

using nlohmann::json;

struct Malformed : std::runtime_error {
    Malformed() : std::runtime_error("malformed claims") {}
};

IDTokenInstant instant(const json& number) {
    return IDTokenInstant(std::chrono::duration<double>(number.get<double>()));
}

std::optional<std::string> textOrNone(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::string> headerText(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw Malformed();
    return found->get<std::string>();
}

TembraError malformed() {
    return TembraError(TembraError::Auth::InvalidIDToken{TembraError::IDTokenFailure::malformed});
}

}  // namespace decoded_id_token_detail

DecodedIDToken::Claims DecodedIDToken::Claims::parse(std::string_view payload) {
    using namespace decoded_id_token_detail;
    const json object = json::parse(payload);  // a reader error passes on
    if (!object.is_object())
        throw Malformed();
    const auto iss = object.find("iss");
    if (iss == object.end() || !iss->is_string())
        throw Malformed();
    const auto sub = object.find("sub");
    if (sub == object.end() || !sub->is_string())
        throw Malformed();
    const auto exp = object.find("exp");
    if (exp == object.end() || !exp->is_number())
        throw Malformed();

    Claims claims;
    claims.iss = iss->get<std::string>();
    claims.sub = sub->get<std::string>();
    claims.exp = instant(*exp);

    const auto aud = object.find("aud");
    if (aud != object.end() && aud->is_string()) {
        claims.aud = {aud->get<std::string>()};
    } else if (aud != object.end() && aud->is_array()) {
        for (const json& entry : *aud) {
            if (!entry.is_string())
                throw Malformed();
            claims.aud.push_back(entry.get<std::string>());
        }
    } else {
        throw Malformed();
    }

    const auto iat = object.find("iat");
    if (iat != object.end() && iat->is_number())
        claims.iat = instant(*iat);
    const auto verified = object.find("email_verified");
    if (verified != object.end() && verified->is_boolean())
        claims.emailVerified = verified->get<bool>();
    else if (verified != object.end() && verified->is_string())
        claims.emailVerified = verified->get<std::string>() == "true";
    claims.nonce = textOrNone(object, "nonce");
    claims.atHash = textOrNone(object, "at_hash");
    claims.email = textOrNone(object, "email");
    claims.name = textOrNone(object, "name");
    claims.azp = textOrNone(object, "azp");
    return claims;
}

DecodedIDToken DecodedIDToken::decode(std::string_view token) {
    using namespace decoded_id_token_detail;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = token.find('.', start);
        if (dot == std::string_view::npos) {
            pieces.push_back(token.substr(start));
            break;
        }
        pieces.push_back(token.substr(start, dot - start));
        start = dot + 1;
    }
    if (pieces.size() != 3)
        throw malformed();
    const std::optional<std::string> headerBytes = Base64URL::decode(pieces[0]);
    const std::optional<std::string> payloadBytes = Base64URL::decode(pieces[1]);
    const std::optional<std::string> signatureBytes = Base64URL::decode(pieces[2]);
    if (!headerBytes || !payloadBytes || !signatureBytes)
        throw malformed();

    DecodedIDToken decoded;
    try {
        const json header = json::parse(*headerBytes);
        if (!header.is_object())
            throw Malformed();
        const auto alg = header.find("alg");
        if (alg == header.end() || !alg->is_string())
            throw Malformed();
        decoded.header.alg = alg->get<std::string>();
        decoded.header.kid = headerText(header, "kid");
        decoded.header.typ = headerText(header, "typ");
        decoded.claims = Claims::parse(*payloadBytes);
    } catch (const std::exception&) {
        throw malformed();
    }
    decoded.signingInput = std::string(token.substr(0, pieces[0].size() + 1 + pieces[1].size()));
    decoded.signature = *signatureBytes;
    return decoded;
}

}  // namespace TembraCore
