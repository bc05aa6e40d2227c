#include "TembraCore/Calendar/TokenRevoking.h"

#include <map>
#include <optional>
#include <utility>

#include "TembraCore/Networking/HTTPClient.h"
#include "TembraCore/Networking/HTTPRequest.h"

namespace TembraCore {

GoogleTokenRevoker::GoogleTokenRevoker(std::shared_ptr<HTTPClient> http, std::string endpoint)
    : http_(std::move(http)), endpoint_(std::move(endpoint)) {}

Async::Task<bool> GoogleTokenRevoker::revoke(std::string token) {
    HTTPRequest request = HTTPRequest::formPost(endpoint_, {{"token", std::move(token)}});
    std::optional<int> status;
    try {
        const HTTPResponse response = co_await http_->send(std::move(request));
        status = static_cast<int>(response.status);
    } catch (...) {
    }
    if (!status) {
        log_.warn("source token revoke failed (transport); proceeding with local teardown");
        co_return false;
    }
    if (*status < 200 || *status > 299) {
        log_.warn("source token revoke returned non-2xx; proceeding with local teardown");
        co_return false;
    }
    co_return true;
}

Async::Task<bool> NoOpTokenRevoker::revoke(std::string) {
    co_return true;
}

}  // namespace TembraCore
