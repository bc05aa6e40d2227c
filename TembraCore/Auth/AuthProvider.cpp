#include "TembraCore/Auth/AuthProvider.h"

namespace TembraCore {

namespace auth_provider_detail {

template <class... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace auth_provider_detail

const std::vector<AuthProviderKind>& allAuthProviderKinds() {
    static const std::vector<AuthProviderKind> all = {
        AuthProviderKind::google, AuthProviderKind::apple, AuthProviderKind::local};
    return all;
}

std::string_view rawValue(AuthProviderKind kind) {
    switch (kind) {
        case AuthProviderKind::google:
            return "google";
        case AuthProviderKind::apple:
            return "apple";
        case AuthProviderKind::local:
            return "local";
    }
    return "local";
}

std::optional<AuthProviderKind> authProviderKindFromRawValue(std::string_view text) {
    for (const auto kind : allAuthProviderKinds())
        if (rawValue(kind) == text)
            return kind;
    return std::nullopt;
}

AuthProviderKind AuthMethod::providerKind() const {
    using auth_provider_detail::Overloaded;
    return std::visit(Overloaded{
                          [](const Apple&) { return AuthProviderKind::apple; },
                          [](const Google&) { return AuthProviderKind::google; },
                          [](const auto&) { return AuthProviderKind::local; },
                      },
                      value);
}

}  // namespace TembraCore
